// The replaceable wait and notice and the socket time-outs, shared by every platform.
#include <atomic>
#include <cstdio>
#include <string>

#include "platform.h"

namespace mk {
namespace platform {

namespace {
// The hooks are plain pointers, unlike the atomic time-outs below, so install them while no other
// thread is waiting or showing a notice.
WaitFunction waitHook = nullptr;
NoticeFunction noticeHook = nullptr;
std::atomic<unsigned> connectTimeout(kDefaultConnectTimeoutMs);
std::atomic<unsigned> silenceTimeout(kDefaultSilenceTimeoutMs);
}  // namespace

void Wait(unsigned milliseconds) {
    // Reading the hook once makes the null test and the call use the same pointer.
    WaitFunction hook = waitHook;
    if (hook) {
        hook(milliseconds);
    } else {
        RealWait(milliseconds);
    }
}

void ShowErrorNotice(const char* text) {
    NoticeFunction hook = noticeHook;
    if (hook) {
        hook(text);
    } else {
        RealErrorNotice(text);
    }
}

void WriteErrorNotice(const char* text) {
    const std::string line = std::string("Error: ") + text + "\n";
    WriteBounded(stderr, line.data(), line.size());
}

// Passing the returned pointer back in restores the earlier state, null included.
WaitFunction SetWaitHook(WaitFunction hook) {
    WaitFunction previous = waitHook;
    waitHook = hook;
    return previous;
}

NoticeFunction SetNoticeHook(NoticeFunction hook) {
    NoticeFunction previous = noticeHook;
    noticeHook = hook;
    return previous;
}

// The two values are stored one after the other, so a concurrent reader may see one new and one
// old.
void SetSocketTimeouts(unsigned connectMilliseconds, unsigned silenceMilliseconds) {
    connectTimeout = connectMilliseconds ? connectMilliseconds : kDefaultConnectTimeoutMs;
    silenceTimeout = silenceMilliseconds ? silenceMilliseconds : kDefaultSilenceTimeoutMs;
}

unsigned ConnectTimeout() { return connectTimeout; }

unsigned SilenceTimeout() { return silenceTimeout; }

// Computed on each call, so it follows SetSocketTimeouts; the default is 60000.
unsigned InitTimeout() { return 2 * silenceTimeout; }

}  // namespace platform
}  // namespace mk
