// Words and sentences of the router's API over a byte stream, with buffered reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "sentence.h"

namespace mk {
namespace routerapi {

const int32_t kWordTooLong = 0x10000000;  // no length prefix exists from here on
const size_t kReadBufferSize = 16 * 1024;
const uint64_t kReplyByteLimit = 1024ull * 1024 * 1024;  // one reply past this closes the connection

// The first failure is kept: once closed, every read answers at once with empty words.
class ApiWire {
public:
    explicit ApiWire(ByteStream& stream);

    void WriteLength(int32_t length);
    void WriteWord(const std::string& word);
    // False when nothing was sent: a word too long to frame, or the stream failed or closed.
    bool WriteSentence(const Sentence& sentence);

    int32_t ReadLength();
    void ReadWord(std::string& word);
    void ReadSentence(Sentence& sentence);
    // True when the reply ended with its closing sentence (!done); false when the
    // connection closed first or the reply overran kReplyByteLimit.
    bool ReadBlock(Block& block);

    bool IsClosed() const { return closed; }
    void Close() { closed = true; }  // after this every read and write fails at once
    uint64_t ReceiveCalls() const { return receiveCalls; }

private:
    bool FillBuffer();
    int ReadByte();  // -1 once closed
    bool SendAll(const char* data, size_t length);

    ByteStream& stream;
    std::vector<char> buffer;
    size_t bufferStart = 0;
    size_t bufferEnd = 0;
    bool closed = false;
    uint64_t receiveCalls = 0;
    uint64_t replyBytes = 0;  // bytes consumed by the reply being read
    std::string pending;  // a sentence being assembled for one send
    bool assembling = false;
};

}  // namespace routerapi
}  // namespace mk
