// The connection's trace: the legacy lines of each event of the wire's decoder and writer.
#pragma once

#include <cstdint>

#include "api_error.h"
#include "decoder.h"
#include "sentence.h"
#include "trace.h"

namespace mk {
namespace routerapi {

class WireTrace : public DecodeObserver {
public:
    ~WireTrace() override {
        if (prefixHeld) ReleasePrefix(false);
    }
    TraceBuffer& Buffer() { return buffer; }
    void Flush() { buffer.Flush(); }
    // A rare line of the connection's work, in order with the wire's: `Closing socket`.
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Looks at the trace's sink, as the wire begins an exchange: when it is the null device,
    // nothing could ever read the lines, and none is made until a later look finds otherwise.
    void Watch();
    bool Silent() const { return silent; }

    // Reading: `Start ReadLength()`, `byte1 = 0x5`, `1-byte encoded length`,
    // `ReadWord messageLength=5`, `Word = !done`, `return Sentence contains !done`.
    // The length lines of a word read the long way wait for the word itself when it is long
    // enough to be a secret's, whose lines give what is shown of it instead (see IsHiddenWord).
    void WordAwaited() override;
    void PrefixBegun(unsigned first, bool awaited) override;
    void LengthRead(uint32_t length) override;
    void WordRead(const char* word, size_t length) override;
    void ShortWordRead(const char* word, size_t length, bool awaited) override;
    void ReplyWordRead(int32_t returnType) override;
    void SentenceStarted() {
        if (!silent) buffer.Text("ReadSentence\n");
    }
    // `stReturnSentence.szSentence[1] = =.id=*1`, once for each read the sentence took (traps
    // read again), up to a bound after which one line counts the rest.
    void SentenceTaken(SentenceView sentence, int reads);
    void BlockStarted() {
        if (!silent) buffer.Text("ReadBlock\n");
    }
    void SentenceRead() {
        if (!silent) buffer.Text("ReadSentence succeeded.\n");
    }
    void SentenceAdded(size_t blockSize);  // `AddSentenceToBlock Size=2`, `AddSentenceToBlock succeeded`
    void BlockEnded() {
        if (!silent) buffer.Text("ReadBlock completed successfully\n");
    }
    void Failed(const ApiError& error);  // `Reply too long`, `Connection closed`

    // Writing: `Writing sentence`, the sentence, `Word to write is /login`, `Length of word is 6`.
    void SentenceWriting(SentenceView sentence);
    void WordWriting(const char* word, size_t length);
    void LengthWriting(int32_t length);
    void LengthTooLong(int32_t length);

    void PrintSentence(SentenceView sentence);  // `Sentence Word Count = 1`, its words
    void PrintBlock(const Block& block);  // `PrintBlock`, `Block Size = 2`, each sentence

private:
    void PrintWords(SentenceView sentence, bool mayHoldZero);  // each word up to a zero byte, if it may hold one
    // `byte1 = 0xffffff81`, `2-byte encoded length`, `ReadWord messageLength=12c` of the prefix held back
    void ReleasePrefix(bool hidden);
    void WordLengthLine(int32_t length);  // `Length of word is 310`

    TraceBuffer buffer;
    bool silent = false;  // the sink is the null device
    bool prefixHeld = false;  // a word's length lines wait for the word
    unsigned heldFirst = 0;
    bool lengthHeld = false;  // the held prefix was read whole
    uint32_t heldLength = 0;
};

}  // namespace routerapi
}  // namespace mk
