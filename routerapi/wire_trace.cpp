#include "wire_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "../platform/platform.h"
#include "short_bytes.h"

namespace mk {
namespace routerapi {

namespace {

const size_t kAwaitedLength = sizeof("Start ReadLength()\n") - 1;
const char kWordPrefix[] = "Word = ";

// A trace line's start made once, copied whole (kCopied bytes, a fixed size the compiler copies
// in a few moves) and then cut to its length.
template <size_t kCopied, size_t kSize>
struct Piece {
    char text[kSize];
    size_t length;

    void Set(const char* line) {
        std::memset(text, 0, sizeof text);
        length = std::strlen(line);
        std::memcpy(text, line, length);
    }
    // The piece from skip on at out; answers where it ends. out has room for kCopied bytes.
    char* Put(char* out, size_t skip = 0) const {
        std::memcpy(out, text + skip, kCopied);
        return out + length - skip;
    }
};

// `Start ReadLength()` … `ReadWord messageLength=5` and `Word = ` for each one-byte length
// prefix; `stReturnSentence.szSentence[3] = ` for the first word indexes.
const size_t kShortCopied = 96;
const size_t kIndexCopied = 48;
struct TraceLines {
    static const size_t kIndexes = 64;
    Piece<kShortCopied, kShortCopied + kAwaitedLength + 1> shortWord[0x80];
    Piece<kIndexCopied, kIndexCopied> wordIndex[kIndexes];

    TraceLines() {
        char line[128];
        for (int b = 0; b < 0x80; ++b) {
            std::snprintf(line, sizeof line,
                          "Start ReadLength()\nbyte1 = %#x\n1-byte encoded length\nReadWord messageLength=%x\n%s", b, b,
                          b == 0 ? "" : kWordPrefix);
            shortWord[b].Set(line);
        }
        for (size_t i = 0; i < kIndexes; ++i) {
            std::snprintf(line, sizeof line, "stReturnSentence.szSentence[%d] = ", static_cast<int>(i));
            wordIndex[i].Set(line);
        }
    }
};
const TraceLines traceLines;

// How often the closing sentence's lines are traced after traps before one line counts the rest.
const int kTracedPasses = 8;

// What the words of a sentence take at most in lines of their own: their bytes and a line end each.
size_t WordBytes(SentenceView sentence) {
    if (sentence.empty()) return 0;
    const size_t last = sentence.size() - 1;
    return static_cast<size_t>(sentence.data(last) + sentence.length(last) - sentence.data(0)) + 1;
}

template <size_t N>
char* PutText(char* out, const char (&literal)[N]) {
    std::memcpy(out, literal, N - 1);
    return out + N - 1;
}

}  // namespace

void WireTrace::Line(const char* format, ...) {
    if (prefixHeld) ReleasePrefix(false);
    va_list arguments;
    va_start(arguments, format);
    buffer.Format(format, arguments);
    va_end(arguments);
}

void WireTrace::Watch() { silent = platform::OutputDiscards(TraceSink()); }

void WireTrace::WordAwaited() {
    if (!silent) buffer.Text("Start ReadLength()\n");
}

void WireTrace::PrefixBegun(unsigned first, bool awaited) {
    if (silent) return;
    if (!awaited) buffer.Text("Start ReadLength()\n");
    prefixHeld = true;
    heldFirst = first;
}

void WireTrace::PrefixLines(unsigned first, uint32_t length) {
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
    buffer.Text("ReadWord messageLength=");
    buffer.Hex(length);
    buffer.Text("\n");
}

// A secret's word reads in the trace as what is shown of it would: a 1-byte prefix of 10.
void WireTrace::ReleasePrefix(bool hidden) {
    prefixHeld = false;
    if (hidden) {
        PrefixLines(kHiddenShown, kHiddenShown);
    } else {
        PrefixLines(heldFirst, heldLength);
    }
}

void WireTrace::LengthRead(uint32_t length) {
    if (silent) return;
    if (!prefixHeld) {  // a dropped request, read as an empty sentence: no prefix came
        buffer.Text("ReadWord messageLength=");
        buffer.Hex(length);
        buffer.Text("\n");
        return;
    }
    heldLength = length;
    if (length < kHiddenShown) ReleasePrefix(false);  // too short to be a secret's
}

void WireTrace::WordRead(const char* word, size_t length) {
    if (silent) return;
    if (prefixHeld) ReleasePrefix(IsHiddenWord(word, length));
    buffer.WordLine(kWordPrefix, word, length);
}

void WireTrace::ShortWordRead(const char* word, size_t length, bool awaited) {
    if (silent) return;
    const size_t shown = ShownLength(word, length);
    const auto& lines = traceLines.shortWord[shown];  // a secret's word: the lines of what is shown
    const size_t skip = awaited ? kAwaitedLength : 0;
    if (char* out = buffer.Room(kShortCopied + shown + 1)) {  // one check for all of the word's lines
        char* at = lines.Put(out, skip);
        if (length != 0) {
            std::memcpy(at, word, shown);
            at += shown;
            *at++ = '\n';
        }
        buffer.Commit(static_cast<size_t>(at - out));
        return;
    }
    buffer.Text(lines.text + skip, lines.length - skip);
    if (length != 0) {
        buffer.Text(word, shown);
        buffer.Text("\n");
    }
}

void WireTrace::ReplyWordRead(int32_t returnType) {
    if (silent) return;
    if (returnType == kDone) buffer.Text("return Sentence contains !done\n");
    if (returnType == kTrap) buffer.Text("return Sentence contains !trap\n");
    if (returnType == kFatal) buffer.Text("return Sentence contains !fatal\n");
}

void WireTrace::SentenceTaken(SentenceView sentence, int reads) {
    if (silent) return;
    const int passes = reads < kTracedPasses ? reads : kTracedPasses;
    const size_t count = sentence.size();
    for (int pass = 0; pass < passes; ++pass) {
        // Every word's index piece copied whole: room for that, the words and their line ends.
        char* out = count <= TraceLines::kIndexes ? buffer.Room(WordBytes(sentence) + count * kIndexCopied) : nullptr;
        if (out) {
            char* at = out;
            for (size_t i = 0; i < count; ++i) {
                const char* word = sentence.data(i);
                const size_t shown = ShownLength(word, sentence.length(i));
                at = traceLines.wordIndex[i].Put(at);
                std::memcpy(at, word, shown);
                at += shown;
                *at++ = '\n';
            }
            buffer.Commit(static_cast<size_t>(at - out));
            continue;
        }
        for (size_t i = 0; i < count; ++i) {
            if (i < TraceLines::kIndexes) {
                const auto& prefix = traceLines.wordIndex[i];
                buffer.WordLine(prefix.text, prefix.length, sentence.data(i), sentence.length(i));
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
    if (silent) return;
    if (char* out = buffer.Room(64)) {
        char* at = PutText(out, "AddSentenceToBlock Size=");
        at = PutDecimal(at, static_cast<int32_t>(blockSize));
        at = PutText(at, "\nAddSentenceToBlock succeeded\n");
        buffer.Commit(static_cast<size_t>(at - out));
        return;
    }
    buffer.Text("AddSentenceToBlock Size=");
    buffer.Decimal(static_cast<int>(blockSize));
    buffer.Text("\nAddSentenceToBlock succeeded\n");
}

void WireTrace::Failed(const ApiError& error) {
    if (silent) return;
    if (prefixHeld) ReleasePrefix(false);  // the word never came whole
    if (error.kind == ApiError::kTimedOut || error.kind == ApiError::kReplyTooLong) {
        buffer.Text(error.Text(), std::strlen(error.Text()));
        buffer.Text("\n");
    }
    if (error.EndedTheStream()) buffer.Text("Connection closed\n");
}

void WireTrace::SentenceWriting(SentenceView sentence) {
    Watch();
    if (silent) return;
    buffer.Text("Writing sentence\n");
    PrintWords(sentence, true);
}

void WireTrace::WordWriting(const char* word, size_t length) {
    Watch();
    if (!silent) buffer.WordLine("Word to write is ", word, TextLength(word, length));
}

void WireTrace::LengthWriting(int32_t length) {
    Watch();
    if (silent) return;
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
    Watch();
    if (silent) return;
    buffer.Text("Length of word is ");
    buffer.Decimal(length);
    buffer.Text("\nWord is too long.\n");
}

void WireTrace::PrintSentence(SentenceView sentence) {
    Watch();
    if (!silent) PrintWords(sentence, true);
}

void WireTrace::PrintWords(SentenceView sentence, bool mayHoldZero) {
    const size_t count = sentence.size();
    // `Sentence Word Count = 12`, `Sentence returnType = 0`, each word on its line, an empty line
    const size_t headRoom = 2 * (sizeof("Sentence returnType = \n") + kDecimalRoom);
    if (char* out = mayHoldZero ? nullptr : buffer.Room(headRoom + WordBytes(sentence) + 1)) {
        char* at = PutText(out, "Sentence Word Count = ");
        at = PutDecimal(at, static_cast<int32_t>(count));
        at = PutText(at, "\nSentence returnType = ");
        at = PutDecimal(at, sentence.returnType);
        *at++ = '\n';
        for (size_t i = 0; i < count; ++i) {
            const char* word = sentence.data(i);
            const size_t shown = ShownLength(word, sentence.length(i));
            std::memcpy(at, word, shown);
            at += shown;
            *at++ = '\n';
        }
        *at++ = '\n';
        buffer.Commit(static_cast<size_t>(at - out));
        return;
    }
    buffer.Text("Sentence Word Count = ");
    buffer.Decimal(static_cast<int>(count));
    buffer.Text("\nSentence returnType = ");
    buffer.Decimal(sentence.returnType);
    buffer.Text("\n");
    for (size_t i = 0; i < count; ++i) {
        const char* word = sentence.data(i);
        buffer.WordLine("", word, mayHoldZero ? TextLength(word, sentence.length(i)) : sentence.length(i));
    }
    buffer.Text("\n");
}

void WireTrace::PrintBlock(const Block& block) {
    Watch();
    if (silent) return;
    buffer.Text("PrintBlock\nBlock Size = ");
    buffer.Decimal(static_cast<int>(block.size()));
    buffer.Text("\n");
    for (SentenceView sentence : block) PrintWords(sentence, false);  // decoded: no zero byte in a word
}

}  // namespace routerapi
}  // namespace mk
