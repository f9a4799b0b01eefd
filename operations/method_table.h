// The seven methods once: the names the host finds them by, their parameter counts, what runs them.
#pragma once

#include <cstdint>

#include "../include/types.h"
#include "call_as_func.h"
#include "parameters.h"

namespace mk {
namespace operations {

typedef void (*MethodBody)(ConnectionSlot slot, tVariant* result, const Parameters& parameters);

const long kMostParameters = 4;  // Init's

struct MethodEntry {
    const WCHAR_T* englishName;  // alias 0
    const WCHAR_T* russianName;  // alias 1
    const char* name;  // the English name again, as the trace gives it
    long parameterCount;  // what the host is told to pass
    const char* parameterNames[kMostParameters];  // "the port", as a refusal's trace line names it
    MethodBody body;  // sets the result; null for Close, SetCOMPort, SendMessage
    bool needsParameters;  // a call with none is refused (answers false, result untouched)
};

// The entry of method number, in MethodNumber's order; null outside 0..kMethodCount-1.
const MethodEntry* MethodFor(int64_t number);

}  // namespace operations
}  // namespace mk
