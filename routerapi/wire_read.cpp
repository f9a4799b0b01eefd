// The reading half of the wire: the bounded stream under the decoder, sentences, replies.
#include <cstring>

#include "wire.h"

namespace mk {
namespace routerapi {

namespace {

// A `=message=` word wins over the bare reason of a `!fatal`. A trap without either gives empty
// text, so `hadTrap`, not the message, tells whether there was one.
std::string MessageOf(SentenceView sentence) {
    if (const char* message = sentence.Find("=message=")) return message;
    // `!fatal` carries its reason as a bare word: `!fatal session terminated on request`
    if (sentence.returnType == kFatal && sentence.size() > 1) return sentence.data(1);
    return "";
}

}  // namespace

// False means two things, which DecodeSentence tells apart by `closed`: the connection ended, or a
// request was dropped and nothing was received. The new bytes overwrite the buffer from its start,
// so it may be called only once the decoder has used up the old ones.
bool ApiWire::FillBuffer() {
    if (closed) return false;
    if ((!pending.empty() || dropping) && !EndSentence()) return false;  // see WriteLength in wire.h
    trace.Flush();
    if (silenceClockDue) {
        RestartSilenceClock();  // for every sentence since the last receive at once
    } else {
        HoldSilenceClock();  // a reader of the trace that stalled is no silence of the router's
    }
    silenceClockDue = false;
    ++receiveCalls;
    IoResult got = stream.Receive(buffer.data(), buffer.size());
    // Zero bytes received with a good status is the end of the stream too.
    if (got.status != IoStatus::kDone || got.bytes == 0) {
        NoteClosed(ApiError::OfReceive(got.status));
        return false;
    }
    receivedBytes += got.bytes;
    bufferStart = 0;
    bufferEnd = got.bytes;
    return true;
}

// One look at the trace's sink serves a whole exchange: after a request BeginRequest has already
// looked, and only a reply read without one looks here.
void ApiWire::StartReply() {
    if (!sinkLooked) trace.Watch();
    sinkLooked = false;
    decoder.SetWatched(!trace.Silent());
    decoder.StartReply();
    RestartSilenceClock();
    silenceClockDue = false;
}

// The decoder keeps its place between calls, so a sentence may span several receives. Bytes after
// its end stay in the buffer from `bufferStart` on, for the next sentence.
void ApiWire::DecodeSentence(WordList& store) {
    decoder.StartSentence(store);
    for (;;) {
        const char* at = buffer.data() + bufferStart;
        SentenceDecoder::Status status = decoder.Decode(at, buffer.data() + bufferEnd);
        bufferStart = static_cast<size_t>(at - buffer.data());
        if (status == SentenceDecoder::kSentenceEnded) {
            if (decoder.WordsRead() > 0) silenceClockDue = true;  // a whole sentence arrived
            return;
        }
        if (status == SentenceDecoder::kTooLong) return NoteClosed(ApiError::kReplyTooLong);
        if (!FillBuffer()) {
            if (!closed) trace.LengthRead(0);  // a dropped request: read as an empty sentence
            return;
        }
    }
}

// Reads on past `!trap` and `!fatal`, keeping only the last sentence but the first trap's message.
// For `!trap` then `!done`, `returnType` is kDone, `hadTrap` is true and `reads` is 2. If the
// connection closes first, the words are cut back to `start` and the type is kNone, but the trap
// and its message stay.
void ApiWire::ReadOneSentence(WordList& store, size_t start, int32_t& returnType, bool& hadTrap,
                              std::string& trapMessage) {
    returnType = kNone;
    hadTrap = false;
    trapMessage.clear();
    if (closed) return;
    int reads = 0;
    for (;;) {
        trace.SentenceStarted();
        ++reads;
        store.Truncate(start);
        DecodeSentence(store);
        returnType = decoder.ReturnType();
        if (closed) {
            store.Truncate(start);
            returnType = kNone;
            break;
        }
        if (returnType != kTrap && returnType != kFatal) break;
        if (!hadTrap) {
            hadTrap = true;
            trapMessage = MessageOf(SentenceView(store, start, store.size() - start, returnType, false));
        }
    }
    trace.SentenceTaken(SentenceView(store, start, store.size() - start, returnType, hadTrap), reads);
}

void ApiWire::ReadSentence(Sentence& sentence) {
    sentence.szSentence.clear();
    StartReply();
    ReadOneSentence(sentence.szSentence, 0, sentence.returnType, sentence.hadTrap, sentence.trapMessage);
}

// Collects sentences up to and including the first whose type is not kNone. A close returns false,
// with the sentences kept so far still in the block.
bool ApiWire::ReadBlock(Block& block) {
    block.clear();
    if (closed) return false;
    StartReply();
    trace.BlockStarted();
    WordList& store = block.Store();
    int32_t returnType;
    bool hadTrap;
    std::string trapMessage;
    for (;;) {
        const size_t start = block.SentenceStart();
        ReadOneSentence(store, start, returnType, hadTrap, trapMessage);
        // Noted before the look at `closed`, so a trap followed by a close still reaches the
        // caller.
        if (hadTrap && !block.hadTrap) {
            block.hadTrap = true;
            block.trapMessage = trapMessage;
        }
        if (closed) return false;
        trace.SentenceRead();
        // A sentence without words is not kept and does not end the block.
        if (store.size() == start) continue;
        block.KeepSentence(returnType, hadTrap);
        trace.SentenceAdded(block.size());
        if (returnType != kNone) {
            trace.BlockEnded();
            block.ReplyEnded();
            return true;
        }
    }
}

}  // namespace routerapi
}  // namespace mk
