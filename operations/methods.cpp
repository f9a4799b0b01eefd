// CallAsFunc's dispatch: the method table's body behind the argument guard; nothing escapes.
#include "call_as_func.h"

#include "../routerapi/api_connection.h"
#include "method_table.h"

namespace mk {
namespace operations {

namespace {

// A number past the table does nothing and answers true, as the three empty methods do.
bool Dispatch(const MethodEntry* entry, ConnectionSlot slot, tVariant* pvarRetValue, const Parameters& parameters) {
    if (!entry || !entry->body) {
        return true;
    }
    if (entry->needsParameters && (parameters.count == 0 || !parameters.array)) {
        TraceRefusal(parameters, 0, "is missing");  // the host raises an exception in the script
        return false;
    }
    entry->body(slot, pvarRetValue, parameters);
    return true;
}

}  // namespace

bool CallAsFunc(ConnectionSlot slot, uint32_t method, tVariant* pvarRetValue, tVariant* paParams, long lSizeArray) {
    const MethodEntry* entry = MethodFor(method);
    bool answer = true;
    try {
        answer = Dispatch(entry, slot, pvarRetValue, Parameters{paParams, lSizeArray, entry});
    } catch (...) {
        if (entry && entry->body) {
            SetResult(pvarRetValue, false);
        }
    }
    return answer;
}

// Its "Closing socket" line reaches the trace now, not when the process ends: a connection's
// trace is flushed as it goes.
void DropConnection(std::unique_ptr<routerapi::ApiConnection>& apiConnection) { apiConnection.reset(); }

}  // namespace operations
}  // namespace mk
