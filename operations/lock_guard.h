// Holds the component's connectionLock for a scope; leaves it on every path out, exceptions included.
#pragma once

#include "../platform/platform.h"

namespace mk {
namespace operations {

class ConnectionLockGuard {
public:
    explicit ConnectionLockGuard(platform::LockStorage& lock) : lock(&lock) { platform::LockEnter(this->lock); }
    ~ConnectionLockGuard() { Leave(); }
    ConnectionLockGuard(const ConnectionLockGuard&) = delete;
    ConnectionLockGuard& operator=(const ConnectionLockGuard&) = delete;

    // Leaves early (before a wait that runs unlocked); later calls do nothing.
    void Leave() {
        if (lock) {
            platform::LockLeave(lock);
            lock = nullptr;
        }
    }

private:
    platform::LockStorage* lock;
};

}  // namespace operations
}  // namespace mk
