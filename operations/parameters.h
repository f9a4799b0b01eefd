// A method's parameters as the host passes them (refusing what a script could not mean), and its result.
#pragma once

#include <cstdint>

#include "../include/types.h"
#include "wide_text.h"

namespace mk {
namespace operations {

struct MethodEntry;

// The parameters of one call: the host's array and its length, and the method they are for,
// whose names a refusal's trace line gives (`Init refused: parameter 2 (the port) is a string,
// not a number`).
struct Parameters {
    const tVariant* array;
    long count;
    const MethodEntry* method = nullptr;  // null: the line says "A call"

    bool Has(long needed) const { return array && needed >= 0 && count >= needed; }
};

// A String (VTYPE_PWSTR): its wstrLen units, or up to the terminator when wstrLen is 0; a null
// pointer with length 0 is the empty text. False, with one trace line saying why, for anything
// else: a missing parameter, another type, or a text holding U+0000 within its length
// ("alice" + Chr(0) + "x" is no name for alice).
bool ReadText(const Parameters& parameters, long index, WideText& text);

// An integral Number: any integer vt, or a real one with no fractional part. The value's
// low 32 bits, as the port's lVal would carry them. False, with one trace line, for anything else.
bool ReadPort(const Parameters& parameters, long index, int32_t& port);

// The line a refused parameter gives: `AddUser refused: parameter 2 (the password) ` + what.
void TraceRefusal(const Parameters& parameters, long index, const char* what);

// What a variant type is, as a 1C developer calls it: "a string", "a date", "Undefined", ...
const char* TypeName(TYPEVAR vt);

// *result becomes VTYPE_BOOL holding value; a null result is left alone.
void SetResult(tVariant* result, bool value);

}  // namespace operations
}  // namespace mk
