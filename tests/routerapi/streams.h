// Byte streams for wire tests: a scripted in-memory peer, a socketpair end, and framing of
// the peer's words written here by hand, apart from the product's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "routerapi/byte_stream.h"
#include "routerapi/sentence.h"

namespace mk {
namespace routerapi {
namespace test {

// `!re`, `=name=bob` -> 03 21 72 65 09 3d ... 00
std::string Prefix(uint32_t length);
std::string Frame(const std::vector<std::string>& words);

typedef std::vector<std::string> Words;
Words WordsOf(const Sentence& sentence);
std::vector<Words> WordsOf(const Block& block);
std::string Listing(const std::vector<Words>& sentences);  // every sentence framed, in order

// Hands out `input` in chunks chosen by `chunk` (the requested capacity when unset), then reports
// the peer closed (0) or a failure (-1) at `input.size()` or at `closeAt`, whichever comes first.
struct ScriptedStream : ByteStream {
    explicit ScriptedStream(std::string input = std::string()) : input(std::move(input)) {}
    int Send(const void* data, int length) override;
    int Receive(void* data, int capacity) override;

    std::string input;
    size_t position = 0;
    size_t closeAt = SIZE_MAX;
    bool failOnEnd = false;  // -1 rather than 0 at the end
    bool failSends = false;
    int failureAnswer = -1;  // what failOnEnd and failSends answer (kStreamTimedOut: a time-out)
    std::function<int(int capacity)> chunk;
    std::string sent;
    std::vector<int> sendSizes;
    std::vector<int> receiveCapacities;
};

// True while trace text is gathered but not yet in the sink's file (this thread's active buffer,
// or the sink's own stdio buffer): what a person watching the trace would not see yet.
bool TraceHeldBack();

// Counts the sends and receives that found trace text held back.
struct WatchedStream : ScriptedStream {
    using ScriptedStream::ScriptedStream;
    int Send(const void* data, int length) override;
    int Receive(void* data, int capacity) override;
    int calls = 0;
    int heldBack = 0;
};

std::function<int(int)> OneByteAtATime();
std::function<int(int)> RandomSplits(uint32_t seed);

// One end of a socketpair; the other end is `peer` for the test to write and read raw bytes.
struct SocketPairStream : ByteStream {
    SocketPairStream();
    ~SocketPairStream() override;
    int Send(const void* data, int length) override;
    int Receive(void* data, int capacity) override;
    void PeerWrite(const std::string& bytes);
    std::string PeerReadAvailable();  // what has arrived at the peer so far, without waiting
    void ClosePeer();

    int own = -1;
    int peer = -1;
};

// Points the trace at a temporary file for the test's life; Lines() gives what was traced.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    std::vector<std::string> Lines();
    std::string Text();

private:
    std::FILE* file;
    std::FILE* previous;
};

// Points the trace at /dev/null for the scope's life: for replies too big to look at.
class TraceDiscard {
public:
    TraceDiscard();
    ~TraceDiscard();

private:
    std::FILE* file;
    std::FILE* previous;
};

}  // namespace test
}  // namespace routerapi
}  // namespace mk
