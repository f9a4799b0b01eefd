// BSD sockets standing in for Windows Sockets, each wait bounded by poll().
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "../platform.h"

namespace mk {
namespace platform {

long long NowMilliseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

namespace {

// Waits until the socket is ready for events, at most milliseconds and never past until (signals
// do not restart the count). 1 ready, 0 timed out (errno ETIMEDOUT), -1 failed.
int WaitReady(int fd, short events, unsigned milliseconds, long long until) {
    long long deadline = NowMilliseconds() + milliseconds;
    if (until < deadline) deadline = until;
    if (deadline <= NowMilliseconds()) {
        errno = ETIMEDOUT;
        return 0;
    }
    for (;;) {
        long long left = deadline - NowMilliseconds();
        if (left < 0) left = 0;
        pollfd entry = {fd, events, 0};
        int ready = poll(&entry, 1, static_cast<int>(left));
        if (ready > 0) return 1;
        if (ready == 0) {
            errno = ETIMEDOUT;
            return 0;
        }
        if (errno != EINTR) return -1;
    }
}

}  // namespace

int SocketStartup() { return 0; }

void SocketCleanup() {}

// SOCK_CLOEXEC: a program the host starts must not inherit the logged-in session.
SocketHandle OpenTcpSocket() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return fd < 0 ? kInvalidSocket : static_cast<SocketHandle>(fd);
}

namespace {

// connect() without blocking, then a wait of at most the connect time-out; the socket blocks again after.
bool ConnectBounded(SocketHandle s, const sockaddr* target, socklen_t targetSize, bool* timedOut, long long deadline) {
    if (timedOut) *timedOut = false;
    const int fd = static_cast<int>(s);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return false;
    int error = 0;
    if (connect(fd, target, targetSize) != 0) {
        error = errno;
        if (error == EINPROGRESS || error == EINTR) {
            int ready = WaitReady(fd, POLLOUT, ConnectTimeout(), deadline);
            socklen_t size = sizeof(error);
            if (ready == 0) {
                error = ETIMEDOUT;
                if (timedOut) *timedOut = true;
            } else if (ready < 0) {
                error = errno;
            } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
                error = errno;
            }
        }
    }
    fcntl(fd, F_SETFL, flags);
    errno = error;
    return error == 0;
}

}  // namespace

bool ConnectIPv4(SocketHandle s, uint32_t addressNetworkOrder, uint16_t port, bool* timedOut, long long deadline) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = addressNetworkOrder;
    return ConnectBounded(s, reinterpret_cast<sockaddr*>(&address), sizeof(address), timedOut, deadline);
}

int SendBytes(SocketHandle s, const void* data, int length, long long deadline) {
    // MSG_NOSIGNAL: a router that closed must not kill the host with SIGPIPE. MSG_DONTWAIT: a
    // router that stops reading gets what fits now, and the next send waits for it again.
    const int fd = static_cast<int>(s);
    for (;;) {
        int ready = WaitReady(fd, POLLOUT, SilenceTimeout(), deadline);
        if (ready <= 0) return ready == 0 ? kSocketTimedOut : -1;
        ssize_t sent = send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return static_cast<int>(sent);
        }
    }
}

int RecvBytes(SocketHandle s, void* data, int length, long long deadline) {
    const int fd = static_cast<int>(s);
    for (;;) {
        int ready = WaitReady(fd, POLLIN, SilenceTimeout(), deadline);
        if (ready <= 0) return ready == 0 ? kSocketTimedOut : -1;
        ssize_t got = recv(fd, data, static_cast<size_t>(length), MSG_DONTWAIT);
        if (got >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return static_cast<int>(got);
        }
    }
}

void CloseSocket(SocketHandle s) { close(static_cast<int>(s)); }

std::string LastSocketErrorText() { return std::strerror(errno); }

SocketHandle OpenTcpSocketFor(const SocketAddress& address) {
    int family = reinterpret_cast<const sockaddr*>(address.bytes)->sa_family;
    int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return kInvalidSocket;
    // TLS sends its last handshake record and the first request back to back: without this the
    // request waits for the router's delayed acknowledgement (40 ms and more a login).
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return static_cast<SocketHandle>(fd);
}

bool ConnectAddress(SocketHandle s, const SocketAddress& address, bool* timedOut, long long deadline) {
    return ConnectBounded(s, reinterpret_cast<const sockaddr*>(address.bytes), address.length, timedOut, deadline);
}

std::string AddressText(const SocketAddress& address) {
    char text[INET6_ADDRSTRLEN] = "";
    const sockaddr* a = reinterpret_cast<const sockaddr*>(address.bytes);
    if (a->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof(text));
    } else {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof(text));
    }
    return text;
}

}  // namespace platform
}  // namespace mk
