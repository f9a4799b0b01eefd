// Holds the component's connectionLock for a scope; leaves it on every path out, exceptions included.
#pragma once

#include "../platform/platform.h"
#include "../routerapi/trace.h"

namespace mk {
namespace operations {

class ConnectionLockGuard {
public:
    explicit ConnectionLockGuard(platform::LockStorage& lock) : lock(&lock) { platform::LockEnter(this->lock); }
    ~ConnectionLockGuard() { Leave(); }
    ConnectionLockGuard(const ConnectionLockGuard&) = delete;
    ConnectionLockGuard& operator=(const ConnectionLockGuard&) = delete;

    // Leaves early (before a wait that runs unlocked); later calls do nothing. The trace the
    // connection gathered goes out first, while no other call can add to it.
    void Leave() {
        if (lock) {
            routerapi::TraceFlush();
            platform::LockLeave(lock);
            lock = nullptr;
        }
    }

private:
    platform::LockStorage* lock;
};

}  // namespace operations
}  // namespace mk
