// The socket code that is the same on every platform: the deadlines, the waits' loops, the
// connect and the addresses to connect to; the system calls under them are the platform's.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#endif

#include <cstring>

#include "sockets_common.h"

namespace mk {
namespace platform {

Readiness WaitReady(SocketHandle s, bool forWriting, unsigned milliseconds, long long until) {
    long long end = NowMilliseconds() + milliseconds;
    if (until < end) end = until;
    for (;;) {
        long long left = end - NowMilliseconds();
        if (left < 0) left = 0;  // past the end the socket is still looked at once, without waiting
        Readiness ready = PollSocket(s, forWriting, static_cast<unsigned>(left));
        if (ready == Readiness::kNotReady) SetTimedOutError();
        if (ready != Readiness::kInterrupted) return ready;
    }
}

namespace {

// A send or receive that waits for the socket, and again while it would have to wait.
template <typename Move>
IoResult WhenReady(SocketHandle s, bool forWriting, long long deadline, Move move) {
    for (;;) {
        Readiness ready = WaitReady(s, forWriting, SilenceTimeout(), deadline);
        if (ready == Readiness::kNotReady) return {0, IoStatus::kTimedOut};
        if (ready == Readiness::kFailed) return {0, IoStatus::kFailed};
        IoResult moved = move();
        if (moved.status != IoStatus::kTimedOut) return moved;
    }
}

Outcome Connected(IoStatus status) { return {status, status == IoStatus::kDone ? "" : LastSocketErrorText()}; }

}  // namespace

// A router that stops reading gets what fits now, and the next send waits for it again.
IoResult SendBytes(SocketHandle s, const void* data, size_t length, long long deadline) {
    return WhenReady(s, true, deadline, [&] { return TrySend(s, data, length); });
}

IoResult RecvBytes(SocketHandle s, void* data, size_t capacity, long long deadline) {
    return WhenReady(s, false, deadline, [&] { return TryReceive(s, data, capacity); });
}

SocketAddress IPv4Address(uint32_t addressNetworkOrder, uint16_t port) {
    SocketAddress address = {};
    sockaddr_in* ipv4 = reinterpret_cast<sockaddr_in*>(address.bytes);
    ipv4->sin_family = AF_INET;
    ipv4->sin_port = htons(port);
    ipv4->sin_addr.s_addr = addressNetworkOrder;
    address.length = sizeof(sockaddr_in);
    return address;
}

Outcome ConnectAddress(SocketHandle s, const SocketAddress& address, long long deadline) {
    return Connected(ConnectBounded(s, address.bytes, address.length, deadline));
}

Outcome AddressesFound(const addrinfo* list, uint16_t port, std::vector<SocketAddress>& found) {
    for (const addrinfo* a = list; a; a = a->ai_next) {
        if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || a->ai_addrlen > sizeof(SocketAddress::bytes)) {
            continue;
        }
        SocketAddress address = {};
        std::memcpy(address.bytes, a->ai_addr, a->ai_addrlen);
        address.length = static_cast<unsigned>(a->ai_addrlen);
        if (a->ai_family == AF_INET) {
            reinterpret_cast<sockaddr_in*>(address.bytes)->sin_port = htons(port);
        } else {
            reinterpret_cast<sockaddr_in6*>(address.bytes)->sin6_port = htons(port);
        }
        found.push_back(address);
    }
    if (found.empty()) return {IoStatus::kFailed, "no IPv4 or IPv6 address"};
    return {IoStatus::kDone, ""};
}

}  // namespace platform
}  // namespace mk
