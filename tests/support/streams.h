// Byte streams for wire tests: a scripted in-memory peer, a socketpair end; the peer's words
// framed by the tests' own framing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "routerapi/byte_stream.h"
#include "routerapi/sentence.h"
#include "framing.h"
#include "trace_capture.h"

namespace mk {
namespace routerapi {
namespace test {

using mk::test::Frame;
using mk::test::Frames;
using mk::test::Prefix;
using mk::test::Words;
Words WordsOf(SentenceView sentence);
std::vector<Words> WordsOf(const Block& block);

// Hands out `input` in chunks chosen by `chunk` (the requested capacity when unset), then reports
// the peer closed or a failure at `input.size()` or at `closeAt`, whichever comes first.
struct ScriptedStream : ByteStream {
    explicit ScriptedStream(std::string input = std::string()) : input(std::move(input)) {}
    IoResult Send(const void* data, size_t length) override;
    IoResult Receive(void* data, size_t capacity) override;

    std::string input;
    size_t position = 0;
    size_t closeAt = SIZE_MAX;
    bool failOnEnd = false;  // `failure` rather than kClosed at the end
    bool failSends = false;
    IoStatus failure = IoStatus::kFailed;  // what failOnEnd and failSends answer (kTimedOut: a time-out)
    std::function<int(int capacity)> chunk;
    std::string sent;
    std::vector<int> sendSizes;
    std::vector<int> receiveCapacities;
};

// Counts the sends and receives that found trace text held back (in watched, the trace of the
// wire over this stream, or in the sink).
struct WatchedStream : ScriptedStream {
    using ScriptedStream::ScriptedStream;
    IoResult Send(const void* data, size_t length) override;
    IoResult Receive(void* data, size_t capacity) override;
    const TraceBuffer* watched = nullptr;
    int calls = 0;
    int heldBack = 0;
};

std::function<int(int)> OneByteAtATime();
std::function<int(int)> RandomSplits(uint32_t seed);

// One end of a socketpair; the other end is `peer` for the test to write and read raw bytes.
struct SocketPairStream : ByteStream {
    SocketPairStream();
    ~SocketPairStream() override;
    IoResult Send(const void* data, size_t length) override;
    IoResult Receive(void* data, size_t capacity) override;
    void PeerWrite(const std::string& bytes);
    std::string PeerReadAvailable();  // what has arrived at the peer so far, without waiting
    void ClosePeer();

    int own = -1;
    int peer = -1;
};

}  // namespace test
}  // namespace routerapi
}  // namespace mk
