#include "trace.h"

#include <cstdarg>
#include <mutex>
#include <string>

#include "../platform/platform.h"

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

std::string Formatted(const char* format, va_list arguments) {
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, arguments);
    text.resize(static_cast<size_t>(length));
    return text;
}
}  // namespace

void TraceBuffer::MakeRoom(size_t length) {
    Flush();
    if (length > storage.size()) storage.resize(length);
}

void TraceBuffer::Flush() {
    if (used == 0) return;
    outputTime += Emit(TraceSink(), storage.data(), used);
    used = 0;
    if (storage.size() > kCapacity) std::vector<char>(kCapacity).swap(storage);  // a long line's room goes back
}

long long TraceBuffer::TakeOutputTime() {
    const long long taken = outputTime;
    outputTime = 0;
    return taken;
}

void TraceBuffer::Line(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    Format(format, arguments);
    va_end(arguments);
}

void TraceBuffer::Format(const char* format, va_list arguments) {
    const bool alone = used == 0;
    const std::string text = Formatted(format, arguments);
    Text(TracePiece{text.data(), text.size()});
    if (alone) Flush();
}

void TraceLine(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = Formatted(format, arguments);
    va_end(arguments);
    if (!text.empty()) Emit(TraceSink(), text.data(), text.size());
}

std::FILE* TraceSink() { return traceSink ? traceSink : stdout; }

std::FILE* SetTraceSink(std::FILE* sink) {
    std::FILE* previous = TraceSink();
    traceSink = sink;
    return previous;
}

}  // namespace routerapi
}  // namespace mk
