// Lock, wait and notice of the POSIX platform layer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace platform = mk::platform;

// Holds the lock twice in one thread while a second thread waits for it, then lets go one level at
// a time. The other test puts recorders in place of the wait and the notice, checks what reaches
// them through two file-level variables, and takes them out again to try the real wait and the
// real text on stderr.
TEST(PlatformLock, IsReentrantAndExcludesOtherThreads) {
    platform::LockStorage lock;
    platform::LockInit(&lock);
    platform::LockEnter(&lock);
    platform::LockEnter(&lock);  // the holder may enter again
    bool otherEntered = false;
    std::thread other([&] {
        platform::LockEnter(&lock);
        otherEntered = true;
        platform::LockLeave(&lock);
    });
    // Time for the other thread to reach LockEnter; without it the check could pass only because
    // that thread had not started yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(otherEntered);
    platform::LockLeave(&lock);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(otherEntered);  // still held once
    platform::LockLeave(&lock);
    // Joining first makes the plain bool readable here without a race, and ends the other thread's
    // use of the lock before LockDelete.
    other.join();
    EXPECT_TRUE(otherEntered);
    platform::LockDelete(&lock);
}

namespace {
unsigned lastWait = 0;
std::string lastNotice;
void RecordWait(unsigned ms) { lastWait = ms; }
void RecordNotice(const char* text) { lastNotice = text; }
}  // namespace

TEST(PlatformHooks, ReplaceAndRestoreTheWaitAndTheNotice) {
    EXPECT_EQ(nullptr, platform::SetWaitHook(RecordWait));
    EXPECT_EQ(nullptr, platform::SetNoticeHook(RecordNotice));
    platform::Wait(1000);
    platform::ShowErrorNotice("Could not login.");
    EXPECT_EQ(1000u, lastWait);
    EXPECT_EQ("Could not login.", lastNotice);
    // Setting a hook returns the one it replaces; null brings the built-in behaviour back.
    EXPECT_EQ(RecordWait, platform::SetWaitHook(nullptr));
    EXPECT_EQ(RecordNotice, platform::SetNoticeHook(nullptr));

    auto start = std::chrono::steady_clock::now();
    platform::Wait(100);  // the real wait
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));

    testing::internal::CaptureStderr();
    platform::ShowErrorNotice("Could not connect.");
    EXPECT_EQ("Error: Could not connect.\n", testing::internal::GetCapturedStderr());
}
