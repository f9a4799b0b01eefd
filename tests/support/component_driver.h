// A CAddInNative driven in-process as a host drives it, with the waits replaced and the notices
// recorded per thread, so that several objects can be exercised side by side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "component/addin_native.h"
#include "operations/call_as_func.h"

// What one CallAsFunc gave back.
struct CallResult {
    bool answer = false;  // CallAsFunc's own return
    bool isBool = false;  // the result is VTYPE_BOOL
    bool value = false;  // its bVal
};

class ComponentDriver {
public:
    ComponentDriver();  // also installs the process-wide hooks and quiets the trace
    ~ComponentDriver();
    ComponentDriver(const ComponentDriver&) = delete;
    ComponentDriver& operator=(const ComponentDriver&) = delete;

    void UseAddress(const std::u16string& text) { address = text; }  // Init's first parameter from now on
    CallResult Init(uint16_t port, const std::u16string& user = u"admin", const std::u16string& password = u"");
    CallResult Call(uint32_t method, const std::vector<std::u16string>& texts);

    // Notices shown on this thread since the last take: {"Could not login."}.
    static std::vector<std::string> TakeNotices();

private:
    IComponentBase* component;
    std::u16string address = u"127.0.0.1";
};

// The method numbers as operations/call_as_func.h declares them.
const uint32_t kInit = mk::operations::kMethodInit;
const uint32_t kAddUser = mk::operations::kMethodAddUser;
const uint32_t kRemoveUser = mk::operations::kMethodRemoveUser;
const uint32_t kIsUser = mk::operations::kMethodIsUser;
