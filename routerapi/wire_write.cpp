// The writing half of the wire: length prefixes, words, whole sentences in one send.
#include "wire.h"

namespace mk {
namespace routerapi {

// Only the first write of a request looks at the sink; `sinkLooked` then tells StartReply not to
// look again.
void ApiWire::BeginRequest() {
    if (!pending.empty() || dropping) return;  // a request under way
    trace.Watch();
    sinkLooked = true;
}

void ApiWire::WriteLength(int32_t length) {
    BeginRequest();
    FrameLength(length, length);
}

void ApiWire::WriteWord(const std::string& word) {
    BeginRequest();
    FrameWord(word.c_str(), word.size());
}

// `length` goes on the wire and `traced` into the trace; they differ for a hidden word. A length
// out of range appends nothing and sets `dropping`, which holds until EndSentence.
void ApiWire::FrameLength(int32_t length, int32_t traced) {
    trace.LengthWriting(traced);
    char prefix[4];
    size_t size;
    uint32_t value = static_cast<uint32_t>(length);
    if (length < 0 || length >= kWordTooLong) {
        trace.LengthTooLong(traced);
        dropping = true;
        return;
    }
    if (value < 0x80) {
        prefix[0] = static_cast<char>(value);
        size = 1;
    } else if (value < 0x4000) {
        // The high bits of the first byte tell how many bytes follow, and the rest is the length,
        // high byte first: 300 is 0x12C and goes out as 0x81 0x2C.
        prefix[0] = static_cast<char>(0x80 | (value >> 8));
        prefix[1] = static_cast<char>(value);
        size = 2;
    } else if (value < 0x200000) {
        prefix[0] = static_cast<char>(0xC0 | (value >> 16));
        prefix[1] = static_cast<char>(value >> 8);
        prefix[2] = static_cast<char>(value);
        size = 3;
    } else {
        prefix[0] = static_cast<char>(0xE0 | (value >> 24));
        prefix[1] = static_cast<char>(value >> 16);
        prefix[2] = static_cast<char>(value >> 8);
        prefix[3] = static_cast<char>(value);
        size = 4;
    }
    if (!dropping) pending.append(prefix, size);
}

// An empty word is the end of the sentence: its zero length byte is framed, then everything
// pending is sent.
void ApiWire::FrameWord(const char* word, size_t length) {
    trace.WordWriting(word, length);
    // Clamped first, as a larger size could turn negative or small in the cast.
    const int32_t framed = length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
    FrameLength(framed, IsHiddenWord(word, length) ? static_cast<int32_t>(kHiddenShown) : framed);
    if (length == 0) {
        EndSentence();
    } else if (!dropping) {
        pending.append(word, length);
    }
}

// The refusals come before anything is framed, so they leave `pending` as it was.
bool ApiWire::WriteSentence(const Sentence& sentence) {
    if (sentence.szSentence.empty() || closed) return false;
    for (size_t i = 0; i < sentence.szSentence.size(); ++i) {
        if (sentence.szSentence.length(i) == 0) return false;  // it would end the sentence early on the wire
    }
    BeginRequest();
    trace.SentenceWriting(sentence);
    const WordList& words = sentence.szSentence;
    for (size_t i = 0; i < words.size() && !dropping; ++i) FrameWord(words.data(i), words.length(i));
    // A word was too long: nothing of the sentence is sent, and EndSentence clears the drop for
    // the next request.
    if (dropping) return EndSentence();
    trace.WordWriting("", 0);
    // The closing zero is framed directly, since FrameWord would send the sentence itself and lose
    // the result.
    FrameLength(0, 0);
    return EndSentence();
}

// Whether the bytes were sent, failed or were dropped, `pending` ends empty and `dropping` false,
// so the next write begins a new request.
bool ApiWire::EndSentence() {
    if (dropping) {
        dropping = false;
        pending.clear();
        return false;
    }
    RestartSilenceClock();
    bool sent = SendAll(pending.data(), pending.size());
    pending.clear();
    return sent;
}

bool ApiWire::SendAll(const char* data, size_t length) {
    if (closed) return false;
    trace.Flush();
    HoldSilenceClock();
    while (length > 0) {
        // A send may take only part of the bytes, and the loop goes on with the rest. One that
        // takes none counts as a failure, or the loop might never end.
        IoResult sent = stream.Send(data, length);
        if (sent.status != IoStatus::kDone || sent.bytes == 0) {
            NoteClosed(ApiError::OfSend(sent.status));
            return false;
        }
        data += sent.bytes;
        length -= sent.bytes;
    }
    return true;
}

}  // namespace routerapi
}  // namespace mk
