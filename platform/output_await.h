// Where trace writes may still be under way when a call returns to the host (Windows: a pipe or
// a console, written by a thread of its own), the call waits for them first, so that a host
// ending its process right after loses none.
#pragma once

namespace mk {
namespace platform {

#if defined(_WIN32)
// Waits for the piece under way, at most until the bound it was handed with has passed.
void AwaitOutput();
#else
inline void AwaitOutput() {}  // every write has gone out when WriteOutput returns
#endif

}  // namespace platform
}  // namespace mk
