#include "wire_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace mk {
namespace routerapi {

namespace {

const size_t kAwaitedLength = sizeof("Start ReadLength()\n") - 1;
const char kWordPrefix[] = "Word = ";

// Trace lines made once: for each one-byte length prefix, `Start ReadLength()` … `ReadWord
// messageLength=5`; for the first word indexes, `stReturnSentence.szSentence[3] = `.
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

void WireTrace::Line(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    buffer.Format(format, arguments);
    va_end(arguments);
}

void WireTrace::WordAwaited() { buffer.Text("Start ReadLength()\n"); }

void WireTrace::PrefixBegun(unsigned first, bool awaited) {
    if (!awaited) buffer.Text("Start ReadLength()\n");
    buffer.Text("byte1 = ");
    buffer.AlternateHex(static_cast<uint32_t>(static_cast<int>(static_cast<signed char>(first))));
    if ((first & 0xE0) == 0xE0) {
        buffer.Text("\n4-byte encoded length\n");
    } else if ((first & 0xC0) == 0xC0) {
        buffer.Text("\n3-byte encoded length\n");
    } else if (first & 0x80) {
        buffer.Text("\n2-byte encoded length\n");
    } else {
        buffer.Text("\n1-byte encoded length\n");
    }
}

void WireTrace::LengthRead(uint32_t length) {
    buffer.Text("ReadWord messageLength=");
    buffer.Hex(length);
    buffer.Text("\n");
}

void WireTrace::WordRead(const char* word, size_t length) { buffer.WordLine(kWordPrefix, word, length); }

void WireTrace::ShortWordRead(const char* word, size_t length, bool awaited) {
    const std::string& lines = traceLines.shortLength[length];
    const size_t skip = awaited ? kAwaitedLength : 0;
    const size_t lineLength = lines.size() - skip;
    const size_t shown = ShownLength(word, length);
    const size_t wordLine = length == 0 ? 0 : sizeof kWordPrefix - 1 + shown + 1;
    if (char* out = buffer.Room(lineLength + wordLine)) {  // one check for all of the word's lines
        std::memcpy(out, lines.data() + skip, lineLength);
        if (wordLine != 0) {
            std::memcpy(out + lineLength, kWordPrefix, sizeof kWordPrefix - 1);
            std::memcpy(out + lineLength + sizeof kWordPrefix - 1, word, shown);
            out[lineLength + wordLine - 1] = '\n';
        }
        buffer.Commit(lineLength + wordLine);
        return;
    }
    buffer.Text(lines.data() + skip, lineLength);
    if (length != 0) buffer.WordLine(kWordPrefix, word, length);
}

void WireTrace::ReplyWordRead(int32_t returnType) {
    if (returnType == kDone) buffer.Text("return Sentence contains !done\n");
    if (returnType == kTrap) buffer.Text("return Sentence contains !trap\n");
    if (returnType == kFatal) buffer.Text("return Sentence contains !fatal\n");
}

void WireTrace::SentenceTaken(SentenceView sentence, int reads) {
    const int passes = reads < kTracedPasses ? reads : kTracedPasses;
    for (int pass = 0; pass < passes; ++pass) {
        for (size_t i = 0; i < sentence.size(); ++i) {
            if (i < TraceLines::kIndexes) {
                const std::string& prefix = traceLines.wordIndex[i];
                buffer.WordLine(prefix.data(), prefix.size(), sentence.data(i), sentence.length(i));
            } else {
                buffer.Text("stReturnSentence.szSentence[");
                buffer.Decimal(static_cast<int32_t>(i));
                buffer.WordLine("] = ", sentence.data(i), sentence.length(i));
            }
        }
    }
    if (reads > passes && !sentence.empty()) {
        buffer.Text("stReturnSentence lines left out for ");
        buffer.Decimal(reads - passes);
        buffer.Text(" more reads\n");
    }
}

void WireTrace::SentenceAdded(size_t blockSize) {
    buffer.Text("AddSentenceToBlock Size=");
    buffer.Decimal(static_cast<int>(blockSize));
    buffer.Text("\nAddSentenceToBlock succeeded\n");
}

void WireTrace::Failed(const ApiError& error) {
    if (error.kind == ApiError::kTimedOut || error.kind == ApiError::kReplyTooLong) {
        buffer.Text(error.Text(), std::strlen(error.Text()));
        buffer.Text("\n");
    }
    if (error.EndedTheStream()) buffer.Text("Connection closed\n");
}

void WireTrace::SentenceWriting(SentenceView sentence) {
    buffer.Text("Writing sentence\n");
    PrintSentence(sentence);
}

void WireTrace::WordWriting(const char* word, size_t length) {
    buffer.WordLine("Word to write is ", word, TextLength(word, length));
}

void WireTrace::LengthWriting(int32_t length) {
    buffer.Text("Length of word is ");
    buffer.Decimal(length);
    buffer.Text("\n");
    if (length < 0 || length >= 0x10000000) return;
    if (length >= 0x200000) {
        buffer.Text("messageLength < 0x10000000.\n");
    } else if (length >= 0x4000) {
        buffer.Text("messageLength < 0x200000.\n");
    } else if (length >= 0x80) {
        buffer.Text("messageLength < 0x4000.\n");
    }
}

void WireTrace::LengthTooLong(int32_t length) {
    buffer.Text("Length of word is ");
    buffer.Decimal(length);
    buffer.Text("\nWord is too long.\n");
}

void WireTrace::PrintSentence(SentenceView sentence) { PrintWords(sentence, true); }

void WireTrace::PrintWords(SentenceView sentence, bool mayHoldZero) {
    buffer.Text("Sentence Word Count = ");
    buffer.Decimal(static_cast<int>(sentence.size()));
    buffer.Text("\nSentence returnType = ");
    buffer.Decimal(sentence.returnType);
    buffer.Text("\n");
    for (size_t i = 0; i < sentence.size(); ++i) {
        const char* word = sentence.data(i);
        buffer.WordLine("", word, mayHoldZero ? TextLength(word, sentence.length(i)) : sentence.length(i));
    }
    buffer.Text("\n");
}

void WireTrace::PrintBlock(const Block& block) {
    buffer.Text("PrintBlock\nBlock Size = ");
    buffer.Decimal(static_cast<int>(block.size()));
    buffer.Text("\n");
    for (SentenceView sentence : block) PrintWords(sentence, false);  // decoded: no zero byte in a word
}

}  // namespace routerapi
}  // namespace mk
