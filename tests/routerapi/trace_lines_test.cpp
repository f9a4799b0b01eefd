// Every way a trace line is built, line for line: lines longer than the room left or than the
// whole buffer, sentences of more than 64 words, words holding a zero byte, secrets, a prefix
// cut by the close. The expected text is made here from the trace format, apart from the product.
#include <gtest/gtest.h>

#include <cstdio>

#include "routerapi/wire.h"
#include "streams.h"

namespace mk {
namespace routerapi {
namespace {

using test::Frame;
using test::ScriptedStream;
using test::TraceCapture;
using test::Words;

std::string Printed(const char* format, uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// What the trace shows of a word: a secret's name alone.
std::string Shown(const std::string& word) {
    for (const char* name : {"=password=", "=response="}) {
        if (word.compare(0, 10, name) == 0) return name;
    }
    return word;
}

// The lines of one word read with its length prefix: a secret's as a 1-byte prefix of 10.
std::string ReadLines(const std::string& kept, uint32_t lengthOnWire) {
    const std::string shown = Shown(kept);
    const uint32_t length = shown.size() < kept.size() ? 10 : lengthOnWire;
    const int bytes = length < 0x80 ? 1 : length < 0x4000 ? 2 : length < 0x200000 ? 3 : 4;
    const unsigned first = bytes == 1 ? length : bytes == 2 ? 0x80 | length >> 8 : bytes == 3 ? 0xC0 | length >> 16
                                                                                              : 0xE0 | length >> 24;
    std::string lines = "Start ReadLength()\nbyte1 = " +
                        Printed("%#x", static_cast<uint32_t>(static_cast<signed char>(first))) + "\n" +
                        std::to_string(bytes) + "-byte encoded length\nReadWord messageLength=" +
                        Printed("%x", length) + "\n";
    return length == 0 ? lines : lines + "Word = " + shown + "\n";
}

std::string PrintedWords(const Words& words, int32_t returnType) {
    std::string lines = "Sentence Word Count = " + std::to_string(words.size()) +
                        "\nSentence returnType = " + std::to_string(returnType) + "\n";
    for (const std::string& word : words) lines += Shown(word.substr(0, word.find('\0'))) + "\n";
    return lines + "\n";
}

Words ManyWords(size_t count, const char* first) {
    Words words = {first};
    for (size_t i = 1; i < count; ++i) words.push_back("=w" + std::to_string(i) + "=" + std::string(i % 7, 'v'));
    return words;
}

// Lines longer than the room left, exactly as long, or longer than the whole buffer, with text
// gathered before them or not: all of it comes out, whole and in order.
TEST(TraceLines, LinesPastTheRoomLeftOrTheBufferComeOutWholeAndInOrder) {
    const size_t kRoom = TraceBuffer::kCapacity;
    const struct {
        size_t before;
        size_t line;
    } cases[] = {{0, kRoom - 1},   {0, kRoom},        {0, kRoom + 1},      {100, kRoom - 101}, {100, kRoom - 100},
                 {100, kRoom - 99}, {100, 3 * kRoom}, {kRoom - 1, kRoom}, {kRoom, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " bytes, then a line of " + std::to_string(c.line));
        const std::string before = c.before == 0 ? "" : std::string(c.before - 1, 'b') + "\n";
        const std::string line = std::string(c.line - 1, 'l') + "\n";
        TraceCapture trace;
        {
            TraceBuffer buffer;
            buffer.Text(TracePiece{before.data(), before.size()});
            buffer.Text(TracePiece{line.data(), line.size() - 1}, "\n");
            buffer.Text("after\n");
            buffer.Line("%s and %d\n", std::string(c.line, 'p').c_str(), 7);  // a rare line as long
        }
        EXPECT_TRUE(trace.Text() == before + line + "after\n" + std::string(c.line, 'p') + " and 7\n")
            << "the lines came out otherwise";
    }
}

struct ReadCase {
    const char* name;
    Words onWire;
    Words kept;  // as the decoder keeps them: a zero byte drops the rest of its piece
};

// A reply's sentence read, each word's lines, the sentence's, and the sentence printed.
TEST(TraceLines, EachWayTheLinesOfAWordReadAreBuilt) {
    const std::string zeroWord("=comment=ab\0cd", 14);
    const std::vector<ReadCase> cases = {
        {"short words", {"!done", "=ret=*1"}, {"!done", "=ret=*1"}},
        {"2- and 3-byte prefixes, a line longer than the buffer",
         {"!done", "=name=" + std::string(200, 'n'), "=comment=" + std::string(100000, 'c')},
         {"!done", "=name=" + std::string(200, 'n'), "=comment=" + std::string(100000, 'c')}},
        {"a zero byte inside a word", {"!done", zeroWord}, {"!done", "=comment=ab"}},
        {"secrets, short and long",
         {"!done", "=password=pw", "=response=" + std::string(300, 'r'), "=passwords=x"},
         {"!done", "=password=pw", "=response=" + std::string(300, 'r'), "=passwords=x"}},
        {"more than 64 words", ManyWords(70, "!done"), ManyWords(70, "!done")},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool split : {false, true}) {
            ScriptedStream stream(Frame(c.onWire));
            if (split) stream.chunk = test::OneByteAtATime();
            ApiWire wire(stream);
            TraceCapture trace(wire);
            Sentence sentence;
            wire.ReadSentence(sentence);
            wire.Trace().PrintSentence(sentence);
            std::string expected = "ReadSentence\n";
            for (size_t i = 0; i < c.onWire.size(); ++i) {
                expected += ReadLines(c.kept[i], static_cast<uint32_t>(c.onWire[i].size()));
                if (i == 0 && c.kept[0] == "!done") expected += "return Sentence contains !done\n";
            }
            expected += ReadLines("", 0);
            for (size_t i = 0; i < c.kept.size(); ++i) {
                expected += "stReturnSentence.szSentence[" + std::to_string(i) + "] = " + Shown(c.kept[i]) + "\n";
            }
            expected += PrintedWords(c.kept, kDone);
            EXPECT_TRUE(trace.Text() == expected) << (split ? "split, " : "whole, ") << "starts "
                                                  << trace.Text().substr(0, 300);
        }
    }
}

// A listing's block of sentences of more than 64 words, printed as the listing prints it.
TEST(TraceLines, ABlockOfLongSentencesIsPrintedWordForWord) {
    const std::vector<Words> sentences = {ManyWords(65, "!re"), ManyWords(130, "!re"), {"!done"}};
    ScriptedStream stream(test::Frames(sentences));
    ApiWire wire(stream);
    TraceCapture trace(wire);
    Block block;
    ASSERT_TRUE(wire.ReadBlock(block));
    trace.Take();
    wire.Trace().PrintBlock(block);
    std::string expected = "PrintBlock\nBlock Size = 3\n";
    for (size_t i = 0; i < sentences.size(); ++i) expected += PrintedWords(sentences[i], i + 1 == sentences.size() ? kDone : kNone);
    EXPECT_TRUE(trace.Take() == expected);
}

// The close inside a length prefix of 2, 3 or 4 bytes: the prefix's first lines, no length line.
TEST(TraceLines, APrefixCutByTheCloseHasNoLengthLine) {
    const struct {
        size_t length;
        const char* lines;
    } cases[] = {{300, "byte1 = 0xffffff81\n2-byte encoded length\n"},
                 {20000, "byte1 = 0xffffffc0\n3-byte encoded length\n"},
                 {0x200000, "byte1 = 0xffffffe0\n4-byte encoded length\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string reply = Frame({"!re", "=name=" + std::string(c.length - 6, 'x')});
        for (size_t cut = 5; cut < 4 + test::Prefix(c.length).size(); ++cut) {  // after `03 !re` and a byte or more
            ScriptedStream stream(reply.substr(0, cut));
            ApiWire wire(stream);
            TraceCapture trace(wire);
            Sentence sentence;
            wire.ReadSentence(sentence);
            EXPECT_TRUE(trace.Text() == "ReadSentence\n" + ReadLines("!re", 3) + "Start ReadLength()\n" + c.lines +
                                            "Connection closed\n")
                << "cut after " << cut << " bytes:\n"
                << trace.Text();
        }
    }
}

// A word's lines as it is written: what is shown up to its first zero byte, the length of what
// goes on the wire (a secret's: of its name).
std::string WrittenLines(const std::string& word) {
    const size_t length = Shown(word) != word ? 10 : word.size();
    std::string lines = "Word to write is " + Shown(word.substr(0, word.find('\0'))) + "\nLength of word is " +
                        std::to_string(length) + "\n";
    if (length >= 0x200000) return lines + "messageLength < 0x10000000.\n";
    if (length >= 0x4000) return lines + "messageLength < 0x200000.\n";
    if (length >= 0x80) return lines + "messageLength < 0x4000.\n";
    return lines;
}

// A sentence written: printed first, then each word as it is written, with its length.
TEST(TraceLines, EachWayTheLinesOfASentenceWrittenAreBuilt) {
    const std::vector<std::pair<const char*, Words>> cases = {
        {"short words", {"/ip/hotspot/user/print", "=.proplist=name"}},
        {"a word longer than the buffer", {"/ip/hotspot/user/add", "=comment=" + std::string(100000, 'c')}},
        {"a zero byte inside a word", {"/ip/hotspot/user/set", std::string("=comment=ab\0cd", 14)}},
        {"secrets", {"/login", "=name=admin", "=password=pw", "=response=00" + std::string(32, 'f')}},
        {"more than 64 words", ManyWords(70, "/ip/hotspot/user/add")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ScriptedStream stream;
        ApiWire wire(stream);
        Sentence sentence;
        for (const std::string& word : c.second) sentence.szSentence.push_back(word);
        TraceCapture trace(wire);
        ASSERT_TRUE(wire.WriteSentence(sentence));
        std::string expected = "Writing sentence\n" + PrintedWords(c.second, kNone);
        for (const std::string& word : c.second) expected += WrittenLines(word);
        expected += "Word to write is \nLength of word is 0\n";
        EXPECT_TRUE(trace.Text() == expected) << trace.Text().substr(0, 600);
        EXPECT_EQ(stream.sent, Frame(c.second));
    }
}

}  // namespace
}  // namespace routerapi
}  // namespace mk
