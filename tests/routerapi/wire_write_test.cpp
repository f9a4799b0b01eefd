// Writing: length prefixes, words, sentences in one send, the too-long word, the trace.
#include <gtest/gtest.h>

#include "routerapi/wire.h"
#include "prefix_table.h"
#include "streams.h"

namespace mk {
namespace routerapi {
namespace {

using test::PrefixCase;
using test::PrefixTable;
using test::ScriptedStream;
using test::TraceCapture;

// The decoding direction reads the same table.
TEST(WireWrite, LengthPrefixAtEveryEdge) {
    for (const PrefixCase& c : PrefixTable()) {
        SCOPED_TRACE(c.length);
        ScriptedStream stream;
        ApiWire wire(stream);
        TraceCapture trace(wire);
        wire.WriteLength(c.length);
        wire.WriteWord("");  // ends the sentence: the gathered bytes go out
        EXPECT_EQ(stream.sent, c.bytes + std::string(1, '\0'));
        std::vector<std::string> expected = c.writeTrace;
        expected.insert(expected.end(), {"Word to write is ", "Length of word is 0"});
        EXPECT_EQ(trace.Lines(), expected);
        EXPECT_EQ(test::Prefix(static_cast<uint32_t>(c.length)), c.bytes);  // the tests' own framing agrees
    }
}

TEST(WireWrite, LoginSentenceIsEightBytesInOneSend) {
    ScriptedStream stream;
    ApiWire wire(stream);
    Sentence sentence;
    sentence.szSentence.push_back("/login");
    EXPECT_TRUE(wire.WriteSentence(sentence));
    EXPECT_EQ(stream.sent, std::string("\x06/login\x00", 8));
    EXPECT_EQ(stream.sendSizes, std::vector<int>{8});
}

TEST(WireWrite, WordByWordGoesOutWhenTheEmptyWordEndsIt) {
    ScriptedStream stream;
    ApiWire wire(stream);
    wire.WriteWord("/login");
    EXPECT_TRUE(stream.sent.empty());
    wire.WriteWord("");
    EXPECT_EQ(stream.sent, std::string("\x06/login\x00", 8));
    EXPECT_EQ(stream.sendSizes.size(), 1u);
}

// A read sends what was written without its empty word, as it stands, before it waits; a
// sentence dropped for a word too long is discarded there and that one read answers at once.
TEST(WireWrite, ReadSendsWordsWrittenWithoutTheirEmptyWord) {
    ScriptedStream stream(test::Frame({"!done"}) + test::Frame({"!done"}));
    stream.chunk = [](int) { return 7; };  // one `!done` a receive
    ApiWire wire(stream);
    TraceCapture trace(wire);
    wire.WriteWord("/login");
    Sentence reply;
    wire.ReadSentence(reply);
    EXPECT_EQ(stream.sent, std::string("\x06/login", 7));
    EXPECT_EQ(stream.sendSizes, std::vector<int>{7});
    EXPECT_EQ(reply.returnType, kDone);

    wire.WriteLength(kWordTooLong);
    wire.ReadSentence(reply);
    EXPECT_TRUE(reply.szSentence.empty());
    EXPECT_EQ(stream.receiveCapacities.size(), 1u) << "the dropped sentence's read waited";
    EXPECT_FALSE(wire.IsClosed());
    EXPECT_EQ(stream.sent.size(), 7u);
    wire.ReadSentence(reply);
    EXPECT_EQ(reply.returnType, kDone);
    Sentence next;  // and the dropped sentence does not swallow the next one
    next.szSentence.push_back("/ip/hotspot/user/print");
    EXPECT_TRUE(wire.WriteSentence(next));
    EXPECT_EQ(stream.sent.substr(7), test::Frame({"/ip/hotspot/user/print"}));
}

TEST(WireWrite, SentenceTraceShowsPasswordAndResponseBare) {
    ScriptedStream stream;
    ApiWire wire(stream);
    Sentence sentence;
    sentence.szSentence.push_back("/ip/hotspot/user/add");
    sentence.szSentence.push_back("=name=bob");
    sentence.szSentence.push_back("=password=s3cret");
    sentence.szSentence.push_back("=response=00abcdef");
    TraceCapture trace(wire);
    EXPECT_TRUE(wire.WriteSentence(sentence));
    const std::string text = trace.Text();
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_EQ(text.find("abcdef"), std::string::npos);
    // Printed with the sentence, then each word as it is written, with the length of what is shown.
    EXPECT_NE(text.find("\n=name=bob\n=password=\n=response=\n\n"), std::string::npos);
    EXPECT_NE(text.find("Word to write is =password=\nLength of word is 10\n"), std::string::npos);
    EXPECT_NE(text.find("Word to write is =response=\nLength of word is 10\n"), std::string::npos);
    EXPECT_EQ(stream.sent,
              test::Frame({"/ip/hotspot/user/add", "=name=bob", "=password=s3cret", "=response=00abcdef"}));
    EXPECT_EQ(stream.sendSizes.size(), 1u);
}

// A secret's trace is the same whatever the secret: its length lines give what is shown (the
// word's name, 10 bytes), never the secret's length nor its prefix form; the wire carries it whole.
TEST(WireWrite, ASecretsLengthLinesGiveWhatIsShown) {
    for (const char* name : {"=password=", "=response="}) {
        std::string bare;
        for (const std::string& secret : test::SecretsOfEveryLength()) {
            SCOPED_TRACE(std::string(name) + " and " + std::to_string(secret.size()) + " bytes");
            ScriptedStream stream;
            ApiWire wire(stream);
            Sentence sentence;
            sentence.szSentence.push_back("/login");
            sentence.szSentence.push_back(name + secret);
            sentence.szSentence.push_back("=name=admin");
            TraceCapture trace(wire);
            EXPECT_TRUE(wire.WriteSentence(sentence));
            EXPECT_EQ(stream.sent, test::Frame({"/login", name + secret, "=name=admin"}));
            const std::string text = trace.Text();
            if (secret.empty()) {
                bare = text;
                EXPECT_NE(text.find(std::string("Word to write is ") + name +
                                    "\nLength of word is 10\nWord to write is =name"),
                          std::string::npos)
                    << text;
            }
            EXPECT_EQ(text, bare);
        }
    }
    // A word that only looks like one is no secret: its true length.
    ScriptedStream stream;
    ApiWire wire(stream);
    TraceCapture trace(wire);
    Sentence sentence;
    sentence.szSentence.push_back("=passwords=" + std::string(300, 'x'));
    EXPECT_TRUE(wire.WriteSentence(sentence));
    EXPECT_NE(trace.Text().find("Length of word is 311\nmessageLength < 0x4000.\n"), std::string::npos);
}

// The trace shows a word up to its first zero byte; the wire carries every byte and the true length.
TEST(WireWrite, WordWithAZeroByteIsTracedUpToIt) {
    ScriptedStream stream;
    ApiWire wire(stream);
    Sentence sentence;
    const std::string word("=comment=ab\0cd", 15);
    sentence.szSentence.push_back("/ip/hotspot/user/set");
    sentence.szSentence.push_back(word);
    TraceCapture trace(wire);
    EXPECT_TRUE(wire.WriteSentence(sentence));
    const std::string text = trace.Text();
    EXPECT_NE(text.find("\n/ip/hotspot/user/set\n=comment=ab\n\n"), std::string::npos);
    EXPECT_NE(text.find("Word to write is =comment=ab\nLength of word is 15\n"), std::string::npos);
    EXPECT_EQ(stream.sent, test::Frame({"/ip/hotspot/user/set", word}));
}

// Neither can go on the wire as one sentence: an empty word would end it early.
TEST(WireWrite, SentenceWithoutWordsOrWithAnEmptyWordSendsAndTracesNothing) {
    Sentence withEmptyWord;
    withEmptyWord.szSentence.push_back("/ip/hotspot/user/remove");
    withEmptyWord.szSentence.push_back("");
    withEmptyWord.szSentence.push_back("=.id=*1");
    for (const Sentence& sentence : {Sentence(), withEmptyWord}) {
        ScriptedStream stream;
        ApiWire wire(stream);
        TraceCapture trace(wire);
        EXPECT_FALSE(wire.WriteSentence(sentence));
        EXPECT_TRUE(stream.sent.empty());
        EXPECT_TRUE(trace.Lines().empty());
    }
}

TEST(WireWrite, WordTooLongToFrameSendsNothingOfItsSentence) {
    ScriptedStream stream;
    ApiWire wire(stream);
    Sentence sentence;
    sentence.szSentence.push_back("/ip/hotspot/user/add");
    sentence.szSentence.push_back(std::string(kWordTooLong, 'x'));
    sentence.szSentence.push_back("=password=p");
    {
        test::TraceDiscard quiet;  // the trace prints the word itself twice
        EXPECT_FALSE(wire.WriteSentence(sentence));
    }
    EXPECT_TRUE(stream.sent.empty());

    // The length lines of WriteLength alone, and the wire stays usable for the next sentence.
    TraceCapture trace(wire);
    wire.WriteLength(kWordTooLong);
    wire.WriteWord("");
    EXPECT_EQ(trace.Lines(),
              (std::vector<std::string>{"Length of word is 268435456", "Length of word is 268435456",
                                        "Word is too long.", "Word to write is ", "Length of word is 0"}));
    EXPECT_TRUE(stream.sent.empty());
    Sentence next;
    next.szSentence.push_back("/ip/hotspot/user/print");
    EXPECT_TRUE(wire.WriteSentence(next));
    EXPECT_EQ(stream.sent, test::Frame({"/ip/hotspot/user/print"}));
}

TEST(WireWrite, FailedOrClosedStreamAnswersFalse) {
    ScriptedStream stream;
    stream.failSends = true;
    ApiWire wire(stream);
    Sentence sentence;
    sentence.szSentence.push_back("/ip/hotspot/user/print");
    EXPECT_FALSE(wire.WriteSentence(sentence));
    EXPECT_EQ(wire.Error().kind, ApiError::kSendFailed);

    ScriptedStream quiet;
    ApiWire closedWire(quiet);
    closedWire.Close();
    TraceCapture trace(closedWire);
    EXPECT_FALSE(closedWire.WriteSentence(sentence));
    EXPECT_TRUE(quiet.sent.empty());
    EXPECT_TRUE(trace.Lines().empty());
}

}  // namespace
}  // namespace routerapi
}  // namespace mk
