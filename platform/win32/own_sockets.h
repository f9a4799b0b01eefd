// The sockets this library holds open. A host that closed its standard output's handle leaves
// the C runtime's descriptor 1 on that value, and the next socket opened may take it: the trace
// is never written to a handle listed here.
#pragma once

#include <cstdint>

namespace mk {
namespace platform {

void SocketOpened(uintptr_t handle);
void SocketClosed(uintptr_t handle);
bool IsOwnSocket(uintptr_t handle);

}  // namespace platform
}  // namespace mk
