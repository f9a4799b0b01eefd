/*
 * Calls the component through CallAsFunc with parameters packed by Args, and turns the result
 * variant into a CallResult. The constructor installs process-wide hooks before it creates the
 * component; from then on waits return at once and notices gather in a per-thread list that
 * TakeNotices empties.
 */
#include "component_driver.h"

#include <mutex>

#include "args.h"
#include "platform/platform.h"
#include "trace_capture.h"

namespace {

thread_local std::vector<std::string> notices;

void NoWait(unsigned) {}
void RecordNotice(const char* text) { notices.push_back(text); }

void InstallHooks() {
    static std::once_flag once;
    // Drivers may be built on several threads: one installs the hooks, the others wait until it is
    // done.
    std::call_once(once, [] {
        mk::platform::SetWaitHook(NoWait);
        mk::platform::SetNoticeHook(RecordNotice);
        // Static, so it outlives the lambda and lasts until the process exits.
        static mk::routerapi::test::TraceDiscard quiet;
    });
}

CallResult Outcome(bool answer, const tVariant& result) {
    CallResult outcome;
    outcome.answer = answer;
    outcome.isBool = result.vt == VTYPE_BOOL;
    // bVal is read only under VTYPE_BOOL; isBool tells a False answer from a result of another
    // type.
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
    Args args;
    args.Text(address).I4(port).Text(user).Text(password);
    tVariant result = Args::Blank(VTYPE_EMPTY);
    bool answer = component->CallAsFunc(kInit, &result, args.Data(), args.Count());
    return Outcome(answer, result);
}

CallResult ComponentDriver::Call(uint32_t method, const std::vector<std::u16string>& texts) {
    Args args;
    for (const std::u16string& text : texts) args.Text(text);
    tVariant result = Args::Blank(VTYPE_EMPTY);
    bool answer = component->CallAsFunc(static_cast<long>(method), &result, args.Data(), args.Count());
    return Outcome(answer, result);
}

std::vector<std::string> ComponentDriver::TakeNotices() {
    std::vector<std::string> taken;
    taken.swap(notices);
    return taken;
}
