// The reading half of the wire: buffered bytes, length prefixes, words, sentences, replies.
#include <algorithm>
#include <cstring>

#include "trace.h"
#include "wire.h"

namespace mk {
namespace routerapi {

namespace {

const char* MessageOf(const Sentence& sentence) {
    for (size_t i = 1; i < sentence.szSentence.size(); ++i) {
        const char* word = sentence.szSentence.data(i);
        if (std::strncmp(word, "=message=", 9) == 0) return word + 9;
    }
    // `!fatal` carries its reason as a bare word: `!fatal session terminated on request`
    if (sentence.returnType == kFatal && sentence.szSentence.size() > 1) return sentence.szSentence.data(1);
    return "";
}

}  // namespace

void ApiWire::NoteClosed(CloseReason reason) {
    if (closed) return;
    if (reason == CloseReason::kTimedOut) Trace("Timed out waiting for the router\n");
    if (reason != CloseReason::kClosedHere) Trace("Connection closed\n");
    closed = true;
    closeReason = reason;
}

bool ApiWire::FillBuffer() {
    if (closed) return false;
    if (!pending.empty() && !EndSentence()) return false;
    ++receiveCalls;
    int got = stream.Receive(buffer.data(), static_cast<int>(buffer.size()));
    if (got <= 0) {
        if (got == 0) {
            NoteClosed(CloseReason::kPeerClosed);
        } else {
            NoteClosed(got == kStreamTimedOut ? CloseReason::kTimedOut : CloseReason::kReceiveFailed);
        }
        return false;
    }
    receivedBytes += static_cast<uint64_t>(got);
    bufferStart = 0;
    bufferEnd = static_cast<size_t>(got);
    return true;
}

int ApiWire::ReadByte() {
    if (bufferStart == bufferEnd && !FillBuffer()) return -1;
    ++replyBytes;
    return static_cast<unsigned char>(buffer[bufferStart++]);
}

int32_t ApiWire::ReadLength() {
    if (closed) return 0;
    Trace("Start ReadLength()\n");
    int first = ReadByte();
    if (first < 0) return 0;
    Trace("byte1 = %#x\n", static_cast<int>(static_cast<signed char>(first)));
    int extra;
    uint32_t length;
    if ((first & 0xE0) == 0xE0) {
        Trace("4-byte encoded length\n");
        extra = 3;
        length = first & 0x1F;
    } else if ((first & 0xC0) == 0xC0) {
        Trace("3-byte encoded length\n");
        extra = 2;
        length = first & 0x3F;
    } else if (first & 0x80) {
        Trace("2-byte encoded length\n");
        extra = 1;
        length = first & 0x7F;
    } else {
        Trace("1-byte encoded length\n");
        extra = 0;
        length = static_cast<uint32_t>(first);
    }
    for (int i = 0; i < extra; ++i) {
        int next = ReadByte();
        if (next < 0) return 0;
        length = (length << 8) | static_cast<uint32_t>(next);
    }
    return static_cast<int32_t>(length);
}

void ApiWire::ReadWord(std::string& word) {
    word.clear();
    int32_t length = ReadLength();
    if (closed) return;
    Trace("ReadWord messageLength=%x\n", length);
    if (length == 0) return;
    size_t wanted = static_cast<size_t>(length);
    if (replyBytes + wanted > replyByteLimit) {
        Trace("Reply too long\n");
        NoteClosed(CloseReason::kReplyTooLong);
        return;
    }
    size_t got = 0;
    bool zeroInPiece = false;
    while (got < wanted) {
        if (bufferStart == bufferEnd && !FillBuffer()) {
            word.clear();
            return;
        }
        size_t take = std::min({bufferEnd - bufferStart, wanted - got, kWordPiece - got % kWordPiece});
        const char* bytes = buffer.data() + bufferStart;
        if (!zeroInPiece) {
            const void* zero = std::memchr(bytes, 0, take);
            word.append(bytes, zero ? static_cast<const char*>(zero) - bytes : take);
            zeroInPiece = zero != nullptr;
        }
        bufferStart += take;
        replyBytes += take;
        got += take;
        if (got % kWordPiece == 0) zeroInPiece = false;
    }
    Trace("Word = %s\n", ShownWord(word.c_str()));
}

void ApiWire::ReadSentence(Sentence& sentence) {
    replyBytes = 0;
    ReadOneSentence(sentence);
}

void ApiWire::ReadOneSentence(Sentence& sentence) {
    sentence.szSentence.clear();
    sentence.returnType = kNone;
    sentence.hadTrap = false;
    sentence.trapMessage.clear();
    if (closed) return;
    int reads = 0;
    std::string word;
    for (;;) {
        Trace("ReadSentence\n");
        ++reads;
        sentence.szSentence.clear();
        sentence.returnType = kNone;
        for (ReadWord(word); !word.empty(); ReadWord(word)) {
            if (sentence.szSentence.empty()) {
                if (word == "!done") {
                    Trace("return Sentence contains !done\n");
                    sentence.returnType = kDone;
                } else if (word == "!trap") {
                    Trace("return Sentence contains !trap\n");
                    sentence.returnType = kTrap;
                } else if (word == "!fatal") {
                    Trace("return Sentence contains !fatal\n");
                    sentence.returnType = kFatal;
                }
            }
            sentence.szSentence.push_back(word);
            replyBytes += kWordCost;
        }
        if (!sentence.szSentence.empty()) replyBytes += kSentenceCost;
        // Endless empty sentences or traps count against the bound as much as long words do.
        if (!closed && replyBytes > replyByteLimit) {
            Trace("Reply too long\n");
            NoteClosed(CloseReason::kReplyTooLong);
        }
        if (closed) {
            sentence.szSentence.clear();
            sentence.returnType = kNone;
            break;
        }
        if (sentence.returnType != kTrap && sentence.returnType != kFatal) break;
        if (!sentence.hadTrap) {
            sentence.hadTrap = true;
            sentence.trapMessage = MessageOf(sentence);
        }
    }
    for (int pass = 0; pass < reads; ++pass) {
        for (size_t i = 0; i < sentence.szSentence.size(); ++i) {
            Trace("stReturnSentence.szSentence[%d] = %s\n", static_cast<int>(i), ShownWord(sentence.szSentence.data(i)));
        }
    }
}

bool ApiWire::ReadBlock(Block& block) {
    block.sentences.clear();
    block.hadTrap = false;
    block.trapMessage.clear();
    if (closed) return false;
    Trace("ReadBlock\n");
    replyBytes = 0;
    Sentence working;
    for (;;) {
        ReadOneSentence(working);
        if (working.hadTrap && !block.hadTrap) {
            block.hadTrap = true;
            block.trapMessage = working.trapMessage;
        }
        if (closed) return false;
        Trace("ReadSentence succeeded.\n");
        if (working.szSentence.empty()) continue;
        AddSentenceToBlock(block, working);
        if (working.returnType != kNone) {
            Trace("ReadBlock completed successfully\n");
            return true;
        }
    }
}

}  // namespace routerapi
}  // namespace mk
