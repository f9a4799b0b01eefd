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

// Text out to the sink within the bound all output shares (platform::WriteBounded). What the
// output does not take is dropped, and once it takes text again one line says how much first:
// "Trace: 81920 bytes left out, the output took none in time". Answers the milliseconds it took,
// waits for another thread's writes included.
long long Emit(std::FILE* sink, const char* bytes, size_t length) {
    const long long start = platform::NowMilliseconds();
    std::lock_guard<std::mutex> lock(outputLock);
    if (leftOut > 0) {
        char note[96];
        int noteLength = std::snprintf(note, sizeof note, "Trace: %llu bytes left out, the output took none in time\n",
                                       static_cast<unsigned long long>(leftOut));
        if (platform::WriteBounded(sink, note, static_cast<size_t>(noteLength)) < static_cast<size_t>(noteLength)) {
            leftOut += length;
            return platform::NowMilliseconds() - start;
        }
        leftOut = 0;
    }
    leftOut += length - platform::WriteBounded(sink, bytes, length);
    return platform::NowMilliseconds() - start;
}

// printf-style text straight to the sink, for a line longer than a buffer's room; as Emit.
long long EmitFormatted(std::FILE* sink, const char* format, va_list arguments) {
    va_list copy;
    va_copy(copy, arguments);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return 0;
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, arguments);
    return Emit(sink, text.data(), static_cast<size_t>(length));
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
    outputTime += Emit(TraceSink(), storage, used);
    used = 0;
}

// A full buffer goes out up to its last line end: another thread's trace may come between two
// writes, and a line must not be torn by it. The line begun stays for the next write.
void TraceBuffer::Spill(const char* bytes, size_t length) {
    std::FILE* sink = TraceSink();
    size_t whole = used;
    while (whole > 0 && storage[whole - 1] != '\n') --whole;
    if (whole > 0) outputTime += Emit(sink, storage, whole);
    used -= whole;
    std::memmove(storage, storage + whole, used);
    if (length > kCapacity - used) {  // a line longer than the buffer goes out as it is
        if (used > 0) outputTime += Emit(sink, storage, used);
        outputTime += Emit(sink, bytes, length);
        length = 0;
        used = 0;
    }
    std::memcpy(storage + used, bytes, length);
    used += length;
}

long long TraceBuffer::TakeOutputTime() {
    const long long taken = outputTime;
    outputTime = 0;
    return taken;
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
    if (used == 0) {
        outputTime += EmitFormatted(TraceSink(), format, arguments);
        return;
    }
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
    outputTime += EmitFormatted(TraceSink(), format, arguments);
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
