// A connection closed or failed before, inside and after a reply: reads end at once, for good.
#include <gtest/gtest.h>

#include <algorithm>

#include "routerapi/wire.h"
#include "streams.h"

namespace mk {
namespace routerapi {
namespace {

using test::Frame;
using test::Frames;
using test::ScriptedStream;
using test::SocketPairStream;
using test::TraceCapture;
using test::Words;
using test::WordsOf;

// Drives an ApiWire over a scripted stream or a real socketpair and ends the connection at chosen
// points, checking what the caller still receives and which error the wire keeps. Most cases share
// this reply, framed as 25, 23 and 7 bytes, so a cut position tells which sentences arrived whole.
// A test builds the stream first, then the wire on it, then the trace capture, and reads last.
// Several tests finish in ExpectClosedForGood, which tries the closed wire again and compares the
// stream's records before and after.
const std::vector<Words> kReply = {{"!re", "=.id=*1", "=name=alice"}, {"!re", "=.id=*2", "=name=bob"}, {"!done"}};

// After the close nothing is read, written or traced, and the stream is not asked again.
void ExpectClosedForGood(ApiWire& wire, ScriptedStream& stream) {
    // The caller's own reads have already been recorded, so the check further down is that this
    // number does not grow. The stream must not have accepted a send before this helper runs,
    // because `sent` is expected to be empty.
    size_t receives = stream.receiveCapacities.size();
    // A second capture on top of the caller's one, so lines traced by the earlier reads do not
    // count here.
    TraceCapture trace(wire);
    Block block;
    EXPECT_FALSE(wire.ReadBlock(block));
    EXPECT_EQ(block.size(), 0u);
    Sentence sentence;
    wire.ReadSentence(sentence);
    EXPECT_EQ(sentence.szSentence.size(), 0u);
    EXPECT_EQ(sentence.returnType, kNone);
    Sentence request;
    request.szSentence.push_back("/ip/hotspot/user/print");
    EXPECT_FALSE(wire.WriteSentence(request));
    EXPECT_TRUE(stream.sent.empty());
    EXPECT_EQ(stream.receiveCapacities.size(), receives);
    EXPECT_TRUE(trace.Lines().empty());
}

TEST(WireClose, BeforeTheReply) {
    // The scripted input is empty, so the very first receive ends it: with 0 for a peer that
    // closed, or with a negative answer for a failure. The two must give different error kinds.
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "recv fails" : "peer closed");
        ScriptedStream stream;
        stream.failOnEnd = fail;
        ApiWire wire(stream);
        TraceCapture trace(wire);
        Block block;
        EXPECT_FALSE(wire.ReadBlock(block));
        EXPECT_EQ(block.size(), 0u);
        EXPECT_EQ(wire.Error().kind, fail ? ApiError::kReceiveFailed : ApiError::kPeerClosed);
        const std::vector<std::string> lines = trace.Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Connection closed");
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Connection closed"), 1);
        // One receive is enough to learn of the end; a second would mean the wire asked again
        // after being told.
        EXPECT_EQ(stream.receiveCapacities.size(), 1u);
        ExpectClosedForGood(wire, stream);
    }
}

TEST(WireClose, InsideTheReplyAtEveryByte) {
    const std::string bytes = Frames(kReply);
    // 25 here. A cut at 24 lacks the first sentence's closing zero byte and keeps nothing, cuts
    // from 25 to 47 keep one sentence, and cuts from 48 to 54 keep two.
    const size_t secondStarts = Frame(kReply[0]).size();
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        ScriptedStream stream(bytes);
        stream.closeAt = cut;
        // Seeding with the cut varies the chunks from one cut to the next, yet a failing cut fails
        // the same way when run again.
        stream.chunk = test::RandomSplits(static_cast<uint32_t>(cut));
        ApiWire wire(stream);
        TraceCapture trace(wire);
        Block block;
        EXPECT_FALSE(wire.ReadBlock(block));
        // Only whole sentences are kept: never a word or sentence cut short.
        std::vector<Words> whole;
        if (cut >= secondStarts) whole.push_back(kReply[0]);
        if (cut >= secondStarts + Frame(kReply[1]).size()) whole.push_back(kReply[1]);
        EXPECT_EQ(WordsOf(block), whole);
        ExpectClosedForGood(wire, stream);
    }
}

// The frame is 45 bytes long. Even at cut 44, where both words are complete and just the closing
// zero byte is absent, the sentence must come back empty.
TEST(WireClose, InsideASentenceReadAlone) {
    const std::string bytes = Frame({"!done", "=ret=0123456789abcdef0123456789abcdef"});
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        ScriptedStream stream(bytes);
        stream.closeAt = cut;
        ApiWire wire(stream);
        TraceCapture trace(wire);
        Sentence sentence;
        wire.ReadSentence(sentence);
        EXPECT_EQ(sentence.szSentence.size(), 0u);
        EXPECT_EQ(sentence.returnType, kNone);  // a cut `!done` is no `!done`
        EXPECT_EQ(wire.Error().kind, ApiError::kPeerClosed);
    }
}

TEST(WireClose, AfterTheReply) {
    ScriptedStream stream(Frames(kReply));
    ApiWire wire(stream);
    TraceCapture trace(wire);
    Block block;
    EXPECT_TRUE(wire.ReadBlock(block));
    EXPECT_EQ(WordsOf(block), kReply);
    // The reader stops at `!done` and does not look further, so the end of the stream is still
    // unnoticed. The next read is the one that meets it.
    EXPECT_FALSE(wire.IsClosed());
    // The same block is passed again on purpose: the three sentences of the first read must be
    // gone from it even though this read fails.
    EXPECT_FALSE(wire.ReadBlock(block));
    EXPECT_EQ(block.size(), 0u);
    ExpectClosedForGood(wire, stream);
}

TEST(WireClose, TrapThenCloseStillTellsOfTheTrap) {
    ScriptedStream stream(Frame({"!trap", "=message=not logged in"}));
    ApiWire wire(stream);
    TraceCapture trace(wire);
    Block block;
    // The trap is not a sentence of its own in the block, and the read goes on for the one that
    // should follow. The close then makes the read fail, but the trap's flag and message, already
    // taken, must survive it.
    EXPECT_FALSE(wire.ReadBlock(block));
    EXPECT_TRUE(block.hadTrap);
    EXPECT_EQ(block.trapMessage, "not logged in");
    EXPECT_EQ(wire.Error().kind, ApiError::kPeerClosed);
}

TEST(WireClose, RealSocketClosedByThePeer) {
    SocketPairStream stream;
    ApiWire wire(stream);
    TraceCapture trace(wire);
    // Three parts: a whole reply, a whole sentence without its `!done`, and a word whose prefix
    // promises 5 bytes where 3 follow. Bytes written before the close stay readable, so the first
    // read succeeds and the second keeps the whole sentence and drops the torn word.
    stream.PeerWrite(Frames(kReply) + Frame({"!re", "=.id=*3"}) + std::string("\x05!do", 4));
    stream.ClosePeer();
    Block block;
    EXPECT_TRUE(wire.ReadBlock(block));
    EXPECT_EQ(WordsOf(block), kReply);
    EXPECT_FALSE(wire.ReadBlock(block));
    EXPECT_EQ(WordsOf(block), (std::vector<Words>{{"!re", "=.id=*3"}}));
    EXPECT_EQ(wire.Error().kind, ApiError::kPeerClosed);
    Sentence request;
    request.szSentence.push_back("/ip/hotspot/user/print");
    EXPECT_FALSE(wire.WriteSentence(request));
}

TEST(WireClose, RealSocketWriteAfterThePeerWentAway) {
    SocketPairStream stream;
    ApiWire wire(stream);
    TraceCapture trace(wire);
    // Nothing has been read, so the wire does not know yet that the peer is gone. The write
    // therefore reaches the socket, and the failure comes from the send itself.
    stream.ClosePeer();
    Sentence request;
    request.szSentence.push_back("/ip/hotspot/user/print");
    EXPECT_FALSE(wire.WriteSentence(request));  // EPIPE, without SIGPIPE
    EXPECT_EQ(wire.Error().kind, ApiError::kSendFailed);
}

// The wire keeps why it closed, and a time-out says so in a line of its own.
TEST(WireClose, KeepsWhyItClosed) {
    // 20 bytes end inside the first sentence's third word, after `=name=a`, so each case using it
    // must ask the stream for more and meets the scripted end.
    const std::string halfReply = test::Frames(kReply).substr(0, 20);
    // `failOnEnd` and `failSends` choose where the stream fails, and `failure` chooses how. With
    // both flags false the stream simply ends, and `failure` has no part in the outcome.
    struct Case {
        const char* what;
        std::string input;
        bool failOnEnd;
        bool failSends;
        IoStatus failure;
        ApiError::Kind reason;
    } cases[] = {
        {"peer closed mid-reply", halfReply, false, false, IoStatus::kFailed, ApiError::kPeerClosed},
        {"receive failed", halfReply, true, false, IoStatus::kFailed, ApiError::kReceiveFailed},
        {"receive timed out", halfReply, true, false, IoStatus::kTimedOut, ApiError::kTimedOut},
        {"send failed", "", false, true, IoStatus::kFailed, ApiError::kSendFailed},
        {"send timed out", "", false, true, IoStatus::kTimedOut, ApiError::kTimedOut},
        {"reply too long", Frame({"!re", std::string(2000, 'x')}), false, false, IoStatus::kFailed,
         ApiError::kReplyTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedStream stream(c.input);
        stream.failOnEnd = c.failOnEnd;
        stream.failSends = c.failSends;
        stream.failure = c.failure;
        ApiWire wire(stream);
        // Set for each case, but just the one with the 2000-byte word can pass it; the half reply
        // is 20 bytes.
        wire.SetReplyByteLimit(1000);
        EXPECT_EQ(wire.Error().kind, ApiError::kNone);
        TraceCapture trace(wire);
        Sentence request;
        request.szSentence.push_back("/ip/hotspot/user/print");
        Block block;
        // A failed write skips the read, so in the two send cases the reason comes from the send
        // alone.
        if (wire.WriteSentence(request)) wire.ReadBlock(block);
        EXPECT_TRUE(wire.IsClosed());
        EXPECT_EQ(wire.Error().kind, c.reason);
        std::vector<std::string> lines = trace.Lines();
        size_t timeOutLines = std::count(lines.begin(), lines.end(), "Timed out waiting for the router");
        EXPECT_EQ(timeOutLines, c.reason == ApiError::kTimedOut ? 1u : 0u);
        // Closing an already closed wire must not replace the recorded reason with kClosedHere.
        wire.Close();
        EXPECT_EQ(wire.Error().kind, c.reason) << "the first reason is kept";
    }
    // The counterpart: with no earlier failure, the caller's own Close is the first reason and is
    // the one recorded.
    ScriptedStream stream;
    ApiWire wire(stream);
    wire.Close();
    EXPECT_EQ(wire.Error().kind, ApiError::kClosedHere);
}

}  // namespace
}  // namespace routerapi
}  // namespace mk
