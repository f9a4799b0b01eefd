// CallAsFunc as the component hands it on: the method numbers, what a call works on, the entry point.
#pragma once

#include <cstdint>
#include <memory>

#include "../include/types.h"
#include "../platform/platform.h"

namespace mk {
namespace routerapi {
class ApiConnection;
}

namespace operations {

// Method numbers, as the extension description declares them.
enum MethodNumber : uint32_t {
    kMethodInit = 0,
    kMethodClose = 1,
    kMethodSetComPort = 2,
    kMethodSendMessage = 3,
    kMethodAddUser = 4,
    kMethodRemoveUser = 5,
    kMethodIsUser = 6,
    kMethodCount = 7,
};

// What a method call works on: the component's lock and its one router connection.
struct ConnectionSlot {
    platform::LockStorage& connectionLock;
    std::unique_ptr<routerapi::ApiConnection>& apiConnection;
};

// Runs one method; false only when AddUser, RemoveUser or IsUser get no parameters.
// Never throws.
bool CallAsFunc(ConnectionSlot slot, uint32_t method, tVariant* pvarRetValue, tVariant* paParams, long lSizeArray);

// Closes and frees the connection, if any, and flushes the trace (the component's destructor).
void DropConnection(std::unique_ptr<routerapi::ApiConnection>& apiConnection);

}  // namespace operations
}  // namespace mk
