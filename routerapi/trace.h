// The router client's trace: one event a line on standard output, or where a test points it.
#pragma once

#include <cstdio>
#include <string>

namespace mk {
namespace routerapi {

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void TraceFlush();
std::FILE* SetTraceSink(std::FILE* sink);  // null restores standard output; returns the previous sink

// How a word appears in any trace line: "=password=..." as "=password=", "=response=..." as "=response=".
const char* ShownWord(const char* word);

}  // namespace routerapi
}  // namespace mk
