// Parameters from script words, and results described as text.
#include "variant.h"

namespace mkhost {

// Script words become Variants on the way into a call, and Variants become text on the way out.
// Arguments gathers the inputs through BuildValue and owns their string copies, so it must outlive
// the call that uses its Params(). A result slot is filled with FillSentinel before the call so
// that DescribeResult can tell an untouched slot from a written one. Describing a string result
// also releases its block to the memory manager, so each result can be described only once.
void FillSentinel(Variant* value) { FillBytes(value, kSentinelByte, sizeof(Variant)); }

// One changed byte anywhere in the structure counts as written, even if the type field still holds
// the pattern.
bool IsSentinel(const Variant& value) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&value);
    for (size_t i = 0; i < sizeof(Variant); ++i) {
        if (bytes[i] != kSentinelByte) {
            return false;
        }
    }
    return true;
}

// Unquoted words are tried as keywords and prefixes, and whatever matches none becomes a string; a
// quoted word is always a string. The caller must free *ownedText with sys::Free. It is null for
// values without text and after a failure.
bool BuildValue(const Word& word, Variant* value, HChar** ownedText, Text* error) {
    // Later branches rely on the zeros: nullstr sets only the type and gets its null pointer and
    // length 0 from here.
    FillBytes(value, 0, sizeof(Variant));
    *ownedText = nullptr;
    const char* text = word.utf8.Data();
    if (!word.quoted) {
        if (word.utf8.Is("empty")) {
            value->vt = kEmpty;
            return true;
        }
        if (word.utf8.Is("null")) {
            value->vt = kNull;
            return true;
        }
        if (word.utf8.Is("nullstr")) {
            value->vt = kPwstr;
            return true;
        }
        if (StartsWith(text, "nullstr:")) {
            int64_t length;
            // The length field has 32 bits, so larger values are refused and not cut.
            if (!ParseSigned(text + 8, &length) || length < 0 || length > 0xFFFFFFFFll) {
                error->Append("not a length: ").Append(text);
                return false;
            }
            value->vt = kPwstr;
            value->value.wstr.length = static_cast<uint32_t>(length);
            return true;
        }
        if (StartsWith(text, "i:")) {
            int64_t number;
            if (!ParseSigned(text + 2, &number)) {
                error->Append("not an integer: ").Append(text);
                return false;
            }
            value->vt = kI4;
            // Only the low 32 bits are kept, which lets i:0xFFFFFFFF stand for -1.
            value->value.i4 = static_cast<int32_t>(number);
            return true;
        }
        if (StartsWith(text, "r:")) {
            if (!ParseDouble(text + 2, &value->value.r8)) {
                error->Append("not a number: ").Append(text);
                return false;
            }
            value->vt = kR8;
            return true;
        }
        if (StartsWith(text, "b:")) {
            if (!Equal(text + 2, "true") && !Equal(text + 2, "false")) {
                error->Append("not a Boolean: ").Append(text);
                return false;
            }
            value->vt = kBool;
            value->value.boolByte = Equal(text + 2, "true") ? 1 : 0;
            return true;
        }
    }
    // The s: prefix is dropped and the rest taken literally, so s:len:3:x is the string len:3:x.
    size_t skip = !word.quoted && StartsWith(text, "s:") ? 2 : 0;
    // -1 means that no explicit length was given.
    int64_t length = -1;
    if (!word.quoted && StartsWith(text, "len:")) {
        const char* colon = text + 4;
        while (*colon && *colon != ':') {
            ++colon;
        }
        Text number;
        number.Append(text + 4, static_cast<size_t>(colon - (text + 4)));
        // The skip is counted in UTF-8 bytes but applied to UTF-16 units. That agrees because an
        // accepted prefix is pure ASCII.
        skip = static_cast<size_t>(colon - text) + 1;
        // The order matters: a missing colon is caught before the subtraction, where skip would
        // lie past the end. For len:3:alice skip is 6, and 3 is checked against the 5 units left.
        if (!*colon || !ParseSigned(number.Data(), &length) || length < 0 ||
            static_cast<uint64_t>(length) > word.wide.Size() - skip) {
            error->Append("len:N:TEXT needs N from 0 to the length of TEXT: ").Append(text);
            return false;
        }
    }
    size_t units = word.wide.Size() - skip;
    // One more unit for the terminator. Copying by count keeps zero units inside the text.
    HChar* copy = static_cast<HChar*>(sys::Allocate((units + 1) * sizeof(HChar)));
    if (!copy) {
        error->Append("out of memory");
        return false;
    }
    CopyBytes(copy, word.wide.Data() + skip, units * sizeof(HChar));
    copy[units] = 0;
    *ownedText = copy;
    value->vt = kPwstr;
    value->value.wstr.text = copy;
    // Only the declared length changes: len:3:alice still points to all five letters.
    value->value.wstr.length = static_cast<uint32_t>(length >= 0 ? static_cast<size_t>(length) : units);
    return true;
}

// The texts run parallel to the parameters, with null where a parameter has none.
Arguments::~Arguments() {
    for (size_t i = 0; i < count; ++i) {
        sys::Free(texts[i]);
    }
}

// The noparams and count: words only change what Params() and Count() report, so they take no slot
// and work even when all are full. Parameters added earlier stay owned.
bool Arguments::Add(const Word& word, Text* error) {
    if (!word.quoted && word.utf8.Is("noparams")) {
        noParams = true;
        return true;
    }
    if (!word.quoted && StartsWith(word.utf8.Data(), "count:")) {
        int64_t n;
        if (!ParseSigned(word.utf8.Data() + 6, &n)) {
            error->Append("bad count: ").Append(word.utf8);
            return false;
        }
        // Count() ignores a negative override, so count:-1 brings back the real count.
        countOverride = static_cast<long>(n);
        return true;
    }
    if (count == kMax) {
        error->Append("too many parameters");
        return false;
    }
    // On failure count stays put and the slot, which then owns no text, is filled again by the
    // next word.
    if (!BuildValue(word, &params[count], &texts[count], error)) {
        return false;
    }
    ++count;
    return true;
}

void DescribeHostText(const HChar* text, CountingMemoryManager& memory, Text* out) {
    if (!text) {
        out->Append("null");
        return;
    }
    long bytes = memory.BlockSize(text);
    // A negative size marks a block the manager does not know, so it is shown but not released.
    if (bytes < 0) {
        out->AppendQuoted(text).Append(" (not from the memory manager)");
        return;
    }
    long units = bytes / static_cast<long>(sizeof(HChar));
    bool terminated = false;
    // The terminator is looked for within the block first, because AppendQuoted reads until it
    // finds a zero and would run past the end.
    for (long i = 0; i < units && !terminated; ++i) {
        terminated = text[i] == 0;
    }
    if (terminated) {
        out->AppendQuoted(text);
    } else {
        out->Append("unterminated block of ").AppendSigned(bytes).Append(" bytes");
    }
    // Comes last, since the text is still read above; the pointer is dead afterwards.
    memory.Release(text);
}

void DescribeResult(const Variant& value, CountingMemoryManager& memory, Text* out) {
    // Must precede the switch, which would otherwise read the fill pattern as a type number.
    if (IsSentinel(value)) {
        out->Append("untouched");
        return;
    }
    switch (value.vt) {
        case kEmpty: out->Append("empty"); break;
        case kNull: out->Append("null"); break;
        case kBool:
            // A byte other than 0 or 1 is shown as a number, so 2 prints as bool byte 2 and does
            // not pass for true.
            if (value.value.boolByte <= 1) {
                out->Append(value.value.boolByte ? "bool true" : "bool false");
            } else {
                out->Append("bool byte ").AppendUnsigned(value.value.boolByte);
            }
            break;
        case kI1: out->Append("i1 ").AppendSigned(value.value.i1); break;
        case kI2: out->Append("i2 ").AppendSigned(value.value.i2); break;
        case kI4:
        case kInt: out->Append("i4 ").AppendSigned(value.value.i4); break;
        case kI8: out->Append("i8 ").AppendSigned(value.value.i8); break;
        case kUi1: out->Append("ui1 ").AppendUnsigned(value.value.ui1); break;
        case kUi2: out->Append("ui2 ").AppendUnsigned(value.value.ui2); break;
        case kUi4:
        case kUint: out->Append("ui4 ").AppendUnsigned(value.value.ui4); break;
        case kUi8: out->Append("ui8 ").AppendUnsigned(value.value.ui8); break;
        case kR4: out->Append("r4 ").AppendDouble(value.value.r4); break;
        case kR8: out->Append("r8 ").AppendDouble(value.value.r8); break;
        case kPwstr:
            out->Append("pwstr ");
            DescribeHostText(value.value.wstr.text, memory, out);
            break;
        default: out->Append("vt ").AppendUnsigned(value.vt); break;
    }
}

}  // namespace mkhost
