// Words and sentences of the router's API over a byte stream: buffered reads through the decoder
// (wire_read.cpp), gathered writes (wire_write.cpp), the connection's trace watching both; the
// close and the silence clock in wire.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api_error.h"
#include "byte_stream.h"
#include "decoder.h"
#include "sentence.h"
#include "wire_trace.h"

namespace mk {
namespace routerapi {

const int32_t kWordTooLong = 0x10000000;  // no length prefix exists from here on
const size_t kReadBufferSize = 64 * 1024;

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

    // On a closed wire the reads below trace nothing and answer an empty Sentence or Block; the
    // read that finds the close traces "Connection closed" once.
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
    void Fail(ApiError::Kind kind, const std::string& detail = std::string());
    uint64_t ReceiveCalls() const { return receiveCalls; }
    uint64_t ReceivedBytes() const { return receivedBytes; }
    void SetReplyByteLimit(uint64_t limit) { decoder.SetReplyByteLimit(limit); }  // tests: a small bound
    WireTrace& Trace() { return trace; }  // flushed before each send and receive

private:
    // One sentence into store from word start on, a trap and what follows it read as one.
    void ReadOneSentence(WordList& store, size_t start, int32_t& returnType, bool& hadTrap, std::string& trapMessage);
    // The trace's sink looked at once an exchange, as its request begins; its reply is read under
    // the same look, and a reply with no request since the last one looks for itself.
    void BeginRequest();
    void StartReply();  // of a reply: the bound and the silence clock restarted
    void RestartSilenceClock();  // the trace's output time until now counts for nothing
    void HoldSilenceClock();  // the trace's output time since the clock was last told is not silence
    void DecodeSentence(WordList& store);
    bool FillBuffer();
    bool SendAll(const char* data, size_t length);
    // The trace's length lines give traced instead (a secret's word: what is shown of it).
    void FrameLength(int32_t length, int32_t traced);
    void FrameWord(const char* word, size_t length);
    bool EndSentence();  // sends what was gathered, or drops a sentence with a word too long
    void NoteClosed(ApiError::Kind kind);  // the first failure is kept and traced

    WireTrace trace;  // first in, last out: it flushes what the others traced
    ByteStream& stream;
    SentenceDecoder decoder;
    std::vector<char> buffer;
    size_t bufferStart = 0;
    size_t bufferEnd = 0;
    bool closed = false;
    bool silenceClockDue = false;  // a whole sentence came since the last receive
    bool sinkLooked = false;  // the trace's sink was looked at as a request began, for its reply too
    ApiError error;
    uint64_t receiveCalls = 0;
    uint64_t receivedBytes = 0;
    std::string pending;  // a sentence being assembled for one send
    bool dropping = false;  // a word too long to frame: the rest of its sentence goes nowhere
};

}  // namespace routerapi
}  // namespace mk
