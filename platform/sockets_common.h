// What each platform's sockets (posix/sockets_posix.cpp, win32/sockets_win32.cpp) give the
// socket code both share (sockets.cpp). Inside platform/ only.
#pragma once

#include "platform.h"

namespace mk {
namespace platform {

const int kInterrupted = -3;  // PollSocket: a signal ended the wait
const int kWouldBlock = -4;  // TrySend / TryReceive: nothing could move without waiting

// One wait of at most milliseconds for the socket to be ready: 1 ready, 0 not, -1 failed, or
// kInterrupted. *failed, when asked: the socket showed a failure (a refused connect).
int PollSocket(SocketHandle s, bool forWriting, unsigned milliseconds, bool* failed);
void SetTimedOutError();  // the error LastSocketErrorText then reads: timed out
// One send or receive once the socket is ready: bytes, kWouldBlock, or < 0 failed.
int TrySend(SocketHandle s, const void* data, int length);
int TryReceive(SocketHandle s, void* data, int length);
// connect() without blocking, then a wait of at most the connect time-out; the socket blocks again after.
bool ConnectBounded(SocketHandle s, const void* target, unsigned targetSize, bool* timedOut, long long deadline);

// Waits until the socket is ready, at most milliseconds and never past until (signals do not
// restart the count): 1 ready, 0 timed out (SetTimedOutError), -1 failed.
int WaitReady(SocketHandle s, bool forWriting, unsigned milliseconds, long long until, bool* failed = nullptr);

}  // namespace platform
}  // namespace mk
