// The socket code that is the same on every platform: the deadlines, the waits' loops and the
// IPv4 connect; the system calls under them are the platform's.
#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

#include "sockets_common.h"

namespace mk {
namespace platform {

int WaitReady(SocketHandle s, bool forWriting, unsigned milliseconds, long long until, bool* failed) {
    long long end = NowMilliseconds() + milliseconds;
    if (until < end) end = until;
    if (end <= NowMilliseconds()) {
        SetTimedOutError();
        return 0;
    }
    for (;;) {
        long long left = end - NowMilliseconds();
        if (left < 0) left = 0;
        int ready = PollSocket(s, forWriting, static_cast<unsigned>(left), failed);
        if (ready == 0) {
            SetTimedOutError();
            return 0;
        }
        if (ready != kInterrupted) return ready;
    }
}

// A router that stops reading gets what fits now, and the next send waits for it again.
int SendBytes(SocketHandle s, const void* data, int length, long long deadline) {
    for (;;) {
        int ready = WaitReady(s, true, SilenceTimeout(), deadline);
        if (ready <= 0) return ready == 0 ? kSocketTimedOut : -1;
        int sent = TrySend(s, data, length);
        if (sent != kWouldBlock) return sent;
    }
}

int RecvBytes(SocketHandle s, void* data, int length, long long deadline) {
    for (;;) {
        int ready = WaitReady(s, false, SilenceTimeout(), deadline);
        if (ready <= 0) return ready == 0 ? kSocketTimedOut : -1;
        int got = TryReceive(s, data, length);
        if (got != kWouldBlock) return got;
    }
}

bool ConnectIPv4(SocketHandle s, uint32_t addressNetworkOrder, uint16_t port, bool* timedOut, long long deadline) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = addressNetworkOrder;
    return ConnectBounded(s, &address, sizeof(address), timedOut, deadline);
}

bool ConnectAddress(SocketHandle s, const SocketAddress& address, bool* timedOut, long long deadline) {
    return ConnectBounded(s, address.bytes, address.length, timedOut, deadline);
}

}  // namespace platform
}  // namespace mk
