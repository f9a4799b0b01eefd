/*
 * Runs the component inside the test process: it builds the variants by hand, calls CallAsFunc and
 * reduces each outcome to a CallResult. The first driver installs process-wide hooks before its
 * component exists, so that Init already runs without waiting and with the trace going to the null
 * device. Notices gather until TakeNotices empties the list.
 */
#include "component_driver.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/platform.h"
#include "routerapi/trace.h"

namespace {

// Each thread has its own list, so TakeNotices returns only notices raised on the calling thread,
// and drivers on one thread share them.
thread_local std::vector<std::string> notices;

void NoWait(unsigned) {}
void RecordNotice(const char* text) { notices.push_back(text); }

void InstallHooks() {
    static std::once_flag once;
    std::call_once(once, [] {
        mk::platform::SetWaitHook(NoWait);
        mk::platform::SetNoticeHook(RecordNotice);
        mk::routerapi::SetTraceSink(std::fopen("/dev/null", "w"));
    });
}

tVariant Blank(TYPEVAR vt) {
    tVariant v;
    std::memset(&v, 0, sizeof(v));
    v.vt = vt;
    return v;
}

// The variant points into `text` without owning it, so the string must stay alive and unchanged in
// size until the call is over.
tVariant Text(std::u16string& text) {
    tVariant v = Blank(VTYPE_PWSTR);
    v.value.wstr.pwstrVal = &text[0];
    v.value.wstr.wstrLen = static_cast<uint32_t>(text.size());
    return v;
}

CallResult Outcome(bool answer, const tVariant& result) {
    CallResult outcome;
    outcome.answer = answer;
    outcome.isBool = result.vt == VTYPE_BOOL;
    outcome.value = outcome.isBool && result.value.bVal;
    return outcome;
}

}  // namespace

ComponentDriver::ComponentDriver() {
    InstallHooks();
    component = new CAddInNative;
    component->Init(nullptr);
}

ComponentDriver::~ComponentDriver() { DestroyComponent(component); }

CallResult ComponentDriver::Init(uint16_t port, const std::u16string& user, const std::u16string& password) {
    std::u16string name = user;
    std::u16string secret = password;
    tVariant params[4] = {Text(address), Blank(VTYPE_I4), Text(name), Text(secret)};
    params[1].value.lVal = port;
    tVariant result = Blank(VTYPE_EMPTY);
    bool answer = component->CallAsFunc(kInit, &result, params, 4);
    return Outcome(answer, result);
}

CallResult ComponentDriver::Call(uint32_t method, const std::vector<std::u16string>& texts) {
    std::vector<std::u16string> copies = texts;
    std::vector<tVariant> params;
    // Taken by reference: a copy would die at the end of each round and leave its variant
    // dangling.
    for (std::u16string& text : copies) params.push_back(Text(text));
    tVariant result = Blank(VTYPE_EMPTY);
    bool answer = component->CallAsFunc(static_cast<long>(method), &result, params.data(), static_cast<long>(params.size()));
    return Outcome(answer, result);
}

std::vector<std::string> ComponentDriver::TakeNotices() {
    std::vector<std::string> taken;
    taken.swap(notices);
    return taken;
}
