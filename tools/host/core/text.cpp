// Texts and numbers for a host that has no C runtime.
#include "text.h"

#include "sys.h"

namespace mkhost {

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

bool Equal(const char* a, const char* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

bool StartsWith(const char* text, const char* prefix) {
    while (*prefix) {
        if (*text++ != *prefix++) {
            return false;
        }
    }
    return true;
}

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

Text& Text::Append(const char* bytes, size_t count) {
    if (!Reserve(size + count)) {
        return *this;
    }
    CopyBytes(data + size, bytes, count);
    size += count;
    data[size] = 0;
    return *this;
}

void Text::Clear() {
    size = 0;
    if (data) {
        data[0] = 0;
    }
}

Text& Text::AppendUnsigned(uint64_t value) {
    char digits[24];
    int n = 0;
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
        return AppendUnsigned(~static_cast<uint64_t>(value) + 1);
    }
    return AppendUnsigned(static_cast<uint64_t>(value));
}

Text& Text::AppendHex(uint64_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    Append("0x");
    int shift = 60;
    while (shift > 0 && ((value >> shift) & 0xF) == 0) {
        shift -= 4;
    }
    for (; shift >= 0; shift -= 4) {
        AppendChar(kDigits[(value >> shift) & 0xF]);
    }
    return *this;
}

Text& Text::AppendDouble(double value) {
    if (value != value) {
        return Append("nan");
    }
    if (value < 0) {
        AppendChar('-');
        value = -value;
    }
    if (value > 2e9) {
        return Append("huge");
    }
    int32_t whole = static_cast<int32_t>(value);
    AppendSigned(whole);
    double fraction = value - whole;
    if (fraction > 0) {
        AppendChar('.');
        for (int i = 0; i < 9 && fraction > 1e-9; ++i) {
            fraction *= 10;
            int digit = static_cast<int>(fraction);
            AppendChar(static_cast<char>('0' + digit));
            fraction -= digit;
        }
    }
    return *this;
}

static void AppendEscapedUnit(Text& out, uint32_t unit) {
    static const char kDigits[] = "0123456789ABCDEF";
    char escape[6] = {'\\', 'u', kDigits[(unit >> 12) & 0xF], kDigits[(unit >> 8) & 0xF], kDigits[(unit >> 4) & 0xF],
                      kDigits[unit & 0xF]};
    out.Append(escape, 6);
}

static void AppendCodePoint(Text& out, uint32_t cp) {
    char bytes[4];
    if (cp < 0x80) {
        out.AppendChar(static_cast<char>(cp));
    } else if (cp < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
        bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
        out.Append(bytes, 2);
    } else if (cp < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
        bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
        out.Append(bytes, 3);
    } else {
        bytes[0] = static_cast<char>(0xF0 | (cp >> 18));
        bytes[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[3] = static_cast<char>(0x80 | (cp & 0x3F));
        out.Append(bytes, 4);
    }
}

Text& Text::AppendUtf16(const HChar* units, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint32_t unit = units[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            AppendCodePoint(*this, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            AppendEscapedUnit(*this, unit);
        } else {
            AppendCodePoint(*this, unit);
        }
    }
    return *this;
}

Text& Text::AppendQuoted(const HChar* text) {
    if (!text) {
        return Append("null");
    }
    AppendChar('"');
    for (const HChar* p = text; *p; ++p) {
        if (*p == '"' || *p == '\\') {
            AppendChar('\\');
            AppendChar(static_cast<char>(*p));
        } else if (*p < 0x20 || *p == 0x7F) {
            AppendEscapedUnit(*this, *p);
        } else {
            size_t run = 1;
            if (*p >= 0xD800 && *p < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
                run = 2;
            }
            AppendUtf16(p, run);
            p += run - 1;
        }
    }
    AppendChar('"');
    return *this;
}

WideText::~WideText() { sys::Free(data); }

const HChar* WideText::Data() const {
    static const HChar kEmpty[1] = {0};
    return data ? data : kEmpty;
}

HChar* WideText::MutableData() {
    if (!data) {
        AppendUnit(0);
        size = 0;
    }
    return data;
}

WideText& WideText::AppendUnit(HChar unit) {
    if (size + 2 > capacity) {
        size_t grown = capacity ? capacity * 2 : 32;
        HChar* block = static_cast<HChar*>(sys::Allocate(grown * sizeof(HChar)));
        if (!block) {
            return *this;
        }
        if (data) {
            CopyBytes(block, data, size * sizeof(HChar));
            sys::Free(data);
        }
        data = block;
        capacity = grown;
    }
    data[size++] = unit;
    data[size] = 0;
    return *this;
}

WideText& WideText::AppendUtf8(const char* bytes, size_t count) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < count) {
        uint32_t lead = s[i];
        size_t extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 9;
        uint32_t cp = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
        bool valid = extra != 9;
        for (size_t k = 1; valid && k <= extra; ++k) {
            if (i + k >= count || (s[i + k] & 0xC0) != 0x80) {
                valid = false;
            } else {
                cp = (cp << 6) | (s[i + k] & 0x3F);
            }
        }
        if (!valid) {
            AppendUnit(0xFFFD);
            ++i;
            continue;
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            AppendUnit(static_cast<HChar>(0xD800 + (cp >> 10)));
            AppendUnit(static_cast<HChar>(0xDC00 + (cp & 0x3FF)));
        } else {
            AppendUnit(static_cast<HChar>(cp));
        }
    }
    return *this;
}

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
        if (!ParseSigned(text + 1, &exponent) || exponent > 308 || exponent < -308) {
            return false;
        }
        for (; exponent > 0; --exponent) {
            result *= 10;
        }
        for (; exponent < 0; ++exponent) {
            result /= 10;
        }
        text += Length(text);
    }
    if (!digits || *text) {
        return false;
    }
    *value = negative ? -result : result;
    return true;
}

}  // namespace mkhost
