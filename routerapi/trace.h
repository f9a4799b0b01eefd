// The router client's trace: one event a line on standard output, or where a test points it.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace mk {
namespace routerapi {

// A secret's word, "=password=..." or "=response=...": a trace line shows its name alone, and
// its length lines give the length of that (10), never the secret's.
inline bool IsHiddenWord(const char* word, size_t length) {
    if (length < 10 || word[0] != '=') return false;
    if (word[1] == 'p') return std::memcmp(word, "=password=", 10) == 0;
    return word[1] == 'r' && std::memcmp(word, "=response=", 10) == 0;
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

// Some bytes of a trace line: a word, or what is shown of it.
struct TracePiece {
    const char* bytes;
    size_t length;
};

// A number as a trace line shows it: %d, %x or %#x.
class TraceNumber {
public:
    static TraceNumber Decimal(int32_t value) {
        TraceNumber number;
        number.negative = value < 0;
        number.magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
        for (uint32_t rest = number.magnitude / 10; rest != 0; rest /= 10) ++number.digits;
        return number;
    }
    static TraceNumber Hex(uint32_t value) {
        TraceNumber number;
        number.hex = true;
        number.magnitude = value;
        for (uint32_t rest = value / 16; rest != 0; rest /= 16) ++number.digits;
        return number;
    }
    static TraceNumber AlternateHex(uint32_t value) {  // 0 is "0", else "0x..."
        TraceNumber number = Hex(value);
        number.prefixed = value != 0;
        return number;
    }

    size_t Length() const { return (negative ? 1 : 0) + (prefixed ? 2 : 0) + digits; }
    char* Put(char* out) const {  // answers where it ends
        if (negative) *out++ = '-';
        if (prefixed) {
            *out++ = '0';
            *out++ = 'x';
        }
        char* const end = out + digits;
        char* at = end;
        uint32_t rest = magnitude;
        if (hex) {
            do {
                *--at = "0123456789abcdef"[rest % 16];
                rest /= 16;
            } while (at != out);
        } else {
            do {
                *--at = static_cast<char>('0' + rest % 10);
                rest /= 10;
            } while (at != out);
        }
        return end;
    }

private:
    TraceNumber() {}

    uint32_t magnitude = 0;
    size_t digits = 1;
    bool hex = false;
    bool negative = false;
    bool prefixed = false;  // "0x"
};

// What trace lines are made of: string literals (their bytes but the final zero), pieces and numbers.
template <size_t N>
size_t LengthOf(const char (&)[N]) {
    return N - 1;
}
inline size_t LengthOf(const TracePiece& piece) { return piece.length; }
inline size_t LengthOf(const TraceNumber& number) { return number.Length(); }
template <size_t N>
char* Put(char* out, const char (&literal)[N]) {
    std::memcpy(out, literal, N - 1);
    return out + N - 1;
}
inline char* Put(char* out, const TracePiece& piece) {
    std::memcpy(out, piece.bytes, piece.length);
    return out + piece.length;
}
inline char* Put(char* out, const TraceNumber& number) { return number.Put(out); }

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

    // Whole lines from their literals, pieces and numbers, in room reserved for all of them: what
    // was gathered goes out first when less is left, and lines longer than the buffer get room of
    // their own until the next flush. `Text("Word = ", TracePiece{word, shown}, "\n")`
    template <typename... Pieces>
    void Text(const Pieces&... pieces) {
        const size_t length = (LengthOf(pieces) + ...);
        char* out = Reserve(length);
        ((out = Put(out, pieces)), ...);
        used += length;
    }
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
        if (length > storage.size() - used) MakeRoom(length);
        return storage.data() + used;
    }
    void MakeRoom(size_t length);  // for length bytes: the buffer flushed, and grown if that is not enough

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
