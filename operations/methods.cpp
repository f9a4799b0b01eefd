// CallAsFunc's dispatch: the argument guard, the method, the trace flushed; nothing escapes.
#include "methods.h"

#include "../routerapi/api_connection.h"
#include "../routerapi/trace.h"
#include "operations.h"

namespace mk {
namespace operations {

namespace {

bool Dispatch(ConnectionSlot slot, uint32_t method, tVariant* pvarRetValue, const Parameters& parameters) {
    switch (method) {
        case kMethodInit:
            Init(slot, pvarRetValue, parameters);
            return true;
        case kMethodAddUser:
        case kMethodRemoveUser:
        case kMethodIsUser:
            if (parameters.count == 0 || !parameters.array) {
                return false;
            }
            break;
        default:
            return true;
    }
    if (method == kMethodAddUser) {
        AddUser(slot, pvarRetValue, parameters);
    } else if (method == kMethodRemoveUser) {
        RemoveUser(slot, pvarRetValue, parameters);
    } else {
        IsUser(slot, pvarRetValue, parameters);
    }
    return true;
}

bool SetsResult(uint32_t method) {
    return method == kMethodInit || method == kMethodAddUser || method == kMethodRemoveUser ||
           method == kMethodIsUser;
}

}  // namespace

bool CallAsFunc(ConnectionSlot slot, uint32_t method, tVariant* pvarRetValue, tVariant* paParams, long lSizeArray) {
    bool answer = true;
    try {
        answer = Dispatch(slot, method, pvarRetValue, Parameters{paParams, lSizeArray});
    } catch (...) {
        if (SetsResult(method)) {
            SetResult(pvarRetValue, false);
        }
    }
    try {
        routerapi::TraceFlush();
    } catch (...) {
    }
    return answer;
}

// Its "Closing socket" line reaches the trace now, not when the process ends.
void DropConnection(std::unique_ptr<routerapi::ApiConnection>& apiConnection) {
    apiConnection.reset();
    routerapi::TraceFlush();
}

}  // namespace operations
}  // namespace mk
