// A router that closes, garbles or lists more than one block's worth: False, no hang, no
// desynchronised replies, and a new Init works.
#include <gtest/gtest.h>

#include "router_fixture.h"

using namespace mk::operations;

namespace {

// With the classic login the first command is the router's third sentence.
const char* const kFirstCommand = "3";
// For RemoveUser the third sentence is the user listing, and the fourth is the removal of the
// entry found in it.
const char* const kSecondCommand = "4";

}  // namespace

// A fault such as 3:400 closes after 400 bytes of the third reply. Forty guests take at least 18
// bytes each for =name=guest-0000NN, 720 in all, so that cut falls inside the listing and
// guest-000040 lies beyond it. In the garbled listing even the first guest must not be found.
TEST_F(RouterTest, RouterClosingInTheMiddle) {
    struct Case {
        const char* what;
        std::vector<std::string> faults;
        uint32_t method;
        std::vector<std::u16string> texts;
    } cases[] = {
        {"AddUser answer cut",
         {"--close-reply-at", std::string(kFirstCommand) + ":3"},
         kMethodAddUser,
         {u"new", u"pw"}},
        {"IsUser listing cut",
         {"--close-reply-at", std::string(kFirstCommand) + ":400"},
         kMethodIsUser,
         {u"guest-000040"}},
        {"IsUser listing garbled", {"--garbage-reply", kFirstCommand}, kMethodIsUser, {u"guest-000001"}},
        {"RemoveUser user listing cut",
         {"--close-reply-at", std::string(kFirstCommand) + ":400"},
         kMethodRemoveUser,
         {u"guest-000040"}},
        {"RemoveUser removal answer cut",
         {"--close-reply-at", std::string(kSecondCommand) + ":2"},
         kMethodRemoveUser,
         {u"guest-000001"}},
        {"closed after login", {"--close-after-login"}, kMethodRemoveUser, {u"guest-000001"}},
        {"closed after login", {"--close-after-login"}, kMethodIsUser, {u"guest-000001"}},
        {"closed after login", {"--close-after-login"}, kMethodAddUser, {u"new", u"pw"}},
    };
    for (const Case& c : cases) {
        RouterSimulator local;
        // Version 6.40 takes the classic login, which puts the first command at sentence 3. The
        // faults are bound to connection 1, so the new Init below gets an undisturbed one.
        std::vector<std::string> args = {"--version", "6.40", "--many-users", "40", "--fault-connection", "1"};
        args.insert(args.end(), c.faults.begin(), c.faults.end());
        ASSERT_TRUE(local.Start(args)) << c.what;
        MethodHarness h;
        ASSERT_TRUE(h.Init(local.Port()).boolResult) << c.what;
        Args call;
        for (const std::u16string& text : c.texts) call.Text(text);
        Outcome outcome = h.Call(c.method, call);
        EXPECT_TRUE(outcome.answer) << c.what;
        EXPECT_FALSE(outcome.boolResult) << c.what;
        // The second call must find the connection unusable, not take leftover bytes of the broken
        // reply for its own answer.
        EXPECT_FALSE(h.Call(c.method, call).boolResult) << c.what << ", called again on the closed connection";
        EXPECT_TRUE(LockFreeForOthers(h.lock)) << c.what;
        ASSERT_TRUE(h.Init(local.Port()).boolResult) << c.what << ", new Init";
        Args known;
        // A guest that no case adds or removes, so it has to be listed whichever fault came
        // before.
        known.Text(u"guest-000002");
        EXPECT_TRUE(h.Call(kMethodIsUser, known).boolResult) << c.what << ", after the new Init";
    }
}

TEST_F(RouterTest, ClosedConnectionKeepsEachMethodsWaitsButSendsNothing) {
    StartLoggedIn({"--close-after-login"});
    // Waits until the close has happened; otherwise the first call could still be sent on an open
    // connection and the test would depend on timing.
    ASSERT_TRUE(router.WaitForClosed(1));
    EXPECT_FALSE(Call(kMethodAddUser, {u"new", u"pw"}).boolResult);
    EXPECT_FALSE(Call(kMethodIsUser, {u"default-trial"}).boolResult);
    EXPECT_FALSE(Call(kMethodRemoveUser, {u"default-trial"}).boolResult);
    // In call order: AddUser leaves no event, IsUser its wait of 1000 and RemoveUser its wait of
    // 100, the same as with no connection at all.
    EXPECT_EQ(harness.TakeEvents(), (std::vector<HookEvent>{{"wait 1000", false}, {"wait 100", false}}));
    EXPECT_TRUE(Commands().empty());
}

TEST_F(RouterTest, IsUserFindsTheHundredThousandthUser) {
    StartLoggedIn({"--many-users", "100000"});
    harness.DiscardTrace();
    EXPECT_TRUE(Call(kMethodIsUser, {u"guest-100000"}).boolResult);
    // An absent name can be denied only after the whole listing has been read. AddUser then
    // succeeds only if no sentence of either listing is left over to be taken for its reply.
    EXPECT_FALSE(Call(kMethodIsUser, {u"guest-100001"}).boolResult);
    EXPECT_TRUE(Call(kMethodAddUser, {u"after", u"pw"}).boolResult);
}

// Ids are written in hexadecimal: user and session 200 are *C8, as 12 * 16 + 8 = 200, while the
// single cookie is *1.
TEST_F(RouterTest, RemoveUserListedAfter199OthersAndTheNextCommandReadsItsOwnReply) {
    StartLoggedIn({"--no-default-trial", "--many-users", "200", "--cookie", "guest-000200", "--many-sessions", "200"});
    EXPECT_TRUE(Call(kMethodRemoveUser, {u"guest-000200"}).boolResult);
    EXPECT_EQ(Commands(), (std::vector<Words>{{"/ip/hotspot/user/print"},
                                              {"/ip/hotspot/user/remove", "=.id=*C8"},
                                              {"/ip/hotspot/cookie/print"},
                                              {"/ip/hotspot/cookie/remove", "=.id=*1"},
                                              {"/ip/hotspot/active/print"},
                                              {"/ip/hotspot/active/remove", "=.id=*C8"}}));
    // Three commands in a row check that replies and commands still pair up: the removed name is
    // gone, it can be added again, and its neighbour in the listing is still there.
    EXPECT_FALSE(Call(kMethodIsUser, {u"guest-000200"}).boolResult);
    EXPECT_TRUE(Call(kMethodAddUser, {u"guest-000200", u"pw"}).boolResult);
    EXPECT_TRUE(Call(kMethodIsUser, {u"guest-000199"}).boolResult);
}
