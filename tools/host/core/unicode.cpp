// UTF-8 and UTF-16: what scripts and output are written in, and what the component speaks.
#include "sys.h"
#include "text.h"

namespace mkhost {

// Conversion runs both ways: AppendUtf16 joins surrogate pairs into code points and writes them as
// UTF-8, and AppendUtf8 decodes bytes and splits large code points into pairs again. What has no
// counterpart stays visible, as an escape in a Text or as a replacement unit in a WideText.
// AppendQuoted adds the escaping for display and hands the other characters to AppendUtf16. Both
// classes own a block from sys::Allocate and drop what no longer fits when memory runs out.
static void AppendEscapedUnit(Text& out, uint32_t unit) {
    static const char kDigits[] = "0123456789ABCDEF";
    char escape[6] = {'\\',
                      'u',
                      kDigits[(unit >> 12) & 0xF],
                      kDigits[(unit >> 8) & 0xF],
                      kDigits[(unit >> 4) & 0xF],
                      kDigits[unit & 0xF]};
    out.Append(escape, 6);
}

// The first byte's high bits tell the length and each later byte carries six bits: 0x20AC becomes
// E2 82 AC. Callers pass no surrogates.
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
            // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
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
            // Looking at p[1] stays inside the text, since *p is not the terminator. Both halves
            // must go in one call, or AppendUtf16 would escape them as lone surrogates.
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

// Callers get a writable, terminated block even before anything was appended: one zero unit forces
// the allocation and is then not counted. The result is still null if that allocation fails.
HChar* WideText::MutableData() {
    if (!data) {
        AppendUnit(0);
        size = 0;
    }
    return data;
}

WideText& WideText::AppendUnit(HChar unit) {
    // Room for the unit and its terminator, so 32 places hold 31 units. One doubling is enough
    // because units arrive singly.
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
        // The lead byte gives the number of continuation bytes; 9 marks a continuation byte
        // standing where a lead should be.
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
            // Only one byte is skipped, so decoding picks up again at the next good character: E2
            // 82 41 gives two replacement units and then A.
            ++i;
            continue;
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            // The reverse of the pairing above: 0x1F600 leaves 0xF600, whose upper ten bits give
            // D83D and lower ten DE00.
            cp -= 0x10000;
            AppendUnit(static_cast<HChar>(0xD800 + (cp >> 10)));
            AppendUnit(static_cast<HChar>(0xDC00 + (cp & 0x3FF)));
        } else {
            AppendUnit(static_cast<HChar>(cp));
        }
    }
    return *this;
}

}  // namespace mkhost
