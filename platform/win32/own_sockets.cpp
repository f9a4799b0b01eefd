#include "own_sockets.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace mk {
namespace platform {

namespace {
std::mutex openLock;
std::vector<uintptr_t> open;  // a connection's one socket, or a few while an address is tried
}  // namespace

void SocketOpened(uintptr_t handle) {
    std::lock_guard<std::mutex> lock(openLock);
    open.push_back(handle);
}

void SocketClosed(uintptr_t handle) {
    std::lock_guard<std::mutex> lock(openLock);
    auto found = std::find(open.begin(), open.end(), handle);
    if (found != open.end()) open.erase(found);
}

bool IsOwnSocket(uintptr_t handle) {
    std::lock_guard<std::mutex> lock(openLock);
    return std::find(open.begin(), open.end(), handle) != open.end();
}

}  // namespace platform
}  // namespace mk
