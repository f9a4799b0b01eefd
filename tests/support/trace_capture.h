// The tests' one trace sink: the trace pointed at a file of the test's own (or at nothing) for
// a scope's life, read back as text or lines.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace mk {
namespace routerapi {
namespace test {

// Points the trace at a temporary file for the test's life; Lines() gives what was traced.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    std::vector<std::string> Lines();
    std::string Text();  // everything since the capture began
    std::string Take();  // what came since the last Take()
    void Discard();  // from now on the trace goes nowhere: replies too big to look at

private:
    std::FILE* file;
    std::FILE* previous;
    long taken = 0;
};

// Points the trace at /dev/null for the scope's life: for replies too big to look at.
class TraceDiscard {
public:
    TraceDiscard();
    ~TraceDiscard();
    TraceDiscard(const TraceDiscard&) = delete;
    TraceDiscard& operator=(const TraceDiscard&) = delete;

private:
    std::FILE* file;
    std::FILE* previous;
};

// True while trace text is gathered but not yet in the sink's file (this thread's active buffer,
// or the sink's own stdio buffer): what a person watching the trace would not see yet.
bool TraceHeldBack();

}  // namespace test
}  // namespace routerapi
}  // namespace mk
