#include "wire_trace.h"

#include <cstdarg>
#include <cstring>

#include "../platform/platform.h"

namespace mk {
namespace routerapi {

namespace {

// How often the closing sentence's lines are traced after traps before one line counts the rest.
const int kTracedPasses = 8;

// The word as a trace line shows it (see ShownLength).
TracePiece Shown(const char* word, size_t length) { return TracePiece{word, ShownLength(word, length)}; }

TraceNumber Decimal(size_t value) { return TraceNumber::Decimal(static_cast<int32_t>(value)); }

// The lines of a word read, each written here alone.
inline void StartLine(TraceBuffer& buffer) { buffer.Text("Start ReadLength()\n"); }

// `byte1 = 0xffffff81`, `2-byte encoded length`: the first byte of a length prefix, shown as a signed char
inline void PrefixLines(TraceBuffer& buffer, unsigned first) {
    const int bytes = (first & 0xE0) == 0xE0 ? 4 : (first & 0xC0) == 0xC0 ? 3 : (first & 0x80) ? 2 : 1;
    buffer.Text("byte1 = ", TraceNumber::AlternateHex(static_cast<uint32_t>(static_cast<signed char>(first))), "\n",
                TraceNumber::Decimal(bytes), "-byte encoded length\n");
}

inline void MessageLengthLine(TraceBuffer& buffer, uint32_t length) {
    buffer.Text("ReadWord messageLength=", TraceNumber::Hex(length), "\n");
}

inline void WordLine(TraceBuffer& buffer, TracePiece shown) { buffer.Text("Word = ", shown, "\n"); }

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
    if (!silent) StartLine(buffer);
}

void WireTrace::PrefixBegun(unsigned first, bool awaited) {
    if (silent) return;
    if (!awaited) StartLine(buffer);
    prefixHeld = true;
    heldFirst = first;
    lengthHeld = false;
}

// A secret's word reads in the trace as what is shown of it would: a 1-byte prefix of 10. A
// prefix cut short by the close has no length line.
void WireTrace::ReleasePrefix(bool hidden) {
    prefixHeld = false;
    PrefixLines(buffer, hidden ? kHiddenShown : heldFirst);
    if (hidden || lengthHeld) MessageLengthLine(buffer, hidden ? kHiddenShown : heldLength);
}

void WireTrace::LengthRead(uint32_t length) {
    if (silent) return;
    if (!prefixHeld) return MessageLengthLine(buffer, length);  // a dropped request, read as an empty sentence: no prefix came
    heldLength = length;
    lengthHeld = true;
    if (length < kHiddenShown) ReleasePrefix(false);  // too short to be a secret's
}

void WireTrace::WordRead(const char* word, size_t length) {
    if (silent) return;
    if (prefixHeld) ReleasePrefix(IsHiddenWord(word, length));
    WordLine(buffer, Shown(word, length));
}

// The lines of a word read the long way, but of what is shown: a secret's as a 1-byte prefix of 10.
void WireTrace::ShortWordRead(const char* word, size_t length, bool awaited) {
    if (silent) return;
    const size_t shown = ShownLength(word, length);
    if (!awaited) StartLine(buffer);
    PrefixLines(buffer, static_cast<unsigned>(shown));
    MessageLengthLine(buffer, static_cast<uint32_t>(shown));
    if (length != 0) WordLine(buffer, TracePiece{word, shown});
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
    for (int pass = 0; pass < passes; ++pass) {
        for (size_t i = 0; i < sentence.size(); ++i) {
            buffer.Text("stReturnSentence.szSentence[", Decimal(i), "] = ",
                         Shown(sentence.data(i), sentence.length(i)), "\n");
        }
    }
    if (reads > passes && !sentence.empty()) {
        buffer.Text("stReturnSentence lines left out for ", TraceNumber::Decimal(reads - passes), " more reads\n");
    }
}

void WireTrace::SentenceAdded(size_t blockSize) {
    if (!silent) buffer.Text("AddSentenceToBlock Size=", Decimal(blockSize), "\nAddSentenceToBlock succeeded\n");
}

void WireTrace::Failed(const ApiError& error) {
    if (silent) return;
    if (prefixHeld) ReleasePrefix(false);  // the word never came whole
    if (error.kind == ApiError::kTimedOut || error.kind == ApiError::kReplyTooLong) {
        buffer.Text(TracePiece{error.Text(), std::strlen(error.Text())}, "\n");
    }
    if (error.EndedTheStream()) buffer.Text("Connection closed\n");
}

void WireTrace::SentenceWriting(SentenceView sentence) {
    if (silent) return;
    buffer.Text("Writing sentence\n");
    PrintWords(sentence, true);
}

void WireTrace::WordWriting(const char* word, size_t length) {
    if (!silent) buffer.Text("Word to write is ", Shown(word, TextLength(word, length)), "\n");
}

void WireTrace::WordLengthLine(int32_t length) {
    buffer.Text("Length of word is ", TraceNumber::Decimal(length), "\n");
}

void WireTrace::LengthWriting(int32_t length) {
    if (silent) return;
    WordLengthLine(length);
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
    if (silent) return;
    WordLengthLine(length);
    buffer.Text("Word is too long.\n");
}

void WireTrace::PrintSentence(SentenceView sentence) {
    if (!silent) PrintWords(sentence, true);
}

// `Sentence Word Count = 2`, `Sentence returnType = 0`, each word on its line, an empty line.
void WireTrace::PrintWords(SentenceView sentence, bool mayHoldZero) {
    buffer.Text("Sentence Word Count = ", Decimal(sentence.size()), "\nSentence returnType = ",
                 TraceNumber::Decimal(sentence.returnType), "\n");
    for (size_t i = 0; i < sentence.size(); ++i) {
        const char* word = sentence.data(i);
        buffer.Text(Shown(word, mayHoldZero ? TextLength(word, sentence.length(i)) : sentence.length(i)), "\n");
    }
    buffer.Text("\n");
}

void WireTrace::PrintBlock(const Block& block) {
    if (silent) return;
    buffer.Text("PrintBlock\nBlock Size = ", Decimal(block.size()), "\n");
    for (SentenceView sentence : block) PrintWords(sentence, false);  // decoded: no zero byte in a word
}

}  // namespace routerapi
}  // namespace mk
