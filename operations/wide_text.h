// 16-bit text as the methods take it, and its conversions to the system's ANSI code page.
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
    WideText(const WCHAR_T* source, uint32_t count);  // exactly count units (none may be zero)
    explicit WideText(const char* ansiSource);  // through the ANSI code page; null gives the empty text
    WideText(const WideText& other);  // duplicates the units
    WideText& operator=(const WideText& other);
    WideText(WideText&& other) noexcept;
    WideText& operator=(WideText&& other) noexcept;

    bool Equals(const WideText& other) const;  // unit by unit, no folding or trimming

    // The text in the code page, or false (bytes left empty) when the code page cannot hold
    // every character as it is: "Иван" under 1252 would reach the router as "????".
    bool ToExactAnsi(std::string& bytes) const;

    uint32_t Length() const { return length; }
    const WCHAR_T* Units() const;  // zero-terminated, never null

private:
    void Assign(const WCHAR_T* source, uint32_t count);

    std::unique_ptr<WCHAR_T[]> units;  // length units and the terminator; null once moved from
    uint32_t length = 0;
};

// One byte per code unit, its low 8 bits: U+0141 gives 0x41, U+00E9 gives 0xE9.
std::string TruncateToNarrow(const WCHAR_T* source);
// True when no unit is above U+00FF, so that TruncateToNarrow keeps every character as typed.
bool FitsEightBits(const WideText& text);

// True when the code page reads every byte as a character of its own and no two bytes as the
// same one (1251, 1252): then two byte strings read as the same text only when they are the same
// bytes. False under 932, which reads FA 4A and 87 54 both as U+2160, and under 936 or UTF-8,
// which read bytes they leave undefined all as one character.
bool BytesDecideTexts();

}  // namespace operations
}  // namespace mk
