// Parameters by vt: String as VTYPE_PWSTR, integral Number as an integer (or integral real).
#include "parameters.h"

#include <cmath>

#include "../routerapi/trace.h"

namespace mk {
namespace operations {

namespace {

// An index needs one more parameter than its value: index 1 requires a count of at least 2. Has
// also rejects a null array, so the address is taken only inside the host's array.
const tVariant* At(const Parameters& parameters, long index) {
    return index >= 0 && parameters.Has(index + 1) ? &parameters.array[index] : nullptr;
}

// Values from -2^63 to just below 2^64 fit one of the two 64-bit integer types.
bool RealToLow32(double value, uint32_t& low) {
    // The finiteness test is needed because infinity equals its own truncation. 8728.0 passes,
    // 8728.5 does not.
    if (!std::isfinite(value) || value != std::trunc(value)) {
        return false;
    }
    // Converting a double outside the target type's range is undefined, so the range is tested
    // before each cast. Both limits are powers of two, which a double holds exactly; the upper one
    // is exclusive. Here -1.0 becomes 0xFFFFFFFF.
    if (value >= -9223372036854775808.0 && value < 9223372036854775808.0) {
        low = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
        return true;
    }
    if (value >= 0 && value < 18446744073709551616.0) {
        low = static_cast<uint32_t>(static_cast<uint64_t>(value));
        return true;
    }
    return false;
}

}  // namespace

// On false, text keeps its earlier value, since every refusal comes before the assignment.
bool ReadText(const Parameters& parameters, long index, WideText& text) {
    const tVariant* parameter = At(parameters, index);
    if (!parameter || parameter->vt != VTYPE_PWSTR) {
        return false;
    }
    const WCHAR_T* units = parameter->value.wstr.pwstrVal;
    uint32_t length = parameter->value.wstr.wstrLen;
    if (!units) {
        if (length != 0) {
            return false;
        }
        text = WideText();
        return true;
    }
    if (length == 0) {
        text = WideText(units);  // hosts that leave the length unset
        return true;
    }
    // WideText needs text without zero units: its length would count past an embedded zero, while
    // the ANSI conversions stop there.
    for (uint32_t i = 0; i < length; ++i) {
        if (units[i] == 0) {
            routerapi::TraceLine("Parameter %ld refused: it holds U+0000\n", index + 1);
            return false;
        }
    }
    text = WideText(units, length);
    return true;
}

bool ReadPort(const Parameters& parameters, long index, int32_t& port) {
    const tVariant* parameter = At(parameters, index);
    if (!parameter) {
        return false;
    }
    const auto& value = parameter->value;
    uint32_t low = 0;
    switch (parameter->vt) {
        // Signed types widen through int32_t to keep their sign: an 8-bit -1 becomes 0xFFFFFFFF,
        // the same as a 32-bit -1. Unsigned types fill with zeros, so an 8-bit 255 stays 255.
        case VTYPE_I1: low = static_cast<uint32_t>(static_cast<int32_t>(value.i8Val)); break;
        case VTYPE_I2: low = static_cast<uint32_t>(static_cast<int32_t>(value.shortVal)); break;
        case VTYPE_I4:
        case VTYPE_INT: low = static_cast<uint32_t>(value.lVal); break;
        case VTYPE_I8: low = static_cast<uint32_t>(static_cast<uint64_t>(value.llVal)); break;
        case VTYPE_UI1: low = value.ui8Val; break;
        case VTYPE_UI2: low = value.ushortVal; break;
        case VTYPE_UI4:
        case VTYPE_UINT: low = value.ulVal; break;
        case VTYPE_UI8: low = static_cast<uint32_t>(value.ullVal); break;
        case VTYPE_R4:
            if (!RealToLow32(value.fltVal, low)) {
                return false;
            }
            break;
        case VTYPE_R8:
            if (!RealToLow32(value.dblVal, low)) {
                return false;
            }
            break;
        default: return false;
    }
    // Bits above the low 32 are gone by now: 4294967297 gives 1 and 4294967295 gives -1. A refused
    // parameter never reaches this line, so port is then unchanged.
    port = static_cast<int32_t>(low);
    return true;
}

void SetResult(tVariant* result, bool value) {
    if (result) {
        result->vt = VTYPE_BOOL;
        result->value.bVal = value;
    }
}

}  // namespace operations
}  // namespace mk
