// The replaceable wait and notice, shared by every platform.
#include "platform.h"

namespace mk {
namespace platform {

namespace {
WaitFunction waitHook = nullptr;
NoticeFunction noticeHook = nullptr;
}  // namespace

void Wait(unsigned milliseconds) {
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

}  // namespace platform
}  // namespace mk
