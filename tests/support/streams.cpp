/*
 * Gives wire tests streams whose behaviour they control. ScriptedStream serves a string from
 * memory, moving position forward, and logs what was sent and asked for; WatchedStream checks for
 * held-back trace text before passing each call on to it. SocketPairStream moves bytes through
 * real sockets, with the test acting as the peer.
 */
#include "streams.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>

#include "routerapi/trace.h"

namespace mk {
namespace routerapi {
namespace test {

Words WordsOf(SentenceView sentence) {
    Words words;
    for (size_t i = 0; i < sentence.size(); ++i) words.push_back(sentence[i]);
    return words;
}

std::vector<Words> WordsOf(const Block& block) {
    std::vector<Words> sentences;
    for (SentenceView sentence : block) sentences.push_back(WordsOf(sentence));
    return sentences;
}

IoResult ScriptedStream::Send(const void* data, size_t length) {
    // A refused send leaves no mark in sent or sendSizes.
    if (failSends) return {0, failure};
    sent.append(static_cast<const char*>(data), length);
    sendSizes.push_back(static_cast<int>(length));
    return {length, IoStatus::kDone};
}

IoResult ScriptedStream::Receive(void* data, size_t capacity) {
    const int asked = static_cast<int>(std::min<size_t>(capacity, INT_MAX));
    receiveCapacities.push_back(asked);
    // With 10 bytes of input and closeAt 4, four bytes are handed out and the next call reports
    // the end.
    size_t end = std::min(input.size(), closeAt);
    if (position >= end) return {0, failOnEnd ? failure : IoStatus::kClosed};
    // The chosen size is held between 1 and the capacity, so a chunk function cannot produce an
    // empty read that looks like a close. If it picks 7 with 3 bytes left, count becomes 3.
    int wanted = chunk ? std::max(1, std::min(asked, chunk(asked))) : asked;
    size_t count = std::min(static_cast<size_t>(wanted), end - position);
    std::memcpy(data, input.data() + position, count);
    position += count;
    return {count, IoStatus::kDone};
}

std::function<int(int)> OneByteAtATime() {
    return [](int) { return 1; };
}

std::function<int(int)> RandomSplits(uint32_t seed) {
    // Copies of a std::function share this engine through the pointer, so they continue one
    // sequence, and the same seed repeats it. Sizes run from 1 to 40 or the capacity if smaller,
    // which must be at least 1.
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine](int capacity) { return std::uniform_int_distribution<int>(1, std::min(capacity, 40))(*engine); };
}

SocketPairStream::SocketPairStream() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) throw std::runtime_error("socketpair");
    own = ends[0];
    peer = ends[1];
}

SocketPairStream::~SocketPairStream() {
    close(own);
    if (peer >= 0) close(peer);
}

namespace {

IoResult Moved(ssize_t result, bool receiving) {
    if (result < 0) return {0, IoStatus::kFailed};
    // Zero bytes mean a closed peer only when receiving; a send of nothing is simply done.
    return {static_cast<size_t>(result), receiving && result == 0 ? IoStatus::kClosed : IoStatus::kDone};
}

}  // namespace

IoResult SocketPairStream::Send(const void* data, size_t length) {
    return Moved(send(own, data, length, MSG_NOSIGNAL), false);
}

IoResult SocketPairStream::Receive(void* data, size_t capacity) { return Moved(recv(own, data, capacity, 0), true); }

void SocketPairStream::PeerWrite(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = send(peer, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("peer send");
        done += static_cast<size_t>(n);
    }
}

// MSG_DONTWAIT makes recv fail once nothing is queued, which ends the loop just as a closed stream
// does.
std::string SocketPairStream::PeerReadAvailable() {
    std::string bytes;
    char chunk[4096];
    ssize_t n;
    while ((n = recv(peer, chunk, sizeof chunk, MSG_DONTWAIT)) > 0) bytes.append(chunk, static_cast<size_t>(n));
    return bytes;
}

IoResult WatchedStream::Send(const void* data, size_t length) {
    ++calls;
    if (TraceHeldBack(watched)) ++heldBack;
    return ScriptedStream::Send(data, length);
}

IoResult WatchedStream::Receive(void* data, size_t capacity) {
    ++calls;
    if (TraceHeldBack(watched)) ++heldBack;
    return ScriptedStream::Receive(data, capacity);
}

void SocketPairStream::ClosePeer() {
    close(peer);
    // Keeps the destructor from closing the number again, as it may by then belong to another
    // descriptor.
    peer = -1;
}

}  // namespace test
}  // namespace routerapi
}  // namespace mk
