// Reading: prefixes, buffered and fragmented input, reply kinds, traps, long replies.
#include <algorithm>

#include <gtest/gtest.h>

#include "prefix_table.h"
#include "routerapi/wire.h"
#include "streams.h"

namespace mk {
namespace routerapi {
namespace {

using test::Frame;
using test::Frames;
using test::ScriptedStream;
using test::TraceCapture;
using test::Words;
using test::WordsOf;

// A reply with every prefix form below 0x200000, a trap, and words spanning buffer fills.
std::string MixedReply() {
    // The 206-byte name needs a two-byte length prefix, the 20009-byte comment and the 70006-byte
    // name need three bytes, and the short words need one. The trap stands between two rows so
    // that a test can see which of them carries it.
    return Frames({
        {"!re", "=.id=*1", "=name=" + std::string(200, 'a'), "=comment=" + std::string(20000, 'c')},
        {"!re", "=.id=*A", "=name=b", "=password=pw"},
        {"!trap", "=message=no such item (4)"},
        {"!re", "=.id=*11B", "=name=" + std::string(70000, 'z')},
        {"!done"},
    });
}

TEST(WireRead, FragmentedInputGivesTheSameReplyAndTrace) {
    // The reference run: with no `chunk` set, the stream hands over as much as each receive asks
    // for.
    ScriptedStream whole(MixedReply());
    ApiWire wholeWire(whole);
    TraceCapture wholeTrace(wholeWire);
    Block expected;
    ASSERT_TRUE(wholeWire.ReadBlock(expected));
    std::string expectedTrace = wholeTrace.Text();
    ASSERT_EQ(expected.size(), 4u);  // the trap and the sentence after it count as one

    struct Split {
        const char* name;
        std::function<int(int)> chunk;
    };
    std::vector<Split> splits = {{"one byte at a time", test::OneByteAtATime()}};
    // Fixed seeds keep the splits the same from run to run.
    for (uint32_t seed = 1; seed <= 5; ++seed) splits.push_back({"random splits", test::RandomSplits(seed)});
    for (const Split& split : splits) {
        SCOPED_TRACE(split.name);
        ScriptedStream stream(MixedReply());
        stream.chunk = split.chunk;
        ApiWire wire(stream);
        TraceCapture trace(wire);
        Block block;
        EXPECT_TRUE(wire.ReadBlock(block));
        EXPECT_EQ(WordsOf(block), WordsOf(expected));
        // The trace follows the words and sentences, not the receives, so where the input was
        // split must leave no mark in it.
        EXPECT_EQ(trace.Text(), expectedTrace);
        // The row before the trap stays an ordinary one, and the row after it, at index 2, carries
        // the flag.
        EXPECT_EQ(block[1].returnType, kNone);
        EXPECT_TRUE(block[2].hadTrap);
    }
}

// Nothing could read a trace on the null device, so none is made; the look is taken again for
// each reply, and the sink after it gets every line, as a wire that never saw the null device.
TEST(WireRead, TheNullDeviceGetsNoTraceAndTheNextSinkAllOfIt) {
    ScriptedStream fresh(MixedReply());
    ApiWire freshWire(fresh);
    std::string expectedTrace;
    {
        // The capture lives in a scope of its own, so the sink is back to what it was before the
        // second wire starts.
        TraceCapture trace(freshWire);
        Block block;
        ASSERT_TRUE(freshWire.ReadBlock(block));
        expectedTrace = trace.Text();
    }
    // One copy for each sink in turn: the null device, /dev/zero and the capture. The same wire
    // reads all three, so a decision left over from the previous sink would show.
    ScriptedStream stream(MixedReply() + MixedReply() + MixedReply());
    ApiWire wire(stream);
    Block block;
    {
        test::TraceDiscard quiet(wire);
        ASSERT_TRUE(wire.ReadBlock(block));
        EXPECT_TRUE(wire.Trace().Silent());
    }
    {
        // /dev/zero swallows writes just as the null device does, but it is a different device.
        // The trace must be made for it, which shows that the device itself is looked at.
        std::FILE* zero = std::fopen("/dev/zero", "w");
        ASSERT_NE(zero, nullptr);
        std::FILE* previous = SetTraceSink(zero);
        ASSERT_TRUE(wire.ReadBlock(block));
        EXPECT_FALSE(wire.Trace().Silent()) << "/dev/zero takes the trace as it is made";
        // The end of a reply's trace stays in the wire's buffer until a flush. Left there, it
        // would land in the next sink and spoil the comparison with `expectedTrace`.
        wire.Trace().Flush();
        // The sink is switched away before the file is closed, so no later trace text can go to a
        // closed FILE.
        SetTraceSink(previous == stdout ? nullptr : previous);
        std::fclose(zero);
    }
    TraceCapture trace(wire);
    ASSERT_TRUE(wire.ReadBlock(block));
    EXPECT_FALSE(wire.Trace().Silent());
    // Equal to the trace of a single reply: nothing of the two earlier replies may turn up here.
    EXPECT_EQ(trace.Text(), expectedTrace);
    EXPECT_EQ(block.size(), 4u);
}

// The sink is looked at once an exchange, as its request begins: the reply is read under that
// look even when the sink changed since, and the next request looks again.
TEST(WireTrace, TheSinkIsLookedAtOnceAnExchangeAsItsRequestBegins) {
    ScriptedStream stream(Frame({"!done"}) + Frame({"!done", "=ret=*2"}));
    ApiWire wire(stream);
    Sentence request;
    request.szSentence.push_back("/ip/hotspot/user/print");
    {
        test::TraceDiscard quiet(wire);
        ASSERT_TRUE(wire.WriteSentence(request));
    }
    TraceCapture trace(wire);
    Sentence reply;
    wire.ReadSentence(reply);
    EXPECT_EQ(reply.returnType, kDone);
    EXPECT_EQ(trace.Take(), "");
    ASSERT_TRUE(wire.WriteSentence(request));
    wire.ReadSentence(reply);
    const std::string text = trace.Take();
    EXPECT_EQ(text.find("Writing sentence\n"), 0u) << text;
    EXPECT_NE(text.find("stReturnSentence.szSentence[1] = =ret=*2\n"), std::string::npos) << text;
}

TEST(WireRead, OneReceiveFillsTheBuffer) {
    std::vector<Words> listing;
    for (int i = 0; i < 100; ++i)
        listing.push_back({"!re", "=.id=*" + std::to_string(i), "=name=user" + std::to_string(i)});
    // The listing comes to 2687 bytes in 101 sentences, well below the 16 KiB that the first
    // receive must ask for.
    listing.push_back({"!done"});
    ScriptedStream stream(Frames(listing));
    ApiWire wire(stream);
    test::TraceDiscard quiet(wire);
    Block block;
    EXPECT_TRUE(wire.ReadBlock(block));
    EXPECT_EQ(block.size(), 101u);
    ASSERT_FALSE(stream.receiveCapacities.empty());
    EXPECT_GE(stream.receiveCapacities[0], 16 * 1024);
    // This also shows that the reader does not go back to the stream once it has `!done`; on a
    // live connection such a receive would wait for bytes that nobody is going to send.
    EXPECT_EQ(wire.ReceiveCalls(), 1u);  // the whole reply fits one buffer fill
}

// One scripted reply and what ReadBlock must make of it: its result, the sentences kept and the
// trap text. `returnTypes` runs parallel to `block`, one entry for each kept sentence.
struct ReplyCase {
    const char* name;
    std::vector<Words> input;
    bool ok;
    std::vector<Words> block;
    std::vector<int32_t> returnTypes;
    std::string trapMessage;  // empty: no trap
};

TEST(WireRead, EachReplyKind) {
    // The rules behind the table: a trap or an empty sentence is not kept in the block; of two
    // traps the first message wins; a reply word counts only as a word of its own, not inside a
    // value; `!fatal` gives its bare second word as the message, and the read fails.
    const std::vector<ReplyCase> cases = {
        {"done", {{"!done"}}, true, {{"!done"}}, {kDone}, ""},
        {"done with ret", {{"!done", "=ret=*1"}}, true, {{"!done", "=ret=*1"}}, {kDone}, ""},
        {"listing",
         {{"!re", "=.id=*1", "=name=a"}, {"!re", "=.id=*2", "=name=b"}, {"!done"}},
         true,
         {{"!re", "=.id=*1", "=name=a"}, {"!re", "=.id=*2", "=name=b"}, {"!done"}},
         {kNone, kNone, kDone},
         ""},
        {"empty listing (7.18)", {{"!empty"}, {"!done"}}, true, {{"!empty"}, {"!done"}}, {kNone, kDone}, ""},
        {"trap then done",
         {{"!trap", "=message=failure: already have user with this name for this server"}, {"!done"}},
         true,
         {{"!done"}},
         {kDone},
         "failure: already have user with this name for this server"},
        {"two traps then done",
         {{"!trap", "=message=no such command or directory (x)"},
          {"!trap", "=message=no such command prefix"},
          {"!done"}},
         true,
         {{"!done"}},
         {kDone},
         "no such command or directory (x)"},
        {"trap with category",
         {{"!trap", "=category=2", "=message=interrupted"}, {"!done"}},
         true,
         {{"!done"}},
         {kDone},
         "interrupted"},
        {"tagged", {{"!done", ".tag=7"}}, true, {{"!done", ".tag=7"}}, {kDone}, ""},
        {"reply words inside values are data",
         {{"!re", "=name=x!done"}, {"!re", "=comment=!trap!fatal"}, {"!done"}},
         true,
         {{"!re", "=name=x!done"}, {"!re", "=comment=!trap!fatal"}, {"!done"}},
         {kNone, kNone, kDone},
         ""},
        {"trap whose message holds !done",
         {{"!trap", "=message=bad !done"}, {"!done"}},
         true,
         {{"!done"}},
         {kDone},
         "bad !done"},
        {"empty sentences are not kept",
         {{}, {"!re", "=name=a"}, {}, {"!done"}},
         true,
         {{"!re", "=name=a"}, {"!done"}},
         {kNone, kDone},
         ""},
        {"fatal then close",
         {{"!fatal", "session terminated on request"}},
         false,
         {},
         {},
         "session terminated on request"},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedStream stream(Frames(c.input));
        ApiWire wire(stream);
        TraceCapture trace(wire);
        Block block;
        EXPECT_EQ(wire.ReadBlock(block), c.ok);
        EXPECT_EQ(WordsOf(block), c.block);
        std::vector<int32_t> returnTypes;
        // Collected separately because WordsOf gives the words alone and would not show a wrong
        // type.
        for (SentenceView sentence : block) returnTypes.push_back(sentence.returnType);
        EXPECT_EQ(returnTypes, c.returnTypes);
        // `!fatal` sets the flag just as `!trap` does, so a non-empty expected message stands for
        // both.
        EXPECT_EQ(block.hadTrap, !c.trapMessage.empty());
        EXPECT_EQ(block.trapMessage, c.trapMessage);
    }
}

TEST(WireRead, SentenceAfterTrapIsHandedOutAndItsLinesComeTwice) {
    ScriptedStream stream(Frames({{"!trap", "=message=cannot log in"}, {"!done"}}));
    ApiWire wire(stream);
    TraceCapture trace(wire);
    Sentence sentence;
    // ReadSentence does not return at the trap. It reads on and hands out the sentence behind it,
    // with the trap's flag and message attached, so one call consumes both.
    wire.ReadSentence(sentence);
    EXPECT_EQ(WordsOf(sentence), Words{"!done"});
    EXPECT_EQ(sentence.returnType, kDone);
    EXPECT_TRUE(sentence.hadTrap);
    EXPECT_EQ(sentence.trapMessage, "cannot log in");
    const std::vector<std::string> lines = trace.Lines();
    // Without these two lines the iterator arithmetic below would step in front of the vector's
    // start.
    ASSERT_GE(lines.size(), 2u);
    const std::vector<std::string> taken(2, "stReturnSentence.szSentence[0] = !done");
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), taken);  // once for each of the two reads
}

// After each trap the closing sentence's lines come once more, up to 8 times; one line counts the rest.
TEST(WireRead, LinesOfTheSentenceAfterTrapsRepeatAFewTimesThenAreCounted) {
    // The closing sentence is due once for its own read and once more for each trap, so `repeated`
    // is the smaller of traps + 1 and 8. The rest are counted: 8 traps give 9 - 8 = 1 left out,
    // and 1000 give 1001 - 8 = 993.
    struct Case {
        int traps;
        size_t repeated;
        std::string leftOut;  // empty: no such line
    };
    const Case cases[] = {
        {0, 1, ""},
        {1, 2, ""},
        {7, 8, ""},
        {8, 8, "stReturnSentence lines left out for 1 more reads"},
        {1000, 8, "stReturnSentence lines left out for 993 more reads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.traps);
        std::vector<Words> reply(c.traps, Words{"!trap", "=message=again"});
        reply.push_back({"!done", "=ret=*1"});
        ScriptedStream stream(Frames(reply));
        ApiWire wire(stream);
        TraceCapture trace(wire);
        Sentence sentence;
        wire.ReadSentence(sentence);
        EXPECT_EQ(WordsOf(sentence), (Words{"!done", "=ret=*1"}));
        const std::vector<std::string> lines = trace.Lines();
        // `=ret=*1` occurs in the closing sentence and in none of the traps, so counting its line
        // counts how often that sentence was traced.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "stReturnSentence.szSentence[1] = =ret=*1"), c.repeated);
        const std::vector<std::string> expectedEnd = {"stReturnSentence.szSentence[0] = !done",
                                                      "stReturnSentence.szSentence[1] = =ret=*1"};
        ASSERT_GE(lines.size(), 3u);
        // The line with the count, when there is one, comes after the last repetition, so the
        // final pair of sentence lines sits one place further from the end.
        if (c.leftOut.empty()) {
            EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), expectedEnd);
        } else {
            EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end() - 1), expectedEnd);
            EXPECT_EQ(lines.back(), c.leftOut);
        }
    }
}

// A peer's traps before one long sentence: the trace stays a small multiple of the bytes sent.
TEST(WireRead, TraceOfManyTrapsBeforeALongSentenceGrowsWithTheBytes) {
    // The input is 2000 traps of 7 bytes and a closing sentence of 10407, together 24407 bytes.
    // Tracing that sentence once for each of 2001 reads would take over 20 million characters, far
    // past the limit of 50 times the input, about 1.2 million.
    std::vector<Words> reply(2000, Words{"!trap"});
    Words closing = {"!done"};
    for (int i = 0; i < 100; ++i) closing.push_back("=w=" + std::string(100, 'x'));
    reply.push_back(closing);
    const std::string input = Frames(reply);
    ScriptedStream stream(input);
    ApiWire wire(stream);
    TraceCapture trace(wire);
    Sentence sentence;
    wire.ReadSentence(sentence);
    EXPECT_EQ(sentence.returnType, kDone);
    EXPECT_LT(trace.Text().size(), 50 * input.size());
}

TEST(WireRead, LongRepliesAreReadToTheirEndAndLeaveNothingBehind) {
    // `count` includes the closing `!done`, so the loop below adds count - 1 rows. The first three
    // values lie right around 200 sentences, and the last far beyond.
    for (int count : {199, 200, 201, 5000}) {
        SCOPED_TRACE(count);
        std::vector<Words> reply;
        for (int i = 1; i < count; ++i) reply.push_back({"!re", "=.id=*" + std::to_string(i)});
        reply.push_back({"!done"});
        // The second reply follows without a gap. If the first read stopped early, its leftover
        // rows would turn up in `next`; if it read too far, `*NEXT` would be missing.
        ScriptedStream stream(Frames(reply) + Frame({"!done", "=ret=*NEXT"}));
        ApiWire wire(stream);
        test::TraceDiscard quiet(wire);
        Block block;
        EXPECT_TRUE(wire.ReadBlock(block));
        EXPECT_EQ(WordsOf(block), reply);
        Block next;
        EXPECT_TRUE(wire.ReadBlock(next));
        EXPECT_EQ(WordsOf(next), (std::vector<Words>{{"!done", "=ret=*NEXT"}}));
    }
}

// A block kept from reply to reply (the connection's listing block, told at the end of each
// call) keeps its room while replies need it, and gives it back once every reply since it was
// last told needed much less: a long listing's memory is not held through the short ones after it.
TEST(WireRead, ABlockGivesBackTheRoomItsRepliesNoLongerNeed) {
    auto listing = [](int entries) {
        std::vector<Words> reply;
        for (int i = 1; i <= entries; ++i) reply.push_back({"!re", "=.id=*" + std::to_string(i), "=name=guest"});
        reply.push_back({"!done"});
        return reply;
    };
    struct Case {
        const char* what;
        std::vector<int> replies;  // read one after another, then the block is told
        bool givesBack;
    };
    const Case cases[] = {
        {"as long again", {20000}, false},
        {"a little shorter", {12000}, false},
        {"the long one and a short one after it", {20000, 1}, false},
        {"one short reply", {1}, true},
        {"an empty one", {0}, true},
        {"short ones", {3, 0, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string replies = Frames(listing(20000));
        for (int entries : c.replies) replies += Frames(listing(entries));
        ScriptedStream stream(replies);
        ApiWire wire(stream);
        test::TraceDiscard quiet(wire);
        Block block;
        ASSERT_TRUE(wire.ReadBlock(block));
        block.GiveBackSpare();
        const size_t longRoom = block.StoredBytes();
        for (size_t i = 0; i < c.replies.size(); ++i) ASSERT_TRUE(wire.ReadBlock(block));
        block.GiveBackSpare();
        EXPECT_EQ(WordsOf(block), listing(c.replies.back()));
        if (c.givesBack) {
            EXPECT_LT(block.StoredBytes(), 64u * 1024) << "of " << longRoom;
        } else {
            EXPECT_EQ(block.StoredBytes(), longRoom);
        }
    }
}

TEST(WireRead, ZeroByteInsideAWordDropsTheRestOfItsPiece) {
    // Word of 1030 bytes: a zero at 5 drops bytes 5..1023; bytes 1024..1029 are kept behind "abcde".
    std::string word = "abcde" + std::string(1, '\0') + std::string(1018, 'x') + "tail!!";
    // Guards the arithmetic: 5 + 1 + 1018 fills a piece of 1024 bytes exactly, and `tail!!` begins
    // the next one.
    ASSERT_EQ(word.size(), 1030u);
    // Pieces are measured from the start of the word, not by what a receive happened to bring, so
    // single-byte receives must drop the same bytes.
    for (bool oneByte : {false, true}) {
        SCOPED_TRACE(oneByte);
        // The word behind shows that the reader keeps its place: all 1030 announced bytes are
        // consumed although 11 are kept. Otherwise `=name=after` would be read from the wrong
        // position.
        ScriptedStream stream(Frame({"!re", word, "=name=after"}) + Frame({"!done"}));
        if (oneByte) stream.chunk = test::OneByteAtATime();
        ApiWire wire(stream);
        TraceCapture trace(wire);
        Block block;
        EXPECT_TRUE(wire.ReadBlock(block));
        EXPECT_EQ(WordsOf(block), (std::vector<Words>{{"!re", "abcdetail!!", "=name=after"}, {"!done"}}));
    }
}

TEST(WireRead, PasswordWordsReadAreShownBare) {
    ScriptedStream stream(Frames({{"!re", "=name=bob", "=password=s3cret"}, {"!done"}}));
    ApiWire wire(stream);
    TraceCapture trace(wire);
    Block block;
    EXPECT_TRUE(wire.ReadBlock(block));
    wire.Trace().PrintBlock(block);
    EXPECT_EQ(block[0][2], "=password=s3cret");
    std::string text = trace.Text();
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_NE(text.find("byte1 = 0xa\n1-byte encoded length\nReadWord messageLength=a\nWord = =password=\n"),
              std::string::npos);  // what is shown, not the word's 16
    EXPECT_NE(text.find("stReturnSentence.szSentence[2] = =password=\n"), std::string::npos);
    EXPECT_NE(text.find("\n=name=bob\n=password=\n\n"), std::string::npos);  // as the block is printed
}

// A hotspot user listing carries every guest's password: the trace of each is the same whatever
// the password, however the bytes come, its length lines those of what is shown (10 bytes).
TEST(WireRead, ASecretsLengthLinesGiveWhatIsShown) {
    for (const char* name : {"=password=", "=response="}) {
        std::string bare;
        for (const std::string& secret : test::SecretsOfEveryLength()) {
            for (bool split : {false, true}) {
                SCOPED_TRACE(std::string(name) + " and " + std::to_string(secret.size()) + " bytes" +
                             (split ? ", split" : ""));
                ScriptedStream stream(Frames({{"!re", "=name=bob", name + secret, "=profile=default"}, {"!done"}}));
                if (split) stream.chunk = secret.size() > 1000 ? test::RandomSplits(7) : test::OneByteAtATime();
                ApiWire wire(stream);
                TraceCapture trace(wire);
                Block block;
                EXPECT_TRUE(wire.ReadBlock(block));
                ASSERT_EQ(block.size(), 2u);
                EXPECT_EQ(block[0][2], name + secret.substr(0, secret.find('\0')));
                const std::string text = trace.Text();
                if (bare.empty()) {
                    bare = text;
                    EXPECT_NE(text.find(std::string("byte1 = 0xa\n1-byte encoded length\nReadWord messageLength=a\n"
                                                    "Word = ") +
                                        name + "\n"),
                              std::string::npos)
                        << text;
                }
                EXPECT_EQ(text, bare);
            }
        }
    }
    // A word that only looks like one is no secret: its true length.
    ScriptedStream stream(Frames({{"!re", "=passwords=" + std::string(300, 'x')}, {"!done"}}));
    ApiWire wire(stream);
    TraceCapture trace(wire);
    Block block;
    EXPECT_TRUE(wire.ReadBlock(block));
    EXPECT_NE(trace.Text().find("2-byte encoded length\nReadWord messageLength=137\n"), std::string::npos);
}

// A secret's word cut short by the close: its prefix's lines come before the close's.
TEST(WireRead, ASecretCutShortStillShowsItsPrefixBeforeTheClose) {
    const std::string reply = Frames({{"!re", "=password=" + std::string(300, 'p')}});
    ScriptedStream stream(reply.substr(0, reply.size() - 100));
    ApiWire wire(stream);
    TraceCapture trace(wire);
    Block block;
    EXPECT_FALSE(wire.ReadBlock(block));
    EXPECT_NE(trace.Text().find("2-byte encoded length\nReadWord messageLength=136\nConnection closed\n"),
              std::string::npos)
        << trace.Text();
}

TEST(WireRead, WordPastTheReplyBoundClosesTheWire) {
    // The prefix announces a word far longer than the 100 bytes that follow. The error must be
    // kReplyTooLong and not kPeerClosed, so the length has to be refused before the reader runs
    // into the end of the input.
    ScriptedStream stream(Frame({"!re"}) + std::string("\xFF\xFF\xFF\xFF", 4) + std::string(100, 'x'));
    ApiWire wire(stream);
    TraceCapture trace(wire);
    Block block;
    EXPECT_FALSE(wire.ReadBlock(block));
    EXPECT_EQ(wire.Error().kind, ApiError::kReplyTooLong);
    // The `!re` sentence was complete before the oversized word and stays in the block.
    EXPECT_EQ(block.size(), 1u);
    EXPECT_NE(trace.Text().find("Reply too long\nConnection closed\n"), std::string::npos);
}

// A router that never ends its reply with anything but empty sentences or traps is cut off too.
TEST(WireRead, EndlessEmptySentencesOrTrapsOverrunTheBound) {
    const std::string endlessTraps = [] {
        std::string bytes;
        for (int i = 0; i < 5000; ++i) bytes += Frame({"!trap", "=message=again"});
        return bytes;
    }();
    // 100000 zero bytes are as many empty sentences, and the traps come to 110000 bytes. Neither
    // kind is kept in the block, so a bound on kept sentences would not stop them; what is read
    // has to count.
    for (const std::string& input : {std::string(100000, '\0'), endlessTraps}) {
        ScriptedStream stream(input);
        ApiWire wire(stream);
        wire.SetReplyByteLimit(1000);
        test::TraceDiscard quiet(wire);
        Block block;
        EXPECT_FALSE(wire.ReadBlock(block));
        EXPECT_EQ(wire.Error().kind, ApiError::kReplyTooLong);
        // The position may lie beyond the limit of 1000, since a receive can bring more than has
        // been parsed. What matters is that it stays short of the end.
        EXPECT_LT(stream.position, input.size()) << "read to the end instead of stopping at the bound";
    }
}

// What the kept sentences cost in memory counts too: tiny sentences far below the byte bound
// still end the reply, so a 32-bit host never runs out of memory holding them.
TEST(WireRead, TinySentencesCountTheirMemoryAgainstTheBound) {
    const int kSentences = 10000;
    std::string flood;
    for (int i = 0; i < kSentences; ++i) flood += Frame({"!re"});
    flood += Frame({"!done"});
    // Each `!re` sentence takes 5 bytes on the wire, so the flood is 50007 bytes and the limit
    // 100014. Counted by bytes alone the reply would fit; it is cut off because each kept sentence
    // is also charged for its memory.
    const uint64_t limit = 2 * flood.size();
    ScriptedStream stream(flood);
    ApiWire wire(stream);
    wire.SetReplyByteLimit(limit);
    test::TraceDiscard quiet(wire);
    Block block;
    EXPECT_FALSE(wire.ReadBlock(block));
    EXPECT_EQ(wire.Error().kind, ApiError::kReplyTooLong);
    // Some sentences may have been kept, but the reader must give up before it holds them all.
    EXPECT_LT(block.size(), static_cast<size_t>(kSentences));
}

// A router slow to answer: whatever was traced is in the sink before each send and receive.
TEST(WireTrace, NothingIsHeldBackWhenTheStreamMayWait) {
    test::WatchedStream stream(test::Frames({{"!re", "=.id=*1", "=name=bob"},
                                             {"!trap", "=message=no"},
                                             {"!re", "=.id=*2", "=name=" + std::string(300, 'a')},
                                             {"!done"}}));
    // Random chunks make the wire return to the stream in the middle of words and sentences, where
    // trace text has just been gathered.
    stream.chunk = test::RandomSplits(5);
    ApiWire wire(stream);
    // Tells the stream which buffer to look into at each call. It has to be set before the first
    // write, or the early calls would not be checked against this wire.
    stream.watched = &wire.Trace().Buffer();
    TraceCapture trace(wire);
    Sentence request;
    request.szSentence.push_back("/ip/hotspot/user/print");
    ASSERT_TRUE(wire.WriteSentence(request));
    Block block;
    EXPECT_TRUE(wire.ReadBlock(block));
    // Makes the zero below mean something: with hardly any calls there would have been little
    // chance to catch text held back.
    EXPECT_GT(stream.calls, 10);
    EXPECT_EQ(stream.heldBack, 0);
    EXPECT_TRUE(test::TraceHeldBack(stream.watched));  // the end of the reply waits for the next flush point
    EXPECT_NE(trace.Text().find("ReadBlock completed successfully\n"), std::string::npos);
}

// Two wires on one thread: a rare line joins its own wire's text, and on a wire with nothing
// gathered it goes out at once.
TEST(WireTrace, ARareLineGoesWithItsOwnWire) {
    ScriptedStream first(Frame({"!done"}));
    ScriptedStream second(Frame({"!done", "=ret=*2"}));
    ApiWire one(first);
    ApiWire other(second);
    // Made without a wire, because two are in play; the test flushes each by hand to see whose
    // text comes out.
    TraceCapture trace;
    // This wire has gathered nothing yet, so the line has no earlier text to wait for and is in
    // the sink before any flush.
    one.Trace().Line("Successfully connected to %s\n", "127.0.0.1");
    EXPECT_FALSE(test::TraceHeldBack(&one.Trace().Buffer()));
    EXPECT_EQ(trace.Take(), "Successfully connected to 127.0.0.1\n");
    Sentence sentence;
    one.ReadSentence(sentence);
    other.ReadSentence(sentence);
    // The read above left text in this wire's buffer. Written straight to the sink, this line
    // would overtake it, so it queues behind.
    one.Trace().Line("Closing socket\n");
    // Flushing the second wire must bring out its own sentence, known by `=ret=*2`, and leave the
    // first wire's text where it is.
    other.Trace().Flush();
    const std::string others = trace.Take();
    EXPECT_NE(others.find("=ret=*2"), std::string::npos);
    EXPECT_EQ(others.find("Closing socket"), std::string::npos);
    one.Trace().Flush();
    // The order is kept as well: the socket line comes directly after the sentence that was traced
    // before it.
    EXPECT_NE(trace.Take().find("stReturnSentence.szSentence[0] = !done\nClosing socket\n"), std::string::npos);
}

}  // namespace
}  // namespace routerapi
}  // namespace mk
