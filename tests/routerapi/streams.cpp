/*
 * Gives router tests both ends of a connection and a hold on the trace. Words are turned into wire
 * bytes by putting a length prefix before each and a zero byte after the sentence, and parsed
 * sentences are turned back into plain word lists for comparison. One kind of stream plays fixed
 * input and records what is sent, another runs over a real socket pair, and a third also counts
 * calls made while trace output is still unwritten. The trace objects redirect the sink for their
 * lifetime and then put the previous one back, so nested ones must end in reverse order.
 */
#include "streams.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>

#include "routerapi/trace.h"

namespace mk {
namespace routerapi {
namespace test {

// The top bits of the first byte tell the form, and the rest of the length follows high byte
// first: 300 is 0x12C, which gives 81 2C.
std::string Prefix(uint32_t length) {
    std::string bytes;
    if (length < 0x80) {
        bytes += static_cast<char>(length);
    } else if (length < 0x4000) {
        bytes += static_cast<char>((length >> 8) | 0x80);
        bytes += static_cast<char>(length & 0xFF);
    } else if (length < 0x200000) {
        bytes += static_cast<char>((length >> 16) | 0xC0);
        bytes += static_cast<char>((length >> 8) & 0xFF);
        bytes += static_cast<char>(length & 0xFF);
    } else {
        bytes += static_cast<char>((length >> 24) | 0xE0);
        bytes += static_cast<char>((length >> 16) & 0xFF);
        bytes += static_cast<char>((length >> 8) & 0xFF);
        bytes += static_cast<char>(length & 0xFF);
    }
    return bytes;
}

std::string Frame(const std::vector<std::string>& words) {
    std::string bytes;
    for (const std::string& word : words) bytes += Prefix(static_cast<uint32_t>(word.size())) + word;
    // The closing zero is the prefix of an empty word, so an empty string among the words would
    // end the sentence early.
    bytes += '\0';
    return bytes;
}

Words WordsOf(const Sentence& sentence) {
    Words words;
    for (size_t i = 0; i < sentence.szSentence.size(); ++i) words.push_back(sentence.szSentence[i]);
    return words;
}

std::vector<Words> WordsOf(const Block& block) {
    std::vector<Words> sentences;
    for (const Sentence& sentence : block.sentences) sentences.push_back(WordsOf(sentence));
    return sentences;
}

std::string Listing(const std::vector<Words>& sentences) {
    std::string bytes;
    for (const Words& words : sentences) bytes += Frame(words);
    return bytes;
}

int ScriptedStream::Send(const void* data, int length) {
    // A failed send leaves no record; sent and sendSizes hold what was accepted.
    if (failSends) return failureAnswer;
    sent.append(static_cast<const char*>(data), static_cast<size_t>(length));
    sendSizes.push_back(length);
    return length;
}

int ScriptedStream::Receive(void* data, int capacity) {
    receiveCapacities.push_back(capacity);
    // closeAt can end the stream before the input does, even in the middle of a word.
    size_t end = std::min(input.size(), closeAt);
    if (position >= end) return failOnEnd ? failureAnswer : 0;
    // At least 1 is asked for, since an answer of 0 would read as a closed stream. With a capacity
    // of 4096, a chunk of 40 and 12 bytes left, 12 are given.
    int wanted = chunk ? std::max(1, std::min(capacity, chunk(capacity))) : capacity;
    size_t count = std::min(static_cast<size_t>(wanted), end - position);
    std::memcpy(data, input.data() + position, count);
    position += count;
    return static_cast<int>(count);
}

std::function<int(int)> OneByteAtATime() {
    return [](int) { return 1; };
}

std::function<int(int)> RandomSplits(uint32_t seed) {
    // Copies of the returned function share this engine, so they continue one sequence instead of
    // repeating it.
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

int SocketPairStream::Send(const void* data, int length) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error answer; otherwise SIGPIPE would
    // end the test process.
    return static_cast<int>(send(own, data, static_cast<size_t>(length), MSG_NOSIGNAL));
}

int SocketPairStream::Receive(void* data, int capacity) {
    return static_cast<int>(recv(own, data, static_cast<size_t>(capacity), 0));
}

void SocketPairStream::PeerWrite(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // This send can block once the socket's buffer is full, so a large text needs someone
        // reading the other end meanwhile.
        ssize_t n = send(peer, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("peer send");
        done += static_cast<size_t>(n);
    }
}

std::string SocketPairStream::PeerReadAvailable() {
    std::string bytes;
    char chunk[4096];
    ssize_t n;
    while ((n = recv(peer, chunk, sizeof chunk, MSG_DONTWAIT)) > 0) bytes.append(chunk, static_cast<size_t>(n));
    return bytes;
}

bool TraceHeldBack() {
    if (ActiveTrace()) return true;
    std::FILE* sink = TraceSink();
    struct stat status;
    if (fstat(fileno(sink), &status) != 0) return true;
    // ftell counts bytes still in the stdio buffer while the file's size does not: with 100
    // written and 60 flushed, 100 differs from 60 and the trace is held back. This needs a sink
    // that is a regular file written at its end.
    return std::ftell(sink) != status.st_size;
}

int WatchedStream::Send(const void* data, int length) {
    ++calls;
    if (TraceHeldBack()) ++heldBack;
    return ScriptedStream::Send(data, length);
}

int WatchedStream::Receive(void* data, int capacity) {
    ++calls;
    if (TraceHeldBack()) ++heldBack;
    return ScriptedStream::Receive(data, capacity);
}

void SocketPairStream::ClosePeer() {
    close(peer);
    // Marks the end as closed, so the destructor does not close a number that may by then belong
    // to another file.
    peer = -1;
}

TraceCapture::TraceCapture() : file(std::tmpfile()) { previous = SetTraceSink(file); }

TraceCapture::~TraceCapture() {
    // The sink is switched back before the file is closed, so the trace does not point at a closed
    // stream.
    SetTraceSink(previous == stdout ? nullptr : previous);
    std::fclose(file);
}

std::string TraceCapture::Text() {
    TraceFlush();  // what the wire gathered since its last send or receive
    std::fflush(file);
    long size = std::ftell(file);
    std::string text(static_cast<size_t>(size), '\0');
    std::rewind(file);
    size_t got = std::fread(&text[0], 1, text.size(), file);
    text.resize(got);
    // Going back to the end lets later trace lines be appended, and C requires such a move between
    // reading and writing one stream. A later call returns the text from the start again.
    std::fseek(file, 0, SEEK_END);
    return text;
}

std::vector<std::string> TraceCapture::Lines() {
    std::vector<std::string> lines;
    std::string text = Text();
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    // A last line without its newline is marked, so a comparison notices: "a\nb" gives "a" and
    // "b<no line end>".
    if (start < text.size()) lines.push_back(text.substr(start) + "<no line end>");
    return lines;
}

TraceDiscard::TraceDiscard() : file(std::fopen("/dev/null", "w")) { previous = SetTraceSink(file); }

TraceDiscard::~TraceDiscard() {
    SetTraceSink(previous == stdout ? nullptr : previous);
    std::fclose(file);
}

}  // namespace test
}  // namespace routerapi
}  // namespace mk
