// Reading a method's parameters as the host passes them, refusing what a script could not mean.
#pragma once

#include <cstdint>

#include "../include/types.h"
#include "wide_text.h"

namespace mk {
namespace operations {

// The parameters of one call: the host's array and its length.
struct Parameters {
    const tVariant* array;
    long count;

    bool Has(long needed) const { return array && needed >= 0 && count >= needed; }
};

// A String (VTYPE_PWSTR, non-null), copied up to its terminator. False for anything else.
bool ReadText(const Parameters& parameters, long index, WideText& text);

// An integral Number: any integer vt, or a real one with no fractional part. The value's
// low 32 bits, as the port's lVal would carry them. False for anything else.
bool ReadPort(const Parameters& parameters, long index, int32_t& port);

}  // namespace operations
}  // namespace mk
