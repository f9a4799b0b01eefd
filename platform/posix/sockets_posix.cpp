// BSD sockets standing in for Windows Sockets, each wait bounded by poll().
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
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

namespace {

long long NowMilliseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits until the socket is ready for events, at most milliseconds (signals do not restart the
// count). 1 ready, 0 timed out (errno ETIMEDOUT), -1 failed.
int WaitReady(int fd, short events, unsigned milliseconds) {
    const long long deadline = NowMilliseconds() + milliseconds;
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

SocketHandle OpenTcpSocket() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    return fd < 0 ? kInvalidSocket : static_cast<SocketHandle>(fd);
}

uint32_t ParseIPv4(const char* text) { return inet_addr(text); }

namespace {

// connect() without blocking, then a wait of at most the connect time-out; the socket blocks again after.
bool ConnectBounded(SocketHandle s, const sockaddr* target, socklen_t targetSize, bool* timedOut) {
    if (timedOut) *timedOut = false;
    const int fd = static_cast<int>(s);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return false;
    int error = 0;
    if (connect(fd, target, targetSize) != 0) {
        error = errno;
        if (error == EINPROGRESS || error == EINTR) {
            int ready = WaitReady(fd, POLLOUT, ConnectTimeout());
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

bool ConnectIPv4(SocketHandle s, uint32_t addressNetworkOrder, uint16_t port, bool* timedOut) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = addressNetworkOrder;
    return ConnectBounded(s, reinterpret_cast<sockaddr*>(&address), sizeof(address), timedOut);
}

int SendBytes(SocketHandle s, const void* data, int length) {
    // MSG_NOSIGNAL: a router that closed must not kill the host with SIGPIPE. MSG_DONTWAIT: a
    // router that stops reading gets what fits now, and the next send waits for it again.
    const int fd = static_cast<int>(s);
    for (;;) {
        int ready = WaitReady(fd, POLLOUT, SilenceTimeout());
        if (ready <= 0) return ready == 0 ? kSocketTimedOut : -1;
        ssize_t sent = send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return static_cast<int>(sent);
        }
    }
}

int RecvBytes(SocketHandle s, void* data, int length) {
    const int fd = static_cast<int>(s);
    for (;;) {
        int ready = WaitReady(fd, POLLIN, SilenceTimeout());
        if (ready <= 0) return ready == 0 ? kSocketTimedOut : -1;
        ssize_t got = recv(fd, data, static_cast<size_t>(length), MSG_DONTWAIT);
        if (got >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return static_cast<int>(got);
        }
    }
}

void CloseSocket(SocketHandle s) { close(static_cast<int>(s)); }

std::string LastSocketErrorText() { return std::strerror(errno); }

std::vector<SocketAddress> LookUpHost(const char* host, uint16_t port, std::string& reason) {
    std::vector<SocketAddress> found;
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    int failure = getaddrinfo(host, service.c_str(), &hints, &list);
    if (failure != 0) {
        reason = gai_strerror(failure);
        return found;
    }
    for (addrinfo* a = list; a; a = a->ai_next) {
        if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || a->ai_addrlen > sizeof(SocketAddress::bytes)) {
            continue;
        }
        SocketAddress address = {};
        std::memcpy(address.bytes, a->ai_addr, a->ai_addrlen);
        address.length = static_cast<unsigned>(a->ai_addrlen);
        found.push_back(address);
    }
    freeaddrinfo(list);
    if (found.empty()) reason = "no IPv4 or IPv6 address";
    return found;
}

SocketHandle OpenTcpSocketFor(const SocketAddress& address) {
    int family = reinterpret_cast<const sockaddr*>(address.bytes)->sa_family;
    int fd = socket(family, SOCK_STREAM, 0);
    if (fd < 0) return kInvalidSocket;
    // TLS sends its last handshake record and the first request back to back: without this the
    // request waits for the router's delayed acknowledgement (40 ms and more a login).
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return static_cast<SocketHandle>(fd);
}

bool ConnectAddress(SocketHandle s, const SocketAddress& address, bool* timedOut) {
    return ConnectBounded(s, reinterpret_cast<const sockaddr*>(address.bytes), address.length, timedOut);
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
