// Init against the router simulator: logging in, replacing and losing the connection, the
// notices under the lock, and what the narrowed texts become.
#include <gtest/gtest.h>

#include "router_fixture.h"

using namespace mk::operations;

namespace {

// Drives Init, and Close after it, against the router simulator and judges a call by its result,
// by whether the harness still holds a connection, and by what the trace and the hooks recorded.
// TakeTrace and TakeEvents hand over what gathered since the last take, so a test about one call
// empties them first. The user calls that follow an Init serve as probes: they show whether a
// connection is in use and which one.
size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace

TEST_F(RouterTest, InitLogsInAndKeepsTheConnection) {
    Start({});
    Outcome outcome = harness.Init(router.Port());
    EXPECT_TRUE(outcome.answer);
    EXPECT_TRUE(outcome.boolResult);
    EXPECT_TRUE(harness.Connected());
    // A good login shows no notice and asks for no wait, so neither hook has recorded anything.
    EXPECT_EQ(harness.TakeEvents(), std::vector<HookEvent>{});
    std::string trace = harness.TakeTrace();
    EXPECT_NE(trace.find("Successfully connected to 127.0.0.1\n"), std::string::npos);
    EXPECT_NE(trace.find("Logged in successfully.\n"), std::string::npos);
}

TEST_F(RouterTest, FailedInitShowsItsNoticeWithTheLockHeld) {
    Start({"--admin-password", "right"});
    struct Case {
        const char* what;
        uint16_t port;
        std::u16string password;
        const char* notice;
    } cases[] = {
        {"nothing listening", FreeUnusedPort(), u"right", "notice Could not connect."},
        {"wrong password", router.Port(), u"wrong", "notice Could not login."},
        {"empty password", router.Port(), u"", "notice Could not login."},
    };
    for (const Case& c : cases) {
        Outcome outcome = harness.Init(c.port, u"admin", c.password);
        EXPECT_TRUE(outcome.answer) << c.what;
        EXPECT_FALSE(outcome.boolResult) << c.what;
        EXPECT_FALSE(harness.Connected()) << c.what;
        // The `true` is lockHeld: the notice has to come while Init still holds the lock. The
        // check below then shows that Init let go of it before returning.
        EXPECT_EQ(harness.TakeEvents(), (std::vector<HookEvent>{{c.notice, true}})) << c.what;
        EXPECT_TRUE(LockFreeForOthers(harness.lock)) << c.what;
    }
    // After three refusals the same harness logs in, so a failed Init leaves nothing behind that
    // blocks the next one.
    EXPECT_TRUE(harness.Init(router.Port(), u"admin", u"right").boolResult);
}

TEST_F(RouterTest, SecondInitClosesTheFirstConnectionBeforeConnecting) {
    Start({});
    ASSERT_TRUE(harness.Init(router.Port()).boolResult);
    // Empties the trace of the first Init; the closing line found below can then come only from
    // the second.
    harness.TakeTrace();
    ASSERT_TRUE(harness.Init(router.Port()).boolResult);
    std::string trace = harness.TakeTrace();
    size_t closing = trace.find("Closing socket\n");
    ASSERT_NE(closing, std::string::npos);
    EXPECT_LT(closing, trace.find("Successfully connected to"));
    EXPECT_EQ(Count(trace, "Closing socket\n"), 1u);
    EXPECT_TRUE(Call(kMethodIsUser, {u"default-trial"}).boolResult);
    // The IsUser command has to be the last thing received on the second connection, which shows
    // that the methods moved over to it.
    std::vector<Words> onSecond = router.ReceivedOn(2);
    ASSERT_FALSE(onSecond.empty());
    EXPECT_EQ(onSecond.back(), Words{"/ip/hotspot/user/print"});
}

TEST_F(RouterTest, FailedInitAfterAGoodOneLeavesNoConnection) {
    StartLoggedIn();
    // The old connection is given up before the new connect is tried, so a port where nobody
    // listens costs the working login too.
    Outcome failed = harness.Init(FreeUnusedPort());
    EXPECT_FALSE(failed.boolResult);
    EXPECT_FALSE(harness.Connected());
    EXPECT_NE(harness.TakeTrace().find("Closing socket\n"), std::string::npos);
    harness.TakeEvents();
    EXPECT_FALSE(Call(kMethodIsUser, {u"default-trial"}).boolResult);
    EXPECT_FALSE(Call(kMethodAddUser, {u"guest1", u"pw"}).boolResult);
    // Without a connection both calls answer False and no command reaches the router.
    EXPECT_TRUE(Commands().empty());
}

TEST_F(RouterTest, UnusableInitParametersLeaveTheCurrentConnection) {
    StartLoggedIn();
    Args numberAsAddress;
    // All four parameters are there, but the address is a number, and only a string is taken as
    // text.
    numberAsAddress.I4(127).I4(router.Port()).Text(u"admin").Text(u"");
    EXPECT_FALSE(harness.Call(kMethodInit, numberAsAddress).boolResult);
    Args tooFew;
    tooFew.Text(u"127.0.0.1").I4(router.Port());
    EXPECT_FALSE(harness.Call(kMethodInit, tooFew).boolResult);
    EXPECT_TRUE(harness.Connected());
    // No closing line means the parameters were checked before the current connection was touched;
    // the IsUser call below shows it still works.
    EXPECT_EQ(harness.TakeTrace().find("Closing socket"), std::string::npos);
    EXPECT_TRUE(Call(kMethodIsUser, {u"default-trial"}).boolResult);
}

TEST_F(RouterTest, CloseLeavesTheConnectionOpen) {
    StartLoggedIn();
    Args none;
    Outcome closed = harness.Call(kMethodClose, none);
    EXPECT_TRUE(closed.answer);
    // Close answers the call but writes no result, so the sentinel put there by the harness
    // survives.
    EXPECT_TRUE(closed.untouched);
    EXPECT_TRUE(Call(kMethodAddUser, {u"guest1", u"pw"}).boolResult);
    EXPECT_EQ(Commands(), (std::vector<Words>{{"/ip/hotspot/user/add", "=name=guest1", "=password=pw"}}));
}

// The port's low 16 bits count; a text unit above U+00FF refuses the call before any connect.
TEST_F(RouterTest, InitPortIsCutAndTextsAboveEightBitsAreRefused) {
    Start({"--admin", "admin", "--admin-password", "pass"});
    // With the router on 8728, the first case passes 65536 + 8728 = 74264, whose low 16 bits are
    // 8728 again. The texts are picked so that cutting units to their low byte would make them
    // valid: U+0131 would become `1`, U+0161 would become `a`, and U+3000 would become a zero that
    // ends the password after `pass`. A login in one of those cases therefore means the text was
    // cut instead of refused.
    struct Case {
        const char* what;
        std::u16string address;
        int32_t port;
        std::u16string user;
        std::u16string password;
        bool loggedIn;
    } cases[] = {
        {"port above 65535", u"127.0.0.1", 65536 + router.Port(), u"admin", u"pass", true},
        {"port as low 16 bits of a negative", u"127.0.0.1", static_cast<int32_t>(0xFFFF0000u | router.Port()), u"admin",
         u"pass", true},
        {"a unit above U+00FF in the address is no cut", u"127.0.0.\u0131", router.Port(), u"admin", u"pass", false},
        {"nor in the name", u"127.0.0.1", router.Port(), u"\u0161dmin", u"pass", false},
        {"nor in the password", u"127.0.0.1", router.Port(), u"admin", u"p\u0161ss", false},
        {"a unit whose low byte is zero does not end the password", u"127.0.0.1", router.Port(), u"admin",
         u"pass\u3000junk", false},
    };
    for (const Case& c : cases) {
        // Built by hand because harness.Init takes a 16-bit port and a fixed address, which can't
        // express these cases.
        Args args;
        args.Text(c.address).I4(c.port).Text(c.user).Text(c.password);
        EXPECT_EQ(harness.Call(kMethodInit, args).boolResult, c.loggedIn) << c.what;
    }
}
