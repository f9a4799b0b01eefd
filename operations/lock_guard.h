// Holds the component's connectionLock for a scope; leaves it on every path out, exceptions included.
#pragma once

#include "../platform/platform.h"
#include "../routerapi/api_connection.h"
#include "call_as_func.h"

namespace mk {
namespace operations {

class ConnectionLockGuard {
public:
    explicit ConnectionLockGuard(ConnectionSlot slot) : lock(&slot.connectionLock), connection(slot.apiConnection) {
        platform::LockEnter(lock);
    }
    ~ConnectionLockGuard() { Leave(); }
    ConnectionLockGuard(const ConnectionLockGuard&) = delete;
    ConnectionLockGuard& operator=(const ConnectionLockGuard&) = delete;

    // Leaves early (before a wait that runs unlocked); later calls do nothing. The trace the
    // connection gathered goes out first, while no other call can add to it, and the listing
    // block gives back the room this call's listings did not need.
    void Leave() {
        if (lock) {
            if (connection) {
                connection->Trace().Flush();
                connection->ListingBlock().GiveBackSpare();
            }
            platform::LockLeave(lock);
            lock = nullptr;
        }
    }

private:
    platform::LockStorage* lock;
    std::unique_ptr<routerapi::ApiConnection>& connection;  // the slot's, whichever it holds by then
};

}  // namespace operations
}  // namespace mk
