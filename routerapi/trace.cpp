#include "trace.h"

#include <cstdarg>
#include <cstring>

namespace mk {
namespace routerapi {

namespace {
std::FILE* traceSink = nullptr;  // null: standard output

bool StartsWith(const char* word, const char* prefix) { return std::strncmp(word, prefix, std::strlen(prefix)) == 0; }
}  // namespace

void Trace(const char* format, ...) {
    std::FILE* sink = traceSink ? traceSink : stdout;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(sink, format, arguments);
    va_end(arguments);
}

void TraceFlush() { std::fflush(traceSink ? traceSink : stdout); }

std::FILE* SetTraceSink(std::FILE* sink) {
    std::FILE* previous = traceSink ? traceSink : stdout;
    traceSink = sink;
    return previous;
}

const char* ShownWord(const char* word) {
    if (StartsWith(word, "=password=")) return "=password=";
    if (StartsWith(word, "=response=")) return "=response=";
    return word;
}

}  // namespace routerapi
}  // namespace mk
