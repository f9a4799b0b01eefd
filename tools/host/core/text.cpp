// Bytes, growable texts and numbers for a host that has no C runtime.
#include "text.h"

#include "sys.h"

namespace mkhost {

// Plain byte loops and shift-and-subtract division carry the texts and parsers here. A Text grows
// only through Reserve, which replaces its block, and the appends and number formatters all end in
// the counted Append, which writes the terminator. When memory runs out the text stays as it was,
// so a chain of appends shows only a missing piece and no error. The parsers take zero-terminated
// input, reject leftover characters and store a result only on success.
void CopyBytes(void* target, const void* source, size_t size) {
    unsigned char* t = static_cast<unsigned char*>(target);
    const unsigned char* s = static_cast<const unsigned char*>(source);
    for (size_t i = 0; i < size; ++i) {
        t[i] = s[i];
    }
}

void FillBytes(void* target, unsigned char value, size_t size) {
    unsigned char* t = static_cast<unsigned char*>(target);
    for (size_t i = 0; i < size; ++i) {
        t[i] = value;
    }
}

bool SameBytes(const void* a, const void* b, size_t size) {
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < size; ++i) {
        if (x[i] != y[i]) {
            return false;
        }
    }
    return true;
}

size_t Length(const char* text) {
    size_t n = 0;
    while (text[n]) {
        ++n;
    }
    return n;
}

size_t Length(const HChar* text) {
    size_t n = 0;
    while (text[n]) {
        ++n;
    }
    return n;
}

// Stopping at the end of a is enough: a longer b still has a byte that differs from the
// terminator, and a shorter b has already ended the loop by mismatch.
bool Equal(const char* a, const char* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// A text shorter than the prefix fails on its own terminator, so nothing behind it is read. An
// empty prefix matches.
bool StartsWith(const char* text, const char* prefix) {
    while (*prefix) {
        if (*text++ != *prefix++) {
            return false;
        }
    }
    return true;
}

// Long division in binary, highest bit first. The rest stays below the divisor between steps, so
// doubling it cannot overflow 64 bits. For 13 / 10 the rest grows 1, 3, 6, 13; the last step
// subtracts 10, sets quotient bit 0 and leaves remainder 3.
uint64_t DivideBy(uint64_t value, uint32_t divisor, uint32_t* remainder) {
    uint64_t quotient = 0;
    uint64_t rest = 0;
    for (int bit = 63; bit >= 0; --bit) {
        rest = (rest << 1) | ((value >> bit) & 1);
        if (rest >= divisor) {
            rest -= divisor;
            quotient |= static_cast<uint64_t>(1) << bit;
        }
    }
    *remainder = static_cast<uint32_t>(rest);
    return quotient;
}

Text::~Text() { sys::Free(data); }

// The needed size excludes the terminator while capacity includes it, hence the + 1. Doubling from
// 64 gives 256 for 200 bytes. The old block is freed only once the new one exists, so failure
// loses nothing.
bool Text::Reserve(size_t needed) {
    if (needed + 1 <= capacity) {
        return true;
    }
    size_t grown = capacity ? capacity * 2 : 64;
    while (grown < needed + 1) {
        grown *= 2;
    }
    char* block = static_cast<char*>(sys::Allocate(grown));
    if (!block) {
        return false;
    }
    if (data) {
        CopyBytes(block, data, size);
        sys::Free(data);
    }
    data = block;
    capacity = grown;
    return true;
}

Text& Text::Append(const char* text) { return Append(text, Length(text)); }

// The bytes must not lie inside this text's own block, because Reserve may free that block before
// they are copied. A count of 0 is fine and still leaves a terminated block.
Text& Text::Append(const char* bytes, size_t count) {
    if (!Reserve(size + count)) {
        return *this;
    }
    CopyBytes(data + size, bytes, count);
    size += count;
    data[size] = 0;
    return *this;
}

// The block is kept for reuse, so the terminator has to move to the front for Data() to read as
// empty.
void Text::Clear() {
    size = 0;
    if (data) {
        data[0] = 0;
    }
}

Text& Text::AppendUnsigned(uint64_t value) {
    char digits[24];
    int n = 0;
    // Digits come out lowest first, 305 as 5, 0, 3, and are appended backwards. Testing at the end
    // lets 0 print one digit; the largest 64-bit value needs 20 of the 24 places.
    do {
        uint32_t digit;
        value = DivideBy(value, 10, &digit);
        digits[n++] = static_cast<char>('0' + digit);
    } while (value);
    while (n) {
        AppendChar(digits[--n]);
    }
    return *this;
}

Text& Text::AppendSigned(int64_t value) {
    if (value < 0) {
        AppendChar('-');
        // Negating as unsigned also works for the lowest int64_t, whose magnitude
        // 9223372036854775808 has no signed form.
        return AppendUnsigned(~static_cast<uint64_t>(value) + 1);
    }
    return AppendUnsigned(static_cast<uint64_t>(value));
}

Text& Text::AppendHex(uint64_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    Append("0x");
    int shift = 60;
    // Leading zero digits are skipped, but never the last one, so 0 prints as 0x0.
    while (shift > 0 && ((value >> shift) & 0xF) == 0) {
        shift -= 4;
    }
    for (; shift >= 0; shift -= 4) {
        AppendChar(kDigits[(value >> shift) & 0xF]);
    }
    return *this;
}

Text& Text::AppendDouble(double value) {
    // Only NaN differs from itself. It has to be caught first, since the comparisons below are all
    // false for it and it would reach the integer cast.
    if (value != value) {
        return Append("nan");
    }
    if (value < 0) {
        AppendChar('-');
        value = -value;
    }
    // Keeps the cast below within int32_t; infinity ends here too.
    if (value > 2e9) {
        return Append("huge");
    }
    int32_t whole = static_cast<int32_t>(value);
    AppendSigned(whole);
    double fraction = value - whole;
    if (fraction > 0) {
        AppendChar('.');
        // At most nine decimals, cut off and not rounded. 1.5 gives the digit 5 and stops because
        // no fraction is left.
        for (int i = 0; i < 9 && fraction > 1e-9; ++i) {
            fraction *= 10;
            int digit = static_cast<int>(fraction);
            AppendChar(static_cast<char>('0' + digit));
            fraction -= digit;
        }
    }
    return *this;
}

// The sign comes before the base prefix, so -0x10 is -16. A text with no digits after sign and
// prefix, such as "-" or "0x", is refused.
bool ParseSigned(const char* text, int64_t* value) {
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    uint64_t result = 0;
    unsigned base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    if (!*text) {
        return false;
    }
    for (; *text; ++text) {
        unsigned digit;
        if (*text >= '0' && *text <= '9') {
            digit = static_cast<unsigned>(*text - '0');
        } else if (base == 16 && *text >= 'a' && *text <= 'f') {
            digit = static_cast<unsigned>(*text - 'a' + 10);
        } else if (base == 16 && *text >= 'A' && *text <= 'F') {
            digit = static_cast<unsigned>(*text - 'A' + 10);
        } else {
            return false;
        }
        result = result * base + digit;
    }
    *value = negative ? static_cast<int64_t>(~result + 1) : static_cast<int64_t>(result);
    return true;
}

// Digits may stand on either side of the point, so .5 and 5. both parse, but at least one is
// required. For -2e3 the result goes from 2 to 2000 and the sign is applied last.
bool ParseDouble(const char* text, double* value) {
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    double result = 0;
    bool digits = false;
    for (; *text >= '0' && *text <= '9'; ++text, digits = true) {
        result = result * 10 + (*text - '0');
    }
    if (*text == '.') {
        double scale = 0.1;
        for (++text; *text >= '0' && *text <= '9'; ++text, digits = true, scale /= 10) {
            result += (*text - '0') * scale;
        }
    }
    if (digits && (*text == 'e' || *text == 'E')) {
        int64_t exponent;
        // The range limit also bounds the scaling loops below to 308 steps.
        if (!ParseSigned(text + 1, &exponent) || exponent > 308 || exponent < -308) {
            return false;
        }
        for (; exponent > 0; --exponent) {
            result *= 10;
        }
        for (; exponent < 0; ++exponent) {
            result /= 10;
        }
        // ParseSigned accepts an exponent only if it reaches the end of the text, so the rest can
        // be skipped to satisfy the final check for leftovers.
        text += Length(text);
    }
    if (!digits || *text) {
        return false;
    }
    *value = negative ? -result : result;
    return true;
}

}  // namespace mkhost
