// Building the parameters of a call from script words, and describing what came back.
//
//   bob          String: VTYPE_PWSTR (wstrLen = units)    s:i:5    String "i:5"
//   i:8728       VTYPE_I4                                 r:1.5    VTYPE_R8
//   b:true       VTYPE_BOOL                               empty    VTYPE_EMPTY
//   nullstr      VTYPE_PWSTR with a null pwstrVal         null     VTYPE_NULL
//   nullstr:3    the same with wstrLen 3                  len:3:alice  "alice" with wstrLen 3
//   "a\0b"       wstrLen 3, a zero unit inside (any word: wstrLen counts every unit given)
//   noparams     null paParams and count 0                count:N  lSizeArray N
#pragma once

#include "host_abi.h"
#include "host_objects.h"
#include "script_line.h"

namespace mkhost {

const unsigned char kSentinelByte = 0xA5;  // a result the component left alone keeps it

void FillSentinel(Variant* value);
bool IsSentinel(const Variant& value);

class Arguments {
public:
    static const size_t kMax = 16;
    ~Arguments();

    // Adds one parameter, or applies noparams / count:N. False with a reason.
    bool Add(const Word& word, Text* error);
    Variant* Params() { return noParams ? nullptr : params; }
    long Count() const { return countOverride >= 0 ? countOverride : (noParams ? 0 : static_cast<long>(count)); }

private:
    Variant params[kMax] = {};
    HChar* texts[kMax] = {};
    size_t count = 0;
    bool noParams = false;
    long countOverride = -1;
};

// Builds one value from a word (as Arguments does), for setprop.
bool BuildValue(const Word& word, Variant* value, HChar** ownedText, Text* error);

// "untouched", "bool true", "i4 5", "pwstr \"x\"", ... A text from the memory manager is
// shown and given back to it; one from elsewhere is marked so.
void DescribeResult(const Variant& value, CountingMemoryManager& memory, Text* out);

// A text handed over by the component: quoted when it is a terminated block of the memory
// manager (which is then released), else what is wrong with it.
void DescribeHostText(const HChar* text, CountingMemoryManager& memory, Text* out);

}  // namespace mkhost
