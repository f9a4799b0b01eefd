// The trace of a typical AddUser, line by line, as the host scripts' golden holds it; when it is written.
#include <gtest/gtest.h>

#include <fstream>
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

}  // namespace

TEST_F(RouterTest, TraceOfATypicalAddUser) {
    StartLoggedIn();
    ASSERT_TRUE(Call(kMethodAddUser, {u"guest1", u"s3cret"}).boolResult);
    // The host scripts' golden (tests/methods/scripts/adduser.trace), between the login and the close.
    std::ifstream golden(MK_ADDUSER_TRACE);
    ASSERT_TRUE(golden) << MK_ADDUSER_TRACE;
    std::vector<std::string> expected;
    for (std::string line; std::getline(golden, line);) expected.push_back(line);
    ASSERT_GE(expected.size(), 2u);
    ASSERT_EQ(expected.front(), "Logged in successfully.");
    ASSERT_EQ(expected.back(), "Closing socket");
    expected = std::vector<std::string>(expected.begin() + 1, expected.end() - 1);
    std::vector<std::string> actual = Lines(harness.TakeTrace());
    for (size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
        EXPECT_EQ(i < actual.size() ? actual[i] : "<missing>", i < expected.size() ? expected[i] : "<extra>")
            << "line " << i + 1;
    }
    EXPECT_EQ(harness.TakeEvents(), (std::vector<HookEvent>{{"wait 100", true}}));
}

namespace {
MethodHarness* watched = nullptr;
int waitsSeeingHeldBackTrace = 0;
// Text the watched harness's connection gathered, or the sink's stdio buffer holds.
bool HeldBack() {
    const auto& connection = watched->connection;
    return mk::routerapi::test::TraceHeldBack(connection ? &connection->Trace().Buffer() : nullptr);
}
void WaitCheckingTrace(unsigned) {
    if (HeldBack()) ++waitsSeeingHeldBackTrace;
}
}  // namespace

// Whoever watches the trace sees all of it at each wait, after each call and at the close.
TEST_F(RouterTest, TraceIsWrittenBeforeEachWaitAfterEachCallAndAtTheClose) {
    StartLoggedIn({"--user", "bob", "--user", "bob", "--cookie", "bob"});
    watched = &harness;
    mk::platform::WaitFunction previous = mk::platform::SetWaitHook(WaitCheckingTrace);
    waitsSeeingHeldBackTrace = 0;
    EXPECT_TRUE(Call(kMethodAddUser, {u"guest1", u"pw"}).boolResult);
    EXPECT_FALSE(HeldBack());
    EXPECT_TRUE(Call(kMethodIsUser, {u"guest1"}).boolResult);
    EXPECT_FALSE(HeldBack());
    EXPECT_TRUE(Call(kMethodRemoveUser, {u"bob"}).boolResult);  // a wait after each of three removals
    EXPECT_FALSE(HeldBack());
    EXPECT_EQ(waitsSeeingHeldBackTrace, 0);
    mk::platform::SetWaitHook(previous);
    harness.TakeTrace();
    mk::operations::DropConnection(harness.connection);
    EXPECT_FALSE(HeldBack());
    EXPECT_EQ(harness.TakeTrace(), "Closing socket\n");
}
