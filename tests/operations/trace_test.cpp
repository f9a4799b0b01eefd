// The trace of a typical AddUser, line by line: the sentence written, the answer read and printed.
#include <gtest/gtest.h>

#include <sstream>

#include "router_fixture.h"
#include "streams.h"

using namespace mk::operations;

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Reading one word of n bytes below 0x80.
std::vector<std::string> ReadWordLines(const std::string& word) {
    char length[16];
    std::snprintf(length, sizeof(length), "%#x", static_cast<unsigned>(word.size()));
    char hex[16];
    std::snprintf(hex, sizeof(hex), "%x", static_cast<unsigned>(word.size()));
    std::vector<std::string> lines = {"Start ReadLength()", std::string("byte1 = ") + length, "1-byte encoded length",
                                      std::string("ReadWord messageLength=") + hex};
    if (!word.empty()) {
        lines.push_back("Word = " + word);
    }
    return lines;
}

void Append(std::vector<std::string>& lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
}

}  // namespace

TEST_F(RouterTest, TraceOfATypicalAddUser) {
    StartLoggedIn();
    ASSERT_TRUE(Call(kMethodAddUser, {u"guest1", u"s3cret"}).boolResult);
    std::vector<std::string> expected = {
        "Writing sentence",
        "Sentence Word Count = 3",
        "Sentence returnType = 0",
        "/ip/hotspot/user/add",
        "=name=guest1",
        "=password=",
        "",
        "Word to write is /ip/hotspot/user/add",
        "Length of word is 20",
        "Word to write is =name=guest1",
        "Length of word is 12",
        "Word to write is =password=",
        "Length of word is 16",
        "Word to write is ",
        "Length of word is 0",
        "ReadBlock",
        "ReadSentence",
    };
    Append(expected, ReadWordLines("!done"));
    expected.push_back("return Sentence contains !done");
    Append(expected, ReadWordLines("=ret=*1"));
    Append(expected, ReadWordLines(""));
    for (const char* line : {"stReturnSentence.szSentence[0] = !done", "stReturnSentence.szSentence[1] = =ret=*1",
                             "ReadSentence succeeded.", "AddSentenceToBlock Size=1", "AddSentenceToBlock succeeded",
                             "ReadBlock completed successfully", "PrintBlock", "Block Size = 1",
                             "Sentence Word Count = 2", "Sentence returnType = 1", "!done", "=ret=*1", ""}) {
        expected.push_back(line);
    }
    std::vector<std::string> actual = Lines(harness.TakeTrace());
    for (size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
        EXPECT_EQ(i < actual.size() ? actual[i] : "<missing>", i < expected.size() ? expected[i] : "<extra>")
            << "line " << i + 1;
    }
    EXPECT_EQ(harness.TakeEvents(), (std::vector<HookEvent>{{"wait 100", true}}));
}

namespace {
int waitsSeeingHeldBackTrace = 0;
void WaitCheckingTrace(unsigned) {
    if (mk::routerapi::test::TraceHeldBack()) ++waitsSeeingHeldBackTrace;
}
}  // namespace

// Whoever watches the trace sees all of it at each wait, after each call and at the close.
TEST_F(RouterTest, TraceIsWrittenBeforeEachWaitAfterEachCallAndAtTheClose) {
    StartLoggedIn({"--user", "bob", "--user", "bob", "--cookie", "bob"});
    mk::platform::WaitFunction previous = mk::platform::SetWaitHook(WaitCheckingTrace);
    waitsSeeingHeldBackTrace = 0;
    EXPECT_TRUE(Call(kMethodAddUser, {u"guest1", u"pw"}).boolResult);
    EXPECT_FALSE(mk::routerapi::test::TraceHeldBack());
    EXPECT_TRUE(Call(kMethodIsUser, {u"guest1"}).boolResult);
    EXPECT_FALSE(mk::routerapi::test::TraceHeldBack());
    EXPECT_TRUE(Call(kMethodRemoveUser, {u"bob"}).boolResult);  // a wait after each of three removals
    EXPECT_FALSE(mk::routerapi::test::TraceHeldBack());
    EXPECT_EQ(waitsSeeingHeldBackTrace, 0);
    mk::platform::SetWaitHook(previous);
    harness.TakeTrace();
    mk::operations::DropConnection(harness.connection);
    EXPECT_FALSE(mk::routerapi::test::TraceHeldBack());
    EXPECT_EQ(harness.TakeTrace(), "Closing socket\n");
}
