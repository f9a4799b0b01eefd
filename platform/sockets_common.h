// What each platform's sockets (posix/sockets_posix.cpp, win32/sockets_win32.cpp) and name
// lookups give the code they share (sockets.cpp), and what that code gives them. Inside platform/ only.
#pragma once

#include <vector>

#include "platform.h"

struct addrinfo;  // getaddrinfo's list, of the system's headers

namespace mk {
namespace platform {

// What one wait for the socket saw.
enum class Readiness {
    kReady,
    kReadyFailed,  // ready, and the socket shows a failure (Windows: a refused connect)
    kNotReady,  // the time passed
    kInterrupted,  // a signal ended the wait
    kFailed,  // the wait itself failed
};

Readiness PollSocket(SocketHandle s, bool forWriting, unsigned milliseconds);  // one wait of at most milliseconds
void SetTimedOutError();  // the error LastSocketErrorText then reads: timed out
// One send or receive once the socket is ready, without waiting: kTimedOut when nothing could
// move without a wait, a receive's end of stream kClosed.
IoResult TrySend(SocketHandle s, const void* data, size_t length);
IoResult TryReceive(SocketHandle s, void* data, size_t capacity);
// connect() without blocking, then a wait of at most the connect time-out; the socket blocks
// again after. The error LastSocketErrorText reads says why it did not connect.
IoStatus ConnectBounded(SocketHandle s, const void* target, unsigned targetSize, long long deadline);

#ifndef _WIN32
// The descriptor as it is when above 2, else a close-on-exec copy above 2 and the original closed
// (-1 when no copy could be made): a host started with standard output closed (`cmd >&-`) would
// otherwise have our first socket or pipe taken for it, and its trace and errors sent there.
int AboveStandardStreams(int descriptor);
#endif

// Waits until the socket is ready, at most milliseconds and never past until (signals do not
// restart the count), and looks once without waiting when until has passed: never kInterrupted;
// kNotReady sets the timed-out error.
Readiness WaitReady(SocketHandle s, bool forWriting, unsigned milliseconds, long long until);

// The end of a name lookup: every IPv4 and IPv6 address of list, in its order and with port,
// into found.
Outcome AddressesFound(const addrinfo* list, uint16_t port, std::vector<SocketAddress>& found);
const char kLookupTooLong[] = "the name lookup did not end in time";
const char kTooManyLookups[] = "too many name lookups still going";
const char kNoLookupThread[] = "no thread could be made for the name lookup";

}  // namespace platform
}  // namespace mk
