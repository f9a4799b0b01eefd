// The decoder alone: bytes fed in any split, sentences and their values out, the bound.
#include <gtest/gtest.h>

#include "routerapi/decoder.h"
#include "routerapi/wire_trace.h"
#include "prefix_table.h"
#include "streams.h"

namespace mk {
namespace routerapi {
namespace {

using test::Frame;
using test::Frames;
using test::PrefixCase;
using test::PrefixTable;
using test::TraceCapture;
using test::Words;

// Remembers the lengths and reply words decoding met.
struct Recorder : DecodeObserver {
    void WordAwaited() override { ++awaited; }
    void PrefixBegun(unsigned, bool) override {}
    void LengthRead(uint32_t length) override { lengths.push_back(length); }
    void WordRead(const char*, size_t) override {}
    // Both length callbacks feed one list, so a prefix leaves a single entry whichever of them
    // reported it.
    void ShortWordRead(const char*, size_t length, bool) override { lengths.push_back(static_cast<uint32_t>(length)); }
    void ReplyWordRead(int32_t type) override { replyWords.push_back(type); }
    int awaited = 0;
    std::vector<uint32_t> lengths;
    std::vector<int32_t> replyWords;
};

// sentences and types run in parallel: types[i] is what ReturnType() gave when sentences[i] ended.
// A sentence cut short by the end of the bytes or by the bound is in neither.
struct Decoded {
    std::vector<Words> sentences;
    std::vector<int32_t> types;
    SentenceDecoder::Status last;
    size_t consumed = 0;
};

// Feeds bytes piece long at a time, decoding sentences until the bytes or the reply end.
Decoded Decode(const std::string& bytes, size_t piece, uint64_t limit = kReplyByteLimit) {
    Recorder recorder;
    SentenceDecoder decoder(recorder);
    decoder.SetReplyByteLimit(limit);
    decoder.StartReply();
    Decoded out;
    WordList store;
    decoder.StartSentence(store);
    size_t fed = 0;
    // Decode moves this cursor past what it took, and it is kept between rounds, so bytes left
    // over are offered again with the next piece. fed starts at 0, so the first call gets an empty
    // range.
    const char* at = bytes.data();
    for (;;) {
        const char* end = bytes.data() + fed;
        out.last = decoder.Decode(at, end);
        if (out.last == SentenceDecoder::kTooLong) break;
        // Going back without feeding matters when one piece holds several sentences: with a piece
        // of 1 << 20 the whole reply is already fed, and falling through would leave the loop
        // after the first sentence.
        if (out.last == SentenceDecoder::kSentenceEnded) {
            Words words;
            for (size_t i = 0; i < store.size(); ++i) words.push_back(store[i]);
            out.sentences.push_back(words);
            out.types.push_back(decoder.ReturnType());
            store.clear();
            decoder.StartSentence(store);
            continue;
        }
        if (fed == bytes.size()) break;
        // piece must be above 0, or fed would stand still. Ten bytes by threes are fed up to 3, 6,
        // 9 and 10.
        fed = std::min(bytes.size(), fed + piece);
    }
    out.consumed = static_cast<size_t>(at - bytes.data());
    return out;
}

// The 206-byte word has a two-byte prefix and the 20009-byte word a three-byte one, so pieces of 1
// split prefixes as well as words.
TEST(Decoder, SentencesComeOutWhateverTheSplit) {
    const std::vector<Words> reply = {{"!re", "=.id=*1", "=name=" + std::string(200, 'a')},
                                      {"!trap", "=message=no such item"},
                                      {"!re", "=comment=" + std::string(20000, 'c')},
                                      {"!done", "=ret=*5"}};
    for (size_t piece : {size_t(1), size_t(3), size_t(127), size_t(1 << 20)}) {
        SCOPED_TRACE(piece);
        Decoded d = Decode(Frames(reply), piece);
        EXPECT_EQ(d.sentences, reply);
        EXPECT_EQ(d.types, (std::vector<int32_t>{kNone, kTrap, kNone, kDone}));
        EXPECT_EQ(d.last, SentenceDecoder::kNeedBytes);
        EXPECT_EQ(d.consumed, Frames(reply).size());
    }
}

// A reply word further on does not set the type, and a longer word that merely starts with one
// does not either: `!done2` gives kNone, as `!re` does.
TEST(Decoder, ReplyWordsCountOnlyFirstAndByTheirWholeWord) {
    Decoded d = Decode(Frames({{"!re", "!done"}, {"!done2"}, {"!fatal", "session terminated"}, {"!trap"}}), 64);
    EXPECT_EQ(d.types, (std::vector<int32_t>{kNone, kNone, kFatal, kTrap}));
}

// A zero byte drops the rest of its 1024-byte piece; a word of nothing but such pieces is the
// empty word and ends the sentence.
TEST(Decoder, ZeroBytesDropTheRestOfTheirPiece) {
    // 2 + 1 + 1021 bytes fill the first 1024-byte piece exactly, so "cd" opens the second. The
    // pieces give "ab" and "cd"; the "e" is lost behind the second zero.
    std::string word = "ab" + std::string(1, '\0') + std::string(1021, 'x') + "cd" + std::string(1, '\0') + "e";
    Decoded d = Decode(Frame({"!re", word, "z"}), 100);
    ASSERT_EQ(d.sentences.size(), 1u);
    EXPECT_EQ(d.sentences[0], (Words{"!re", "abcd", "z"}));
    d = Decode(Frame({"!re", std::string(1, '\0') + "rest", "z"}), 100);
    ASSERT_EQ(d.sentences.size(), 2u);  // the zero-led word ended the first, "z" stands alone
    EXPECT_EQ(d.sentences[0], Words{"!re"});
}

TEST(Decoder, TheBoundStopsBeforeTheWordAndStaysPassed) {
    // The frames take 507 + 7 = 514 bytes, which leaves room under 1000 for the cost of keeping
    // them. Under 400 the 500-byte word is refused once its prefix is read, so the cursor rests at
    // 6, just behind that prefix.
    const std::string bytes = Frame({"!re", std::string(500, 'x')}) + Frame({"!done"});
    Decoded whole = Decode(bytes, 64, 1000);
    EXPECT_EQ(whole.sentences.size(), 2u);
    Decoded cut = Decode(bytes, 64, 400);
    EXPECT_EQ(cut.last, SentenceDecoder::kTooLong);
    EXPECT_TRUE(cut.sentences.empty());
    EXPECT_EQ(cut.consumed, 1u + 3u + 2u) << "the long word's bytes are not taken";
    // What kept words and sentences cost counts too: a flood of empty `!re` sentences.
    std::string flood;
    // A frame is 5 bytes, so the flood is 5000 and passes a limit of 10000 only through the added
    // costs. The second limit is the exact sum of bytes and costs, and reaching it is still
    // allowed.
    for (int i = 0; i < 1000; ++i) flood += Frame({"!re"});
    EXPECT_EQ(Decode(flood, 4096, 2 * flood.size()).last, SentenceDecoder::kTooLong);
    EXPECT_EQ(Decode(flood, 4096, 1000 * (5 + kWordCost + kSentenceCost)).last, SentenceDecoder::kNeedBytes);
}

TEST(Decoder, LengthPrefixAtEveryEdge) {
    std::vector<PrefixCase> cases = PrefixTable();
    // These rows are for reading, so their writeTrace stays empty. The low five bits of the first
    // byte belong to the length: 0xF0 gives 0x10 as its top byte, 0xFF gives 0x1F.
    cases.push_back({0x10000000, std::string("\xF0\x00\x00\x00", 4), {}, "0xfffffff0", "4-byte encoded length"});
    cases.push_back({0x1FFFFFFF, "\xFF\xFF\xFF\xFF", {}, "0xffffffff", "4-byte encoded length"});
    for (const PrefixCase& c : cases) {
        SCOPED_TRACE(c.length);
        Recorder recorder;
        SentenceDecoder decoder(recorder);
        WordList store;
        decoder.StartSentence(store);
        const char* at = c.bytes.data();
        // The status is left unread: no word follows the prefix, and what counts is that the
        // prefix is taken whole and its length reported.
        decoder.Decode(at, c.bytes.data() + c.bytes.size());
        EXPECT_EQ(at, c.bytes.data() + c.bytes.size());
        EXPECT_EQ(recorder.lengths, std::vector<uint32_t>{static_cast<uint32_t>(c.length)});
        // and the trace of the prefix, word for word as it always was
        TraceCapture trace;
        {
            WireTrace wireTrace;
            SentenceDecoder traced(wireTrace);
            traced.StartSentence(store);
            at = c.bytes.data();
            traced.Decode(at, c.bytes.data() + c.bytes.size());
        }
        std::vector<std::string> lines = trace.Lines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
                  (std::vector<std::string>{"Start ReadLength()", "byte1 = " + c.byte1, c.form}));
    }
}

}  // namespace
}  // namespace routerapi
}  // namespace mk
