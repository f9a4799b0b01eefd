// Parameters by vt: String as VTYPE_PWSTR, integral Number as an integer (or integral real).
#include "parameters.h"

#include <cmath>
#include <string>

#include "../routerapi/trace.h"
#include "method_table.h"

namespace mk {
namespace operations {

namespace {

// An index needs one more parameter than its value: index 1 requires a count of at least 2. Has
// also rejects a null array, so the address is taken only inside the host's array.
const tVariant* At(const Parameters& parameters, long index) {
    return index >= 0 && parameters.Has(index + 1) ? &parameters.array[index] : nullptr;
}

enum class RealFit { kFits, kFractional, kOutOfRange };

// Values from -2^63 to just below 2^64 fit one of the two 64-bit integer types.
RealFit RealToLow32(double value, uint32_t& low) {
    if (std::isfinite(value) && value != std::trunc(value)) {
        return RealFit::kFractional;
    }
    if (!std::isfinite(value)) {
        return RealFit::kOutOfRange;
    }
    if (value >= -9223372036854775808.0 && value < 9223372036854775808.0) {
        low = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
        return RealFit::kFits;
    }
    if (value >= 0 && value < 18446744073709551616.0) {
        low = static_cast<uint32_t>(static_cast<uint64_t>(value));
        return RealFit::kFits;
    }
    return RealFit::kOutOfRange;
}

// "is a string, not a number", or "is missing" when the host passed fewer.
bool Refuse(const Parameters& parameters, long index, const tVariant* parameter, const char* wanted) {
    if (!parameter) {
        TraceRefusal(parameters, index, "is missing");
        return false;
    }
    std::string what = std::string("is ") + TypeName(parameter->vt) + ", not " + wanted;
    TraceRefusal(parameters, index, what.c_str());
    return false;
}

}  // namespace

const char* TypeName(TYPEVAR vt) {
    if (vt & (VTYPE_VECTOR | VTYPE_ARRAY | VTYPE_BYREF)) {
        return "a reference or an array";
    }
    switch (vt) {
        case VTYPE_EMPTY: return "Undefined";
        case VTYPE_NULL: return "Null";
        case VTYPE_I1:
        case VTYPE_I2:
        case VTYPE_I4:
        case VTYPE_I8:
        case VTYPE_INT:
        case VTYPE_UI1:
        case VTYPE_UI2:
        case VTYPE_UI4:
        case VTYPE_UI8:
        case VTYPE_UINT:
        case VTYPE_R4:
        case VTYPE_R8: return "a number";
        case VTYPE_DATE:
        case VTYPE_TM: return "a date";
        case VTYPE_BOOL: return "a Boolean";
        case VTYPE_PWSTR: return "a string";
        case VTYPE_PSTR: return "an 8-bit string";
        case VTYPE_BLOB: return "binary data";
        case VTYPE_INTERFACE: return "an object";
        default: return "a value of another type";
    }
}

void TraceRefusal(const Parameters& parameters, long index, const char* what) {
    const MethodEntry* method = parameters.method;
    const char* methodName = method ? method->name : "A call";
    const char* parameterName =
        method && index >= 0 && index < method->parameterCount ? method->parameterNames[index] : "a parameter";
    routerapi::TraceLine("%s refused: parameter %ld (%s) %s\n", methodName, index + 1, parameterName, what);
}

bool ReadText(const Parameters& parameters, long index, WideText& text) {
    const tVariant* parameter = At(parameters, index);
    if (!parameter || parameter->vt != VTYPE_PWSTR) {
        return Refuse(parameters, index, parameter, "a string");
    }
    const WCHAR_T* units = parameter->value.wstr.pwstrVal;
    uint32_t length = parameter->value.wstr.wstrLen;
    if (!units) {
        if (length != 0) {
            TraceRefusal(parameters, index, "is a string with no text behind its length");
            return false;
        }
        text = WideText();
        return true;
    }
    if (length == 0) {
        text = WideText(units);  // hosts that leave the length unset
        return true;
    }
    for (uint32_t i = 0; i < length; ++i) {
        if (units[i] == 0) {
            TraceRefusal(parameters, index, "holds U+0000");  // never where: the text may be a password
            return false;
        }
    }
    text = WideText(units, length);
    return true;
}

bool ReadPort(const Parameters& parameters, long index, int32_t& port) {
    const tVariant* parameter = At(parameters, index);
    if (!parameter) {
        return Refuse(parameters, index, parameter, "a number");
    }
    const auto& value = parameter->value;
    uint32_t low = 0;
    RealFit fit = RealFit::kFits;
    switch (parameter->vt) {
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
        case VTYPE_R4: fit = RealToLow32(value.fltVal, low); break;
        case VTYPE_R8: fit = RealToLow32(value.dblVal, low); break;
        default: return Refuse(parameters, index, parameter, "a number");
    }
    if (fit == RealFit::kFractional) {
        TraceRefusal(parameters, index, "is a fractional number, not a whole number");
        return false;
    }
    if (fit == RealFit::kOutOfRange) {
        TraceRefusal(parameters, index, "is a number out of range, not a whole number");
        return false;
    }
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
