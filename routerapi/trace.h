// The router client's trace: one event a line on standard output, or where a test points it.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace mk {
namespace routerapi {

// How many bytes of a word (of known length, no zero byte) a trace line shows: 10 of
// "=password=..." and of "=response=...", all of any other. The first bytes decide at once.
inline size_t ShownLength(const char* word, size_t length) {
    if (length > 10 && word[0] == '=') {
        if (word[1] == 'p' && std::memcmp(word, "=password=", 10) == 0) return 10;
        if (word[1] == 'r' && std::memcmp(word, "=response=", 10) == 0) return 10;
    }
    return length;
}

// A secret's word, "=password=..." or "=response=...": its length lines give the length of what
// is shown (10), never the secret's.
inline bool IsHiddenWord(const char* word, size_t length) {
    return length >= 10 && word[0] == '=' &&
           (std::memcmp(word, "=password=", 10) == 0 || std::memcmp(word, "=response=", 10) == 0);
}
const size_t kHiddenShown = 10;  // what a trace line shows of a secret's word

// Trace text of one connection, gathered and written in one piece at each flush point: its
// owner flushes it before each send, receive and wait, and a watcher never waits on held text.
class TraceBuffer {
public:
    static const size_t kCapacity = 64 * 1024;  // a fuller buffer goes out by itself

    TraceBuffer();
    ~TraceBuffer();  // flushes
    TraceBuffer(const TraceBuffer&) = delete;
    TraceBuffer& operator=(const TraceBuffer&) = delete;

    void Text(const char* bytes, size_t length) {
        if (length > kCapacity - used) return Spill(bytes, length);
        std::memcpy(storage + used, bytes, length);
        used += length;
    }
    template <size_t N>
    void Text(const char (&literal)[N]) {
        Text(literal, N - 1);
    }
    // Room for length bytes at the end, filled by the caller and then taken with Commit; null
    // when less is left (then the text goes in by Text).
    char* Room(size_t length) {
        if (length > kCapacity - used) return nullptr;
        return storage + used;
    }
    void Commit(size_t length) { used += length; }
    void Decimal(int32_t value);  // as %d
    void Hex(uint32_t value);  // as %x
    void AlternateHex(uint32_t value);  // as %#x: 0 is "0", else "0x..."
    // prefix, the word as it is shown (see ShownLength), a line end.
    void WordLine(const char* prefix, size_t prefixLength, const char* word, size_t length) {
        size_t shown = ShownLength(word, length);
        if (prefixLength + shown + 1 > kCapacity - used) return SpillWordLine(prefix, prefixLength, word, shown);
        char* out = storage + used;
        std::memcpy(out, prefix, prefixLength);
        std::memcpy(out + prefixLength, word, shown);
        out[prefixLength + shown] = '\n';
        used += prefixLength + shown + 1;
    }
    template <size_t N>
    void WordLine(const char (&prefix)[N], const char* word, size_t length) {
        WordLine(prefix, N - 1, word, length);
    }
    // A rare printf-style line: after the text gathered, or straight to the sink when nothing
    // is gathered (then it is not held back while its owner waits).
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Format(const char* format, va_list arguments);  // as Line
    // Writes what was gathered to the sink; nothing when empty.
    void Flush();
    bool Holds() const { return used != 0; }  // text gathered that the sink has not seen
    // Milliseconds spent writing to the sink, waits for it included, since the last take.
    long long TakeOutputTime();

private:
    void Spill(const char* bytes, size_t length);
    void SpillWordLine(const char* prefix, size_t prefixLength, const char* word, size_t shown);

    char* storage;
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

// A word as %s sees it: up to its first zero byte.
inline size_t TextLength(const char* word, size_t length) {
    const void* zero = std::memchr(word, 0, length);
    return zero ? static_cast<size_t>(static_cast<const char*>(zero) - word) : length;
}

}  // namespace routerapi
}  // namespace mk
