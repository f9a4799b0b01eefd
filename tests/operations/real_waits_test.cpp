// The one place the real waits run: each method waits at least as long as it should.
#include <gtest/gtest.h>

#include <chrono>

#include "router_fixture.h"

using namespace mk::operations;

// Times four calls against the router simulator with real waits in place of recorded ones, and
// checks that each lasts at least its given milliseconds.
TEST_F(RouterTest, RealWaits) {
    StartLoggedIn({"--user", "bob", "--cookie", "bob"});
    // Null takes the recording hook out; the previous hook comes back and is kept for the end.
    mk::platform::WaitFunction recorder = mk::platform::SetWaitHook(nullptr);
    struct Case {
        const char* what;
        uint32_t method;
        std::vector<std::u16string> texts;
        int atLeastMs;
    } cases[] = {
        {"AddUser", kMethodAddUser, {u"carol", u"pw"}, 100},
        {"IsUser", kMethodIsUser, {u"carol"}, 1000},
        {"RemoveUser of one user and one cookie", kMethodRemoveUser, {u"bob"}, 300},
        {"RemoveUser without a match", kMethodRemoveUser, {u"nobody"}, 100},
    };
    for (const Case& c : cases) {
        Args args;
        for (const std::u16string& text : c.texts) args.Text(text);
        auto started = std::chrono::steady_clock::now();
        harness.Call(c.method, args);
        auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        // Only a lower bound, since a busy machine can stretch a wait.
        EXPECT_GE(elapsed.count(), c.atLeastMs) << c.what;
    }
    // The hook outlives this call, so the recorder has to be put back.
    mk::platform::SetWaitHook(recorder);
}
