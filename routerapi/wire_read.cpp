// The reading half of the wire: buffered bytes, length prefixes, words, sentences, replies.
#include <algorithm>
#include <cstdio>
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

// Trace lines as ReadLength and ReadWord print them, made once: for each one-byte length
// prefix, `Start ReadLength()` … `ReadWord messageLength=5`; for the first word indexes,
// `stReturnSentence.szSentence[3] = `.
struct TraceLines {
    static const size_t kIndexes = 64;
    std::string shortLength[0x80];
    std::string wordIndex[kIndexes];

    TraceLines() {
        char line[128];
        for (int b = 0; b < 0x80; ++b) {
            std::snprintf(line, sizeof line,
                          "Start ReadLength()\nbyte1 = %#x\n1-byte encoded length\nReadWord messageLength=%x\n", b, b);
            shortLength[b] = line;
        }
        for (size_t i = 0; i < kIndexes; ++i) {
            std::snprintf(line, sizeof line, "stReturnSentence.szSentence[%d] = ", static_cast<int>(i));
            wordIndex[i] = line;
        }
    }
};
const TraceLines traceLines;

// How often the closing sentence's lines are traced after traps before one line counts the rest.
const int kTracedPasses = 8;

}  // namespace

void ApiWire::NoteClosed(CloseReason reason) {
    if (closed) return;
    if (reason == CloseReason::kTimedOut) trace.Text("Timed out waiting for the router\n");
    if (reason != CloseReason::kClosedHere) trace.Text("Connection closed\n");
    closed = true;
    closeReason = reason;
}

bool ApiWire::FillBuffer() {
    if (closed) return false;
    if ((!pending.empty() || dropping) && !EndSentence()) return false;  // see WriteLength in wire.h
    trace.Flush();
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
    trace.Text("Start ReadLength()\n");
    int first = ReadByte();
    if (first < 0) return 0;
    trace.Text("byte1 = ");
    trace.AlternateHex(static_cast<uint32_t>(static_cast<int>(static_cast<signed char>(first))));
    int extra;
    uint32_t length;
    if ((first & 0xE0) == 0xE0) {
        trace.Text("\n4-byte encoded length\n");
        extra = 3;
        length = first & 0x1F;
    } else if ((first & 0xC0) == 0xC0) {
        trace.Text("\n3-byte encoded length\n");
        extra = 2;
        length = first & 0x3F;
    } else if (first & 0x80) {
        trace.Text("\n2-byte encoded length\n");
        extra = 1;
        length = first & 0x7F;
    } else {
        trace.Text("\n1-byte encoded length\n");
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
    const char* shortWord;
    size_t shortLength;
    if (TakeShortWord(shortWord, shortLength)) {
        word.assign(shortWord, shortLength);
        return;
    }
    int32_t length = ReadLength();
    if (closed) return;
    trace.Text("ReadWord messageLength=");
    trace.Hex(static_cast<uint32_t>(length));
    trace.Text("\n");
    if (length == 0) return;
    size_t wanted = static_cast<size_t>(length);
    if (replyBytes + wanted > replyByteLimit) {
        trace.Text("Reply too long\n");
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
    trace.WordLine("Word = ", word.data(), word.size());
}

// Most words: a one-byte prefix and the whole word already in the buffer, with no zero byte.
// The same trace and the same state as the long way round, without receiving anything; the
// word's bytes stay in the buffer until the next read. False: take the long way, nothing consumed.
bool ApiWire::TakeShortWord(const char*& bytes, size_t& length) {
    if (closed || bufferStart == bufferEnd) return false;
    const unsigned first = static_cast<unsigned char>(buffer[bufferStart]);
    length = first;
    if (first >= 0x80 || bufferEnd - bufferStart <= length || replyBytes + 1 + length > replyByteLimit) return false;
    bytes = buffer.data() + bufferStart + 1;
    if (length != 0 && std::memchr(bytes, 0, length)) return false;
    const std::string& lines = traceLines.shortLength[first];
    trace.Text(lines.data(), lines.size());
    bufferStart += 1 + length;
    replyBytes += 1 + length;
    if (length != 0) trace.WordLine("Word = ", bytes, length);
    return true;
}

// ReadWord straight into the sentence's own storage; false at the empty word.
bool ApiWire::ReadWordInto(WordList& words, std::string& word) {
    const char* bytes;
    size_t length;
    if (TakeShortWord(bytes, length)) {
        if (length == 0) {
            if (!words.empty()) stream.RestartSilenceClock();  // a whole sentence arrived
            return false;
        }
        words.push_back(bytes, length);
        return true;
    }
    ReadWord(word);
    if (word.empty()) {
        if (!words.empty()) stream.RestartSilenceClock();  // a whole sentence arrived
        return false;
    }
    words.push_back(word);
    return true;
}

void ApiWire::ReadSentence(Sentence& sentence) {
    replyBytes = 0;
    stream.RestartSilenceClock();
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
        trace.Text("ReadSentence\n");
        ++reads;
        sentence.szSentence.clear();
        sentence.returnType = kNone;
        WordList& words = sentence.szSentence;
        while (ReadWordInto(words, word)) {
            if (words.size() == 1) {
                const char* first = words.data(0);
                size_t length = words.length(0);
                if (length == 5 && std::memcmp(first, "!done", 5) == 0) {
                    trace.Text("return Sentence contains !done\n");
                    sentence.returnType = kDone;
                } else if (length == 5 && std::memcmp(first, "!trap", 5) == 0) {
                    trace.Text("return Sentence contains !trap\n");
                    sentence.returnType = kTrap;
                } else if (length == 6 && std::memcmp(first, "!fatal", 6) == 0) {
                    trace.Text("return Sentence contains !fatal\n");
                    sentence.returnType = kFatal;
                }
            }
            replyBytes += kWordCost;
        }
        if (!sentence.szSentence.empty()) replyBytes += kSentenceCost;
        // Endless empty sentences or traps count against the bound as much as long words do.
        if (!closed && replyBytes > replyByteLimit) {
            trace.Text("Reply too long\n");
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
    const WordList& words = sentence.szSentence;
    const int passes = std::min(reads, kTracedPasses);
    for (int pass = 0; pass < passes; ++pass) {
        for (size_t i = 0; i < words.size(); ++i) {
            if (i < TraceLines::kIndexes) {
                const std::string& prefix = traceLines.wordIndex[i];
                trace.WordLine(prefix.data(), prefix.size(), words.data(i), words.length(i));  // read: no zero byte
            } else {
                trace.Text("stReturnSentence.szSentence[");
                trace.Decimal(static_cast<int32_t>(i));
                trace.WordLine("] = ", words.data(i), words.length(i));
            }
        }
    }
    if (reads > passes && !words.empty()) {
        trace.Text("stReturnSentence lines left out for ");
        trace.Decimal(reads - passes);
        trace.Text(" more reads\n");
    }
}

bool ApiWire::ReadBlock(Block& block) {
    block.sentences.clear();
    block.hadTrap = false;
    block.trapMessage.clear();
    if (closed) return false;
    trace.Text("ReadBlock\n");
    replyBytes = 0;
    stream.RestartSilenceClock();
    Sentence working;
    for (;;) {
        ReadOneSentence(working);
        if (working.hadTrap && !block.hadTrap) {
            block.hadTrap = true;
            block.trapMessage = working.trapMessage;
        }
        if (closed) return false;
        trace.Text("ReadSentence succeeded.\n");
        if (working.szSentence.empty()) continue;
        AddSentenceToBlock(block, working, trace);
        if (working.returnType != kNone) {
            trace.Text("ReadBlock completed successfully\n");
            return true;
        }
    }
}

}  // namespace routerapi
}  // namespace mk
