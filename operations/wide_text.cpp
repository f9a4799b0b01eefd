// WideText and TruncateToNarrow over the platform's ANSI code page conversions.
#include "wide_text.h"

#include <algorithm>
#include <cstring>

#include "../platform/platform.h"

namespace mk {
namespace operations {

namespace {

// Stands in for the buffer of a released or moved-from text, so Units() can always be read up to a
// terminator.
const WCHAR_T kNoUnits[1] = {0};

}  // namespace

// Even an empty text owns a one-unit buffer and has unitCount 1; a count of 0 marks a released or
// moved-from text.
WideText::WideText() { Assign(kNoUnits, 0); }

WideText::WideText(const WCHAR_T* source) {
    if (source) {
        Assign(source, static_cast<uint32_t>(std::char_traits<WCHAR_T>::length(source)));
    } else {
        Assign(kNoUnits, 0);
    }
}

WideText::WideText(const WCHAR_T* source, uint32_t count) {
    if (source) {
        Assign(source, count);
    } else {
        Assign(kNoUnits, 0);
    }
}

WideText::WideText(const char* ansiSource) {
    int needed = ansiSource ? platform::AnsiToWide(ansiSource, nullptr, 0) : 0;
    if (needed <= 0) {
        Assign(kNoUnits, 0);
        return;
    }
    units.reset(new WCHAR_T[needed]);
    int written = platform::AnsiToWide(ansiSource, units.get(), needed);
    if (written <= 0) {
        written = 1;
    }
    units[written - 1] = 0;
    length = static_cast<uint32_t>(written - 1);
}

WideText::WideText(const WideText& other) { Assign(other.Units(), other.Length()); }

WideText& WideText::operator=(const WideText& other) {
    if (this != &other) {
        // The copy is made first, so an allocation that throws leaves this text as it was.
        WideText copy(other);
        *this = std::move(copy);
    }
    return *this;
}

WideText::WideText(WideText&& other) noexcept : units(std::move(other.units)), length(other.length) {
    other.length = 0;
}

WideText& WideText::operator=(WideText&& other) noexcept {
    units = std::move(other.units);
    length = other.length;
    other.length = 0;
    return *this;
}

void WideText::Assign(const WCHAR_T* source, uint32_t count) {
    units.reset(new WCHAR_T[count + 1]);
    std::memcpy(units.get(), source, count * sizeof(WCHAR_T));
    units[count] = 0;
    length = count;
}

const WCHAR_T* WideText::Units() const { return units ? units.get() : kNoUnits; }

bool WideText::Equals(const WideText& other) const {
    // Lengths are compared first, so memcmp runs only when both buffers hold that many units.
    return Length() == other.Length() && std::memcmp(Units(), other.Units(), Length() * sizeof(WCHAR_T)) == 0;
}

bool WideText::ToExactAnsi(std::string& bytes) const {
    bytes.clear();
    bool lost = false;
    int needed = platform::WideToAnsiExact(Units(), nullptr, 0, &lost);
    if (lost || needed <= 0) {
        return false;
    }
    std::string converted(static_cast<size_t>(needed), '\0');
    int written = platform::WideToAnsiExact(Units(), &converted[0], needed, &lost);
    if (lost || written <= 0) {
        return false;
    }
    converted.resize(static_cast<size_t>(written - 1));
    bytes = std::move(converted);
    return true;
}

std::string TruncateToNarrow(const WCHAR_T* source) {
    std::string narrow;
    if (!source) {
        return narrow;
    }
    for (const WCHAR_T* unit = source; *unit; ++unit) {
        // The mask drops the high byte, so different characters can give the same byte: U+0141 and
        // U+0041 both become 0x41. FitsEightBits tells beforehand whether that would happen.
        narrow.push_back(static_cast<char>(static_cast<uint16_t>(*unit) & 0xFF));
    }
    return narrow;
}

// The empty text passes. Going through uint16_t makes the comparison unsigned whatever the
// signedness of WCHAR_T.
bool FitsEightBits(const WideText& text) {
    const WCHAR_T* units = text.Units();
    for (uint32_t i = 0; i < text.Length(); ++i) {
        if (static_cast<uint16_t>(units[i]) > 0xFF) {
            return false;
        }
    }
    return true;
}

// Reads bytes 01..FF as one string: 255 units, all different, or the code page is not such.
bool BytesDecideTexts() {
    char bytes[256];
    for (int i = 1; i < 256; ++i) {
        bytes[i - 1] = static_cast<char>(i);
    }
    bytes[255] = '\0';
    WCHAR_T units[256];
    if (platform::AnsiToWide(bytes, units, 256) != 256) {
        return false;
    }
    std::sort(units, units + 255);
    return std::adjacent_find(units, units + 255) == units + 255;
}

}  // namespace operations
}  // namespace mk
