// Calls the methods in-process as the component does, with the waits and the notice recorded.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "args.h"
#include "operations/call_as_func.h"
#include "platform/platform.h"
#include "trace_capture.h"
#include "routerapi/api_connection.h"

// A wait or a notice, and whether the calling method held its connectionLock at that moment.
struct HookEvent {
    std::string what;  // "wait 100", "notice Could not connect."
    bool lockHeld;
    bool operator==(const HookEvent& other) const { return what == other.what && lockHeld == other.lockHeld; }
};
std::ostream& operator<<(std::ostream& out, const HookEvent& event);

// What one CallAsFunc gave back.
struct Outcome {
    bool answer;
    bool untouched;  // the result tVariant is exactly as passed
    bool boolResult;  // meaningful when !untouched: vt is VTYPE_BOOL and this is bVal
};

class MethodHarness {
public:
    MethodHarness();
    ~MethodHarness();
    MethodHarness(const MethodHarness&) = delete;
    MethodHarness& operator=(const MethodHarness&) = delete;

    Outcome Call(uint32_t method, Args& args);
    Outcome Call(uint32_t method, Args& args, long count);  // lSizeArray as given
    Outcome CallNoParams(uint32_t method);  // null paParams, lSizeArray 0
    Outcome Init(uint16_t port, const std::u16string& user = u"admin", const std::u16string& password = u"");

    bool Connected() const { return connection != nullptr; }
    std::vector<HookEvent> TakeEvents();  // what the hooks saw since the last take, on this harness
    std::string TakeTrace();  // the router client's trace since the last take
    void DiscardTrace();  // from now on the trace goes nowhere (listings of 100,000 entries)

    mk::platform::LockStorage lock;
    std::unique_ptr<mk::routerapi::ApiConnection> connection;

private:
    mk::routerapi::test::TraceCapture trace;
};

// True when another thread can enter lock right now.
bool LockFreeForOthers(mk::platform::LockStorage& lock);
