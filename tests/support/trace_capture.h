// The tests' one trace sink: the trace pointed at a file of the test's own (or at nothing) for
// a scope's life, read back as text or lines.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "routerapi/trace.h"
#include "routerapi/wire.h"

namespace mk {
namespace routerapi {
namespace test {

// Points the trace at a temporary file for the test's life; Lines() gives what was traced.
// Given a wire, it takes what the wire gathered too: the wire's earlier text goes to the earlier
// sink first, and its text so far is flushed before each read and at the end.
class TraceCapture {
public:
    TraceCapture() : TraceCapture(nullptr) {}
    explicit TraceCapture(ApiWire& wire) : TraceCapture(&wire.Trace().Buffer()) {}
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    std::vector<std::string> Lines();
    std::string Text();  // everything since the capture began
    std::string Take();  // what came since the last Take()
    void Discard();  // from now on the trace goes nowhere: replies too big to look at

private:
    explicit TraceCapture(TraceBuffer* watched);
    void FlushWatched();

    TraceBuffer* watched;
    std::FILE* file;
    std::FILE* previous;
    long taken = 0;
};

// Points the trace at /dev/null for the scope's life: for replies too big to look at. Given a
// wire, what it gathered by the end goes there too.
class TraceDiscard {
public:
    TraceDiscard() : TraceDiscard(nullptr) {}
    explicit TraceDiscard(ApiWire& wire) : TraceDiscard(&wire.Trace().Buffer()) {}
    ~TraceDiscard();
    TraceDiscard(const TraceDiscard&) = delete;
    TraceDiscard& operator=(const TraceDiscard&) = delete;

private:
    explicit TraceDiscard(TraceBuffer* watched);

    TraceBuffer* watched;
    std::FILE* file;
    std::FILE* previous;
};

// True while trace text is gathered but not yet in the sink's file (in gathered, when given, or
// in the sink's own stdio buffer): what a person watching the trace would not see yet.
bool TraceHeldBack(const TraceBuffer* gathered);

}  // namespace test
}  // namespace routerapi
}  // namespace mk
