// The router client's trace: one event a line on standard output, or where a test points it.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace mk {
namespace routerapi {

// A secret's word, "=password=..." or "=response=...": a trace line shows its name alone, and
// its length lines give the length of that (10), never the secret's.
inline bool IsHiddenWord(const char* word, size_t length) {
    return length >= 10 && word[0] == '=' &&
           (std::memcmp(word, "=password=", 10) == 0 || std::memcmp(word, "=response=", 10) == 0);
}
const size_t kHiddenShown = 10;  // what a trace line shows of a secret's word

// How many bytes of a word (of known length, no zero byte) a trace line shows.
inline size_t ShownLength(const char* word, size_t length) {
    return IsHiddenWord(word, length) ? kHiddenShown : length;
}

// A word as %s sees it: up to its first zero byte.
inline size_t TextLength(const char* word, size_t length) {
    const void* zero = std::memchr(word, 0, length);
    return zero ? static_cast<size_t>(static_cast<const char*>(zero) - word) : length;
}

// A piece of a trace line: a literal, some bytes, a number's digits.
struct TracePiece {
    template <size_t N>
    TracePiece(const char (&literal)[N]) : bytes(literal), length(N - 1) {}
    TracePiece(const char* bytes, size_t length) : bytes(bytes), length(length) {}

    const char* bytes;
    size_t length;
};

// A number as a trace line shows it: %d, %x or %#x.
class TraceNumber {
public:
    static TraceNumber Decimal(int32_t value) {
        const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
        TraceNumber number(magnitude, 10);
        if (value < 0) number.digits[--number.start] = '-';
        return number;
    }
    static TraceNumber Hex(uint32_t value) { return TraceNumber(value, 16); }
    static TraceNumber AlternateHex(uint32_t value) {  // 0 is "0", else "0x..."
        TraceNumber number(value, 16);
        if (value != 0) {
            number.digits[--number.start] = 'x';
            number.digits[--number.start] = '0';
        }
        return number;
    }
    operator TracePiece() const { return TracePiece(digits + start, sizeof digits - start); }

private:
    TraceNumber(uint32_t value, uint32_t base) {
        do {
            digits[--start] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0);
    }

    char digits[12];  // "-2147483648", "0xffffffff"
    size_t start = sizeof digits;
};

// Trace text of one connection, gathered and written in one piece at each flush point: its
// owner flushes it before each send, receive and wait, and a watcher never waits on held text.
// It holds whole lines only, so that another thread's text never comes inside one.
class TraceBuffer {
public:
    static const size_t kCapacity = 64 * 1024;  // a fuller buffer goes out by itself

    TraceBuffer() : storage(kCapacity) {}
    ~TraceBuffer() { Flush(); }
    TraceBuffer(const TraceBuffer&) = delete;
    TraceBuffer& operator=(const TraceBuffer&) = delete;

    // Whole lines from their pieces, in room reserved for all of them: what was gathered goes
    // out first when less is left, and lines longer than the buffer get room of their own until
    // the next flush. `Text({"Word = ", {word, shown}, "\n"})`
    void Text(std::initializer_list<TracePiece> pieces) {
        size_t length = 0;
        for (const TracePiece& piece : pieces) length += piece.length;
        char* out = Reserve(length);
        for (const TracePiece& piece : pieces) {
            std::memcpy(out, piece.bytes, piece.length);
            out += piece.length;
        }
        used += length;
    }
    void Text(TracePiece piece) { Text({piece}); }
    // A rare printf-style line: after the text gathered, and out at once when nothing is
    // gathered (then it is not held back while its owner waits).
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Format(const char* format, va_list arguments);  // as Line
    // Writes what was gathered to the sink; nothing when empty.
    void Flush();
    bool Holds() const { return used != 0; }  // text gathered that the sink has not seen
    // Milliseconds spent writing to the sink, waits for it included, since the last take.
    long long TakeOutputTime();

private:
    char* Reserve(size_t length) {
        if (length > storage.size() - used) Make(length);
        return storage.data() + used;
    }
    void Make(size_t length);  // room for length bytes: the buffer flushed, and grown if that is not enough

    std::vector<char> storage;
    size_t used = 0;
    long long outputTime = 0;
};

// A rare line of work that has no connection (a parameter refused before any exchange):
// straight to the sink.
void TraceLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// null restores standard output; returns the previous sink. Text gathered in a buffer goes
// to the sink set when that buffer is flushed.
std::FILE* SetTraceSink(std::FILE* sink);
std::FILE* TraceSink();

}  // namespace routerapi
}  // namespace mk
