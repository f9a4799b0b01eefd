// Words and sentences of the router's API over a byte stream, with buffered reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api_error.h"
#include "byte_stream.h"
#include "sentence.h"
#include "trace.h"

namespace mk {
namespace routerapi {

const int32_t kWordTooLong = 0x10000000;  // no length prefix exists from here on
const size_t kReadBufferSize = 16 * 1024;
// One reply past this many bytes closes the connection: a 100,000-entry listing is about 20 MiB,
// and a 32-bit host must still hold the Block.
const uint64_t kReplyByteLimit = 256ull * 1024 * 1024;
const size_t kWordPiece = 1024;  // a zero byte drops the rest of its piece of a word read
// What a kept word and a kept sentence cost in memory beyond their bytes, counted against the
// reply bound so that a flood of tiny ones ends it long before a 32-bit host runs out: a word's
// end offset and terminator, a Sentence in a Block, each in storage that doubles as it grows.
const uint64_t kWordCost = 3 * (sizeof(uint32_t) + 1);
const uint64_t kSentenceCost = 3 * sizeof(Sentence) + 32;

// The first failure is kept: once closed, every read answers at once with empty words.
class ApiWire {
public:
    explicit ApiWire(ByteStream& stream);

    // Words and prefixes are gathered and go out in one send when the empty word ends the
    // sentence. A word too long to frame drops its whole sentence, up to that empty word.
    // A read never waits on a request still gathered: words written without their closing
    // empty word go out as they stand (no empty word added) before the read's first receive,
    // so `/login` then a read sends 06 2f 6c 6f 67 69 6e; a dropped sentence is discarded
    // there instead, and that read answers as if the peer had closed, without closing.
    void WriteLength(int32_t length);
    void WriteWord(const std::string& word);
    // False when nothing was sent, so that no reply will come: a sentence without words, with an
    // empty word, with a word too long to frame, or the stream failed or closed.
    bool WriteSentence(const Sentence& sentence);

    // On a closed wire the reads below trace nothing and answer 0, an empty word, an empty
    // Sentence; the read that finds the close traces "Connection closed" once.
    int32_t ReadLength();
    void ReadWord(std::string& word);
    // Reply words count only as the first word: `!done`, `!trap`, `!fatal`. A sentence the
    // close cut short comes out empty.
    void ReadSentence(Sentence& sentence);
    // True when the reply ended with its closing sentence (!done); false when the
    // connection closed first or the reply overran kReplyByteLimit. Empty sentences are not kept.
    bool ReadBlock(Block& block);

    bool IsClosed() const { return closed; }
    const ApiError& Error() const { return error; }
    void Close() { NoteClosed(ApiError::kClosedHere); }  // after this every read and write fails at once
    // A verdict over the wire's own reason (a refused login), traced by nobody; the wire closes.
    void Fail(ApiError::Kind kind);
    uint64_t ReceiveCalls() const { return receiveCalls; }
    uint64_t ReceivedBytes() const { return receivedBytes; }
    void SetReplyByteLimit(uint64_t limit) { replyByteLimit = limit; }  // tests: a small bound

private:
    void ReadOneSentence(Sentence& sentence);
    bool FillBuffer();
    int ReadByte();  // -1 once closed
    bool TakeShortWord(const char*& bytes, size_t& length);  // false: take the long way, nothing consumed
    bool ReadWordInto(WordList& words, std::string& word);  // false at the empty word
    bool SendAll(const char* data, size_t length);
    void WriteWordBytes(const char* word, size_t length);
    bool EndSentence();  // sends what was gathered, or drops a sentence with a word too long
    void NoteClosed(ApiError::Kind kind);  // the first failure is kept and traced

    TraceBuffer trace;  // first in, last out: it flushes what the others traced
    ByteStream& stream;
    std::vector<char> buffer;
    size_t bufferStart = 0;
    size_t bufferEnd = 0;
    bool closed = false;
    ApiError error;
    uint64_t receiveCalls = 0;
    uint64_t receivedBytes = 0;
    uint64_t replyBytes = 0;  // bytes consumed by the reply being read
    uint64_t replyByteLimit = kReplyByteLimit;
    std::string pending;  // a sentence being assembled for one send
    bool dropping = false;  // a word too long to frame: the rest of its sentence goes nowhere
};

}  // namespace routerapi
}  // namespace mk
