// WideText and TruncateToNarrow over the platform's ANSI code page conversions.
#include "wide_text.h"

#include <cstring>

#include "../platform/platform.h"

namespace mk {
namespace operations {

namespace {

// Stands in for the buffer of a released or moved-from text, so Units() can always be read up to a
// terminator.
const WCHAR_T kNoUnits[1] = {0};

uint32_t UnitLength(const WCHAR_T* text) {
    uint32_t length = 0;
    while (text[length]) {
        ++length;
    }
    return length;
}

}  // namespace

// Even an empty text owns a one-unit buffer and has unitCount 1; a count of 0 marks a released or
// moved-from text.
WideText::WideText() { Assign(kNoUnits, 0); }

WideText::WideText(const WCHAR_T* source) {
    if (source) {
        Assign(source, UnitLength(source));
    } else {
        Assign(kNoUnits, 0);
    }
}

WideText::WideText(const WCHAR_T* source, uint32_t length) {
    if (source) {
        Assign(source, length);
    } else {
        Assign(kNoUnits, 0);
    }
}

// The first call only measures. Sizes include the terminator, so "abc" in a single-byte code page
// needs 4 units, and 0 means failure, which gives the empty text.
WideText::WideText(const char* ansiSource) {
    int needed = ansiSource ? platform::AnsiToWide(ansiSource, nullptr, 0) : 0;
    if (needed <= 0) {
        Assign(kNoUnits, 0);
        return;
    }
    units.reset(new WCHAR_T[needed]);
    int written = platform::AnsiToWide(ansiSource, units.get(), needed);
    // If the second conversion fails, the terminator goes to index 0 and the text is empty. The
    // count is then measured from the buffer, so it matches the first terminator.
    if (written <= 0) {
        written = 1;
    }
    units[written - 1] = 0;
    unitCount = static_cast<int32_t>(UnitLength(units.get()) + 1);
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

WideText::WideText(WideText&& other) noexcept : units(std::move(other.units)), unitCount(other.unitCount) {
    // The count must drop with the buffer, or Length() would report units that Units() no longer
    // has.
    other.unitCount = 0;
}

WideText& WideText::operator=(WideText&& other) noexcept {
    units = std::move(other.units);
    unitCount = other.unitCount;
    other.unitCount = 0;
    return *this;
}

// source must not point into this object's own units: reset frees the old buffer before the copy.
// The new buffer is allocated before that, so a throwing allocation changes nothing.
void WideText::Assign(const WCHAR_T* source, uint32_t length) {
    units.reset(new WCHAR_T[length + 1]);
    std::memcpy(units.get(), source, length * sizeof(WCHAR_T));
    units[length] = 0;
    unitCount = static_cast<int32_t>(length + 1);
}

const WCHAR_T* WideText::Units() const { return units ? units.get() : kNoUnits; }

// Lengths 3 and 2 allocate 6 units: the second text starts at index 3 and the terminator sits at
// index 5.
WideText WideText::Concat(const WideText& first, const WideText& second) {
    uint32_t firstLength = first.Length();
    uint32_t secondLength = second.Length();
    WideText result;
    result.units.reset(new WCHAR_T[firstLength + secondLength + 1]);
    std::memcpy(result.units.get(), first.Units(), firstLength * sizeof(WCHAR_T));
    std::memcpy(result.units.get() + firstLength, second.Units(), secondLength * sizeof(WCHAR_T));
    result.units[firstLength + secondLength] = 0;
    result.unitCount = static_cast<int32_t>(firstLength + secondLength + 1);
    return result;
}

WideText WideText::Right(uint32_t count) const {
    uint32_t length = Length();
    // This test also keeps length - count from wrapping below zero. For "abcdef" and count 2, the
    // copy starts at index 4 and gives "ef".
    if (count >= length) {
        return WideText(*this);
    }
    WideText result;
    result.Assign(Units() + (length - count), count);
    return result;
}

bool WideText::Equals(const WideText& other) const {
    // Lengths are compared first, so memcmp runs only when both buffers hold that many units.
    return Length() == other.Length() && std::memcmp(Units(), other.Units(), Length() * sizeof(WCHAR_T)) == 0;
}

std::string WideText::ToAnsiString() const { return std::string(ToAnsiBuffer().get()); }

std::unique_ptr<char[]> WideText::ToAnsiBuffer() const {
    int needed = platform::WideToAnsi(Units(), nullptr, 0);
    // A failed measurement still gets one byte, so the caller receives an empty string and never a
    // null buffer.
    if (needed <= 0) {
        needed = 1;
    }
    std::unique_ptr<char[]> buffer(new char[needed]);
    int written = platform::WideToAnsi(Units(), buffer.get(), needed);
    buffer[written > 0 ? written - 1 : 0] = 0;
    return buffer;
}

bool WideText::ToExactAnsiBuffer(std::unique_ptr<char[]>& buffer) const {
    buffer.reset();
    bool lost = false;
    int needed = platform::WideToAnsiExact(Units(), nullptr, 0, &lost);
    if (lost || needed <= 0) {
        return false;
    }
    // The bytes stay in a local buffer until the second pass also reports no loss, so the caller
    // never sees a partial conversion.
    std::unique_ptr<char[]> converted(new char[needed]);
    int written = platform::WideToAnsiExact(Units(), converted.get(), needed, &lost);
    if (lost || written <= 0) {
        return false;
    }
    converted[written - 1] = 0;
    buffer = std::move(converted);
    return true;
}

void WideText::Release() {
    units.reset();
    unitCount = 0;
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

}  // namespace operations
}  // namespace mk
