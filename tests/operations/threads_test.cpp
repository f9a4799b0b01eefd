// Two component objects on two threads at once, and one object called from two threads: each
// call's sentences and answer stay together, because each object's lock serialises its calls.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "router_fixture.h"

using namespace mk::operations;

namespace {

const int kRounds = 40;

// Adds, finds and removes users prefix-0 ... on one object; counts the results that were wrong.
void Churn(MethodHarness& harness, const std::u16string& prefix, std::atomic<int>& wrong) {
    for (int round = 0; round < kRounds; ++round) {
        std::string number = std::to_string(round);
        std::u16string name = prefix + std::u16string(number.begin(), number.end());
        Args add;
        add.Text(name).Text(u"pw");
        Args one;
        one.Text(name);
        wrong += !harness.Call(kMethodAddUser, add).boolResult;
        wrong += !harness.Call(kMethodIsUser, one).boolResult;
        wrong += !harness.Call(kMethodRemoveUser, one).boolResult;
        wrong += harness.Call(kMethodIsUser, one).boolResult;
    }
}

}  // namespace

TEST_F(RouterTest, TwoObjectsOnTwoThreads) {
    Start({});
    MethodHarness other;
    ASSERT_TRUE(harness.Init(router.Port()).boolResult);
    ASSERT_TRUE(other.Init(router.Port()).boolResult);
    std::atomic<int> wrong(0);
    std::thread first([&] { Churn(harness, u"first-", wrong); });
    std::thread second([&] { Churn(other, u"second-", wrong); });
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(router.Connections(), 2);
}

TEST_F(RouterTest, OneObjectFromTwoThreads) {
    StartLoggedIn();
    std::atomic<int> wrong(0);
    std::thread first([&] { Churn(harness, u"first-", wrong); });
    std::thread second([&] { Churn(harness, u"second-", wrong); });
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(router.Connections(), 1);
}

TEST_F(RouterTest, InitOnOneThreadWhileAnotherUsesTheObject) {
    StartLoggedIn();
    std::atomic<int> wrong(0);
    std::thread user([&] { Churn(harness, u"user-", wrong); });
    for (int i = 0; i < 10; ++i) {
        wrong += !harness.Init(router.Port()).boolResult;
    }
    user.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(router.Connections(), 11);
}
