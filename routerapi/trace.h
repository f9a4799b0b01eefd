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

// Trace text of one connection, gathered and written in one piece at each flush point.
// The first text into an empty buffer makes it the thread's active one (the earlier active one
// is flushed first), so that Trace() lines land in order with it.
class TraceBuffer {
public:
    static const size_t kCapacity = 64 * 1024;  // a fuller buffer goes out by itself

    TraceBuffer();
    ~TraceBuffer();  // flushes
    TraceBuffer(const TraceBuffer&) = delete;
    TraceBuffer& operator=(const TraceBuffer&) = delete;

    void Text(const char* bytes, size_t length) {
        if (length > kCapacity - used) return Spill(bytes, length);
        if (used == 0) Activate();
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
        if (used == 0) Activate();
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
        if (used == 0) Activate();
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
    void Format(const char* format, va_list arguments);  // printf-style, for rare lines
    // Writes what was gathered to the sink; nothing when empty.
    void Flush();

private:
    void Activate();
    void Spill(const char* bytes, size_t length);
    void SpillWordLine(const char* prefix, size_t prefixLength, const char* word, size_t shown);
    void Leave();

    char* storage;
    size_t used = 0;
    TraceBuffer** activeSlot = nullptr;  // the thread slot this buffer is active in
};

// A rare line: into the thread's active buffer when there is one, else straight to the sink.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The thread's active buffer out (nothing of the trace waits in the sink's stdio buffer).
void TraceFlush();
// null restores standard output; returns the previous sink. The active buffer goes to the old one first.
std::FILE* SetTraceSink(std::FILE* sink);
std::FILE* TraceSink();
// The thread's active buffer, or null when it has nothing gathered.
TraceBuffer* ActiveTrace();

// A word as %s sees it: up to its first zero byte.
inline size_t TextLength(const char* word, size_t length) {
    const void* zero = std::memchr(word, 0, length);
    return zero ? static_cast<size_t>(static_cast<const char*>(zero) - word) : length;
}

}  // namespace routerapi
}  // namespace mk
