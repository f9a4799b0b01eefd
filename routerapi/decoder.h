// Bytes in, sentences out: the API's length-prefixed words decoded without any I/O.
#pragma once

#include <cstdint>

#include "sentence.h"

namespace mk {
namespace routerapi {

// One reply past this many bytes ends it: a 100,000-entry listing is about 20 MiB, and a 32-bit
// host must still hold the Block.
const uint64_t kReplyByteLimit = 256ull * 1024 * 1024;
const size_t kWordPiece = 1024;  // a zero byte drops the rest of its piece of a word read
// What a kept word costs in memory beyond its bytes, counted against the reply bound so that a
// flood of tiny words ends it long before a 32-bit host runs out: its 0 byte, its 2-byte end and
// a byte toward its group's 4-byte start (a long word's group adds the 4-byte ends it takes).
const uint64_t kWordCost = 1 + sizeof(uint16_t) + 1;
const uint64_t kSentenceCost = sizeof(Block::Span);  // what a kept sentence costs in a Block

// What decoding meets, in order, for whoever watches it (the trace).
class DecodeObserver {
public:
    virtual ~DecodeObserver() {}
    virtual void WordAwaited() = 0;  // a length prefix is wanted and none of it is here
    // The first byte of a prefix read the long way; awaited: WordAwaited came for it.
    virtual void PrefixBegun(unsigned first, bool awaited) = 0;
    virtual void LengthRead(uint32_t length) = 0;
    virtual void WordRead(const char* word, size_t length) = 0;  // a word read the long way, as kept
    // A one-byte prefix and all its word at once, the three events above in one.
    virtual void ShortWordRead(const char* word, size_t length, bool awaited) = 0;
    virtual void ReplyWordRead(int32_t returnType) = 0;  // the first word was !done, !trap or !fatal
};

// Decodes one sentence at a time into a word store, from bytes fed as they come. The reply
// bound is sticky: once passed, every Decode answers kTooLong.
class SentenceDecoder {
public:
    enum Status { kNeedBytes, kSentenceEnded, kTooLong };

    explicit SentenceDecoder(DecodeObserver& observer) : observer(observer) {}
    void SetReplyByteLimit(uint64_t limit) { replyByteLimit = limit; }
    void SetWatched(bool on) { watched = on; }  // off: the observer hears nothing
    void StartReply() { replyBytes = 0; }  // the bound counts from here
    // The next sentence's words go on at the end of store (a word the last one left open is the
    // store's to drop).
    void StartSentence(WordList& store);
    // Consumes bytes from at up to end: stops where the sentence ends, where the bytes do, or
    // at the bound.
    Status Decode(const char*& at, const char* end);

    int32_t ReturnType() const { return returnType; }
    size_t WordsRead() const { return words; }
    bool TooLong() const { return tooLong; }
    uint64_t ReplyBytes() const { return replyBytes; }

private:
    enum Stage { kPrefix, kPrefixRest, kBody };
    Status LengthKnown();
    Status SentenceEnded();
    void WordKept() {
        if (++words == 1) FirstWordKept();
        replyBytes += kWordCost;
    }
    void FirstWordKept();  // tells a reply word

    DecodeObserver& observer;
    bool watched = true;
    WordList* store = nullptr;
    Stage stage = kPrefix;
    bool awaited = false;  // WordAwaited told for the prefix to come
    int extra = 0;  // prefix bytes still to come
    uint32_t length = 0;
    size_t got = 0;  // of the word's bytes
    bool zeroInPiece = false;
    size_t words = 0;
    int32_t returnType = kNone;
    bool tooLong = false;
    uint64_t replyBytes = 0;  // what the reply read so far costs
    size_t wholeEndBytes = 0;  // of the store, counted so far
    uint64_t replyByteLimit = kReplyByteLimit;
};

}  // namespace routerapi
}  // namespace mk
