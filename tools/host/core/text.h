// Growable texts without a standard library: UTF-8 bytes for output and scripts, UTF-16
// units for the component, and the numbers and conversions between them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "host_abi.h"

namespace mkhost {

void CopyBytes(void* target, const void* source, size_t size);
void FillBytes(void* target, unsigned char value, size_t size);
bool SameBytes(const void* a, const void* b, size_t size);
size_t Length(const char* text);
size_t Length(const HChar* text);  // units before the terminator
bool Equal(const char* a, const char* b);
bool StartsWith(const char* text, const char* prefix);

// 64-bit quotient and remainder with 32-bit steps only (no runtime helper on x86).
uint64_t DivideBy(uint64_t value, uint32_t divisor, uint32_t* remainder);

class Text {  // UTF-8 bytes, always zero-terminated
public:
    Text() {}
    explicit Text(const char* text) { Append(text); }
    ~Text();
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    Text& Append(const char* text);
    Text& Append(const char* bytes, size_t size);
    Text& Append(const Text& text) { return Append(text.Data(), text.Size()); }
    Text& AppendChar(char c) { return Append(&c, 1); }
    Text& AppendSigned(int64_t value);
    Text& AppendUnsigned(uint64_t value);
    Text& AppendHex(uint64_t value);  // 0x1F
    Text& AppendDouble(double value);
    Text& AppendUtf16(const HChar* units, size_t count);  // lone surrogates as \uD800
    // "text" with \" \\ and control characters escaped, or null for a null pointer.
    Text& AppendQuoted(const HChar* text);

    void Assign(const char* text) {
        Clear();
        Append(text);
    }
    void Clear();
    const char* Data() const { return data ? data : ""; }
    size_t Size() const { return size; }
    bool Is(const char* text) const { return Equal(Data(), text); }

private:
    bool Reserve(size_t needed);
    char* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
};

class WideText {  // UTF-16 units, always zero-terminated; may hold zeros inside
public:
    WideText() {}
    ~WideText();
    WideText(const WideText&) = delete;
    WideText& operator=(const WideText&) = delete;

    WideText& AppendUnit(HChar unit);
    WideText& AppendUtf8(const char* bytes, size_t size);  // invalid bytes become U+FFFD
    void Clear() { size = 0; }
    const HChar* Data() const;
    HChar* MutableData();
    size_t Size() const { return size; }

private:
    HChar* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
};

bool ParseSigned(const char* text, int64_t* value);  // -12, 34, 0x1F
bool ParseDouble(const char* text, double* value);  // 1.5, -2e3

}  // namespace mkhost
