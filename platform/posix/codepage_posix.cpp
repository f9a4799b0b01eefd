// The "ANSI code page" outside Windows: the one Windows would use for the locale's
// language (Cyrillic languages: 1251, all others: 1252), its upper half read from iconv.
#include <iconv.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "../platform.h"

namespace mk {
namespace platform {

namespace {

// The user's locale as POSIX defines it: LC_ALL, then LC_CTYPE, then LANG.
std::string LocaleName() {
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return value;
        }
    }
    // Reached when all three are unset or empty; no language matches "C", so the code page is then
    // 1252.
    return "C";
}

unsigned CodePageOfLocale(const std::string& locale) {
    // "ru_RU.UTF-8" gives "ru"; a name with none of the three separators is kept whole, since
    // substr takes npos as "to the end".
    std::string language = locale.substr(0, locale.find_first_of("_.@"));
    const char* cyrillic[] = {"ru", "uk", "be", "bg", "sr"};
    for (const char* code : cyrillic) {
        if (language == code) {
            return 1251;
        }
    }
    return 1252;
}

// Bytes 0x80..0xFF of one code page as UTF-16 units; a byte the code page leaves undefined
// maps to the unit of the same value, as Windows does.
struct UpperHalf {
    WCHAR_T units[128];
};

void FillUpperHalf(unsigned codePage, UpperHalf* half) {
    const char* name = codePage == 1251 ? "CP1251" : "CP1252";
    iconv_t cd = iconv_open("UTF-16LE", name);
    for (int i = 0; i < 128; ++i) {
        // Stored before any conversion, so a byte that iconv rejects, or a failed iconv_open,
        // leaves the unit equal to the byte.
        half->units[i] = static_cast<WCHAR_T>(0x80 + i);
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            continue;
        }
        char in = static_cast<char>(0x80 + i);
        unsigned char out[4] = {0, 0, 0, 0};
        char* inPtr = &in;
        char* outPtr = reinterpret_cast<char*>(out);
        size_t inLeft = 1;
        size_t outLeft = sizeof(out);
        // Two of the four output bytes left over means exactly one UTF-16 unit was written.
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && outLeft == 2) {
            // Low byte first: 0x80 in CP1252 arrives as AC 20 and becomes 0x20AC, the euro sign.
            half->units[i] = static_cast<WCHAR_T>(out[0] | (out[1] << 8));
        }
        // Puts the descriptor back in its initial state, so a rejected byte cannot affect the next
        // one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        iconv_close(cd);
    }
}

// Each table is filled once, on first use, even with several threads calling; afterwards it is
// only read, so the reference can be used without a lock.
const UpperHalf& TableFor(unsigned codePage) {
    static UpperHalf cp1251;
    static UpperHalf cp1252;
    static std::once_flag once1251;
    static std::once_flag once1252;
    if (codePage == 1251) {
        std::call_once(once1251, [] { FillUpperHalf(1251, &cp1251); });
        return cp1251;
    }
    std::call_once(once1252, [] { FillUpperHalf(1252, &cp1252); });
    return cp1252;
}

// The byte of one unit; a unit the code page lacks gives '?' and sets *lost.
char NarrowUnit(const UpperHalf& half, WCHAR_T unit, bool* lost) {
    if (unit < 0x80) {
        return static_cast<char>(unit);
    }
    // The table is indexed by byte, so the reverse lookup is a scan; if two bytes share a unit,
    // the lower one wins.
    for (int i = 0; i < 128; ++i) {
        if (half.units[i] == unit) {
            return static_cast<char>(0x80 + i);
        }
    }
    *lost = true;
    return '?';
}

}  // namespace

unsigned AnsiCodePage() { return CodePageOfLocale(LocaleName()); }

// Returns the units needed, terminator included, or 0 on failure. A targetUnits of 0 only asks for
// the size, and target may then be null.
int AnsiToWide(const char* source, WCHAR_T* target, int targetUnits) {
    if (!source || targetUnits < 0) {
        return 0;
    }
    size_t length = std::strlen(source);
    // One byte always becomes one unit, so "abc" needs 4 and no conversion is needed to know it.
    int needed = static_cast<int>(length + 1);
    if (targetUnits == 0) {
        return needed;
    }
    if (!target || targetUnits < needed) {
        return 0;
    }
    const UpperHalf* half = nullptr;
    for (size_t i = 0; i < length; ++i) {
        unsigned char byte = static_cast<unsigned char>(source[i]);
        if (byte < 0x80) {
            target[i] = byte;
        } else {
            // Looked up at the first byte above 0x7F, so plain ASCII text reads no locale and
            // opens no converter.
            if (!half) {
                half = &TableFor(AnsiCodePage());
            }
            target[i] = half->units[byte - 0x80];
        }
    }
    target[length] = 0;
    return needed;
}

// Units the code page lacks still count as success here: they come out as '?' and the flag is
// dropped.
int WideToAnsi(const WCHAR_T* source, char* target, int targetBytes) {
    bool lost = false;
    return WideToAnsiExact(source, target, targetBytes, &lost);
}

int WideToAnsiExact(const WCHAR_T* source, char* target, int targetBytes, bool* lost) {
    *lost = false;
    if (!source || targetBytes < 0) {
        *lost = true;
        return 0;
    }
    // Counts units, not characters: a surrogate pair becomes two '?'.
    size_t length = std::char_traits<WCHAR_T>::length(source);
    int needed = static_cast<int>(length + 1);
    bool sizeOnly = targetBytes == 0;
    if (!sizeOnly && (!target || targetBytes < needed)) {
        *lost = true;
        return 0;
    }
    const UpperHalf* half = nullptr;
    for (size_t i = 0; i < length; ++i) {
        // Must come before the conversion below, which dereferences half for any unit from 0x80
        // up.
        if (source[i] >= 0x80 && !half) {
            half = &TableFor(AnsiCodePage());
        }
        char byte = source[i] < 0x80 ? static_cast<char>(source[i]) : NarrowUnit(*half, source[i], lost);
        // A size query still converts every unit, so *lost is already right before the caller
        // allocates a buffer.
        if (!sizeOnly) {
            target[i] = byte;
        }
    }
    if (!sizeOnly) {
        target[length] = 0;
    }
    return needed;
}

}  // namespace platform
}  // namespace mk
