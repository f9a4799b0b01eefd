// Arbitrary bytes as the router's side of a connection, read with ReadSentence, ReadBlock or a
// whole login. Input: one mode byte, one split byte, then the router's bytes.
//   mode & 3: 0 sentences, 1 blocks, 2 login then blocks, 3 requests and blocks in turn
//   split: 0 whole reads; otherwise each Receive hands out 1..split bytes
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "routerapi/api_connection.h"
#include "routerapi/trace.h"
#include "routerapi/wire.h"

namespace {

using namespace mk::routerapi;

class MemoryStream : public ByteStream {
public:
    MemoryStream(const uint8_t* data, size_t size, unsigned split) : data(data), size(size), split(split) {}

    IoResult Send(const void*, size_t length) override { return {length, IoStatus::kDone}; }

    IoResult Receive(void* target, size_t capacity) override {
        if (position == size) return {0, IoStatus::kClosed};
        size_t take = size - position;
        if (take > capacity) take = capacity;
        if (split != 0) {
            state = state * 1103515245u + 12345u;
            size_t limit = 1 + (state >> 16) % split;
            if (take > limit) take = limit;
        }
        std::memcpy(target, data + position, take);
        position += take;
        return {take, IoStatus::kDone};
    }

private:
    const uint8_t* data;
    size_t size;
    unsigned split;
    size_t position = 0;
    uint32_t state = 1;
};

// The reads must end on their own: the stream ends, so every loop below reaches a closed wire.
const int kMostReplies = 100000;

void ReadAll(ApiWire& wire, int mode) {
    Sentence sentence;
    Sentence request;
    request.szSentence.push_back("/ip/hotspot/user/print");
    for (int i = 0; i < kMostReplies && !wire.IsClosed(); ++i) {
        if (mode == 0) {
            wire.ReadSentence(sentence);
            wire.Trace().PrintSentence(sentence);
            continue;
        }
        if (mode == 3) wire.WriteSentence(request);
        Block block;
        wire.ReadBlock(block);
        wire.Trace().PrintBlock(block);
        for (SentenceView entry : block) {
            if (entry.size() > 2 && entry[2].size() != entry.length(2)) std::abort();  // a copy keeps 0 bytes
            entry.Find("=name=");
        }
    }
    if (!wire.IsClosed()) std::abort();  // a stream that ended must read as closed
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::FILE* quiet = [] {
        // Not the null device, whose trace the wire would not make at all: this one is made and dropped.
        std::FILE* sink = std::fopen("/dev/zero", "w");
        SetTraceSink(sink);
        return sink;
    }();
    (void)quiet;
    if (size < 2) return 0;
    int mode = data[0] & 3;
    unsigned split = data[1];
    MemoryStream stream(data + 2, size - 2, split);
    ApiWire wire(stream);
    if (mode == 2) LoginOnWire(wire, "admin", "secret");
    ReadAll(wire, mode);
    return 0;
}
