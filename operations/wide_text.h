// 16-bit text for user names and listed values, and its conversions to the system's ANSI code page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "../include/types.h"

namespace mk {
namespace operations {

class WideText {
public:
    WideText();  // the empty text
    explicit WideText(const WCHAR_T* source);  // up to the terminator; null gives the empty text
    WideText(const WCHAR_T* source, uint32_t length);  // exactly length units (none may be zero)
    explicit WideText(const char* ansiSource);  // through the ANSI code page; null gives the empty text
    WideText(const WideText& other);  // duplicates the units
    WideText& operator=(const WideText& other);
    WideText(WideText&& other) noexcept;
    WideText& operator=(WideText&& other) noexcept;

    static WideText Concat(const WideText& first, const WideText& second);
    WideText Right(uint32_t count) const;  // last count units; the whole text when count >= length
    bool Equals(const WideText& other) const;  // unit by unit, no folding or trimming

    std::string ToAnsiString() const;
    std::unique_ptr<char[]> ToAnsiBuffer() const;  // fresh zero-terminated buffer
    // ToAnsiBuffer, or false (buffer left empty) when the code page cannot hold every character
    // as it is: "Иван" under 1252 would reach the router as "????".
    bool ToExactAnsiBuffer(std::unique_ptr<char[]>& buffer) const;
    void Release();  // frees the units; the text reads as empty afterwards

    uint32_t Length() const { return unitCount > 0 ? static_cast<uint32_t>(unitCount - 1) : 0; }
    const WCHAR_T* Units() const;  // zero-terminated, never null
    int32_t UnitCount() const { return unitCount; }

private:
    void Assign(const WCHAR_T* source, uint32_t length);

    std::unique_ptr<WCHAR_T[]> units;
    int32_t unitCount = 0;  // length + 1 while units is held, 0 after Release
};

// One byte per code unit, its low 8 bits: U+0141 gives 0x41, U+00E9 gives 0xE9.
std::string TruncateToNarrow(const WCHAR_T* source);
// True when no unit is above U+00FF, so that TruncateToNarrow keeps every character as typed.
bool FitsEightBits(const WideText& text);

}  // namespace operations
}  // namespace mk
