#include "trace.h"

#include <cstdarg>
#include <cstring>

namespace mk {
namespace routerapi {

namespace {
std::FILE* traceSink = nullptr;  // null: standard output
thread_local TraceBuffer* activeTrace = nullptr;  // the buffer holding this thread's unwritten text

// Digits of value in base 10 or 16 at the end of a 10-byte field; returns where they start.
char* Digits(uint32_t value, unsigned base, char* end) {
    static const char kDigits[] = "0123456789abcdef";
    do {
        *--end = kDigits[value % base];
        value /= base;
    } while (value);
    return end;
}
}  // namespace

TraceBuffer::TraceBuffer() : storage(new char[kCapacity]) {}

TraceBuffer::~TraceBuffer() {
    Flush();
    delete[] storage;
}

void TraceBuffer::Activate() {
    if (activeTrace != this) {
        if (activeTrace) activeTrace->Flush();  // its text came first
        activeTrace = this;
    }
    activeSlot = &activeTrace;
}

void TraceBuffer::Leave() {
    if (activeSlot && *activeSlot == this) *activeSlot = nullptr;
    activeSlot = nullptr;
}

void TraceBuffer::Flush() {
    Leave();
    if (used == 0) return;
    std::FILE* sink = TraceSink();
    std::fwrite(storage, 1, used, sink);
    used = 0;
    std::fflush(sink);
}

// A full buffer goes out up to its last line end: another thread's trace may come between two
// writes, and a line must not be torn by it. The line begun stays for the next write.
void TraceBuffer::Spill(const char* bytes, size_t length) {
    if (used == 0) Activate();
    std::FILE* sink = TraceSink();
    size_t whole = used;
    while (whole > 0 && storage[whole - 1] != '\n') --whole;
    std::fwrite(storage, 1, whole, sink);
    used -= whole;
    std::memmove(storage, storage + whole, used);
    if (length > kCapacity - used) {  // a line longer than the buffer goes out as it is
        std::fwrite(storage, 1, used, sink);
        std::fwrite(bytes, 1, length, sink);
        length = 0;
        used = 0;
    }
    std::fflush(sink);
    std::memcpy(storage + used, bytes, length);
    used += length;
    if (used == 0) Leave();
}

void TraceBuffer::Decimal(int32_t value) {
    char field[12];
    char* end = field + sizeof field;
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char* start = Digits(magnitude, 10, end);
    if (value < 0) *--start = '-';
    Text(start, static_cast<size_t>(end - start));
}

void TraceBuffer::Hex(uint32_t value) {
    char field[10];
    char* end = field + sizeof field;
    char* start = Digits(value, 16, end);
    Text(start, static_cast<size_t>(end - start));
}

void TraceBuffer::AlternateHex(uint32_t value) {
    if (value != 0) Text("0x");
    Hex(value);
}

void TraceBuffer::SpillWordLine(const char* prefix, size_t prefixLength, const char* word, size_t shown) {
    Text(prefix, prefixLength);
    Text(word, shown);
    Text("\n");
}

void TraceBuffer::Format(const char* format, va_list arguments) {
    if (used == 0) Activate();
    va_list copy;
    va_copy(copy, arguments);
    int length = std::vsnprintf(storage + used, kCapacity - used, format, copy);
    va_end(copy);
    if (length < 0) return;
    if (static_cast<size_t>(length) < kCapacity - used) {
        used += static_cast<size_t>(length);
        return;
    }
    Flush();
    std::vfprintf(TraceSink(), format, arguments);
    std::fflush(TraceSink());
}

void Trace(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    if (activeTrace) {
        activeTrace->Format(format, arguments);
    } else {
        std::FILE* sink = TraceSink();
        std::vfprintf(sink, format, arguments);
        std::fflush(sink);
    }
    va_end(arguments);
}

void TraceFlush() {
    if (activeTrace) activeTrace->Flush();
    std::fflush(TraceSink());
}

std::FILE* TraceSink() { return traceSink ? traceSink : stdout; }

TraceBuffer* ActiveTrace() { return activeTrace; }

std::FILE* SetTraceSink(std::FILE* sink) {
    if (activeTrace) activeTrace->Flush();
    std::FILE* previous = TraceSink();
    traceSink = sink;
    return previous;
}

}  // namespace routerapi
}  // namespace mk
