// Placeholder dispatch until the methods land: frame-level answers only.
#include "methods.h"

#include "../routerapi/api_connection.h"

namespace mk {
namespace operations {

bool CallAsFunc(ConnectionSlot, uint32_t method, tVariant* pvarRetValue, tVariant* paParams, long lSizeArray) {
    switch (method) {
        case kMethodAddUser:
        case kMethodRemoveUser:
        case kMethodIsUser:
            if (lSizeArray == 0 || !paParams) {
                return false;
            }
            break;
        case kMethodInit:
            break;
        default:
            return true;
    }
    if (pvarRetValue) {
        pvarRetValue->vt = VTYPE_BOOL;
        pvarRetValue->value.bVal = false;
    }
    return true;
}

void DropConnection(std::unique_ptr<routerapi::ApiConnection>& apiConnection) { apiConnection.reset(); }

}  // namespace operations
}  // namespace mk
