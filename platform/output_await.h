// Where trace writes may still be under way when a call returns to the host (Windows: a pipe or
// a console, written by a thread of its own), the call waits for them first, so that a host
// ending its process right after loses none, and leaves no thread of the writes behind.
#pragma once

namespace mk {
namespace platform {

#if defined(_WIN32)
// Waits for the pieces under way, each at most until the bound it was handed with has passed;
// then ends the thread that wrote them, unless one is still held.
void AwaitOutput();
#else
inline void AwaitOutput() {}  // every write has gone out when WriteOutput returns
#endif

}  // namespace platform
}  // namespace mk
