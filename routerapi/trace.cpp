#include "trace.h"

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>

#include "../platform/platform.h"
#include "short_bytes.h"

namespace mk {
namespace routerapi {

namespace {
std::FILE* traceSink = nullptr;  // null: standard output

// One writer at a time, so that the writes of two threads do not interleave.
std::mutex outputLock;
uint64_t leftOut = 0;  // bytes dropped since the output last took text
unsigned waitedSoFar = 0;  // ms waited for the output since it last took a write at once

// Text out to the sink. An output that takes nothing holds the writers, all told, for at most
// the silence time-out; after that text is dropped until it takes text again, and then one line
// says how much: "Trace: 81920 bytes left out, the output took none in time".
void Emit(std::FILE* sink, const char* bytes, size_t length) {
    std::lock_guard<std::mutex> lock(outputLock);
    const unsigned bound = platform::SilenceTimeout();
    unsigned wait = waitedSoFar < bound ? bound - waitedSoFar : 0;
    unsigned waited = 0;
    if (leftOut > 0) {
        char note[96];
        int noteLength = std::snprintf(note, sizeof note, "Trace: %llu bytes left out, the output took none in time\n",
                                       static_cast<unsigned long long>(leftOut));
        size_t written = platform::WriteOutput(sink, note, static_cast<size_t>(noteLength), wait, &waited);
        waitedSoFar += waited;
        if (written < static_cast<size_t>(noteLength)) {
            leftOut += length;
            return;
        }
        leftOut = 0;
        wait = waited < wait ? wait - waited : 0;
    }
    size_t written = platform::WriteOutput(sink, bytes, length, wait, &waited);
    leftOut += length - written;
    waitedSoFar = written == length && waited == 0 ? 0 : waitedSoFar + waited;
}

// printf-style text straight to the sink, for a line longer than a buffer's room.
void EmitFormatted(std::FILE* sink, const char* format, va_list arguments) {
    va_list copy;
    va_copy(copy, arguments);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return;
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, arguments);
    Emit(sink, text.data(), static_cast<size_t>(length));
}

// Hex digits of value at the end of a 10-byte field; returns where they start.
char* HexDigits(uint32_t value, char* end) {
    static const char kDigits[] = "0123456789abcdef";
    do {
        *--end = kDigits[value % 16];
        value /= 16;
    } while (value);
    return end;
}
}  // namespace

TraceBuffer::TraceBuffer() : storage(new char[kCapacity]) {}

TraceBuffer::~TraceBuffer() {
    Flush();
    delete[] storage;
}

void TraceBuffer::Flush() {
    if (used == 0) return;
    Emit(TraceSink(), storage, used);
    used = 0;
}

// A full buffer goes out up to its last line end: another thread's trace may come between two
// writes, and a line must not be torn by it. The line begun stays for the next write.
void TraceBuffer::Spill(const char* bytes, size_t length) {
    std::FILE* sink = TraceSink();
    size_t whole = used;
    while (whole > 0 && storage[whole - 1] != '\n') --whole;
    if (whole > 0) Emit(sink, storage, whole);
    used -= whole;
    std::memmove(storage, storage + whole, used);
    if (length > kCapacity - used) {  // a line longer than the buffer goes out as it is
        if (used > 0) Emit(sink, storage, used);
        Emit(sink, bytes, length);
        length = 0;
        used = 0;
    }
    std::memcpy(storage + used, bytes, length);
    used += length;
}

void TraceBuffer::Decimal(int32_t value) {
    char field[kDecimalRoom];
    Text(field, static_cast<size_t>(PutDecimal(field, value) - field));
}

void TraceBuffer::Hex(uint32_t value) {
    char field[10];
    char* end = field + sizeof field;
    char* start = HexDigits(value, end);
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

void TraceBuffer::Line(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    Format(format, arguments);
    va_end(arguments);
}

void TraceBuffer::Format(const char* format, va_list arguments) {
    if (used == 0) return EmitFormatted(TraceSink(), format, arguments);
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
    EmitFormatted(TraceSink(), format, arguments);
}

void TraceLine(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    EmitFormatted(TraceSink(), format, arguments);
    va_end(arguments);
}

std::FILE* TraceSink() { return traceSink ? traceSink : stdout; }

std::FILE* SetTraceSink(std::FILE* sink) {
    std::FILE* previous = TraceSink();
    traceSink = sink;
    return previous;
}

}  // namespace routerapi
}  // namespace mk
