// BSD sockets standing in for Windows Sockets, each wait bounded by poll(); the waits' loops are
// ../sockets.cpp.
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

#include "../sockets_common.h"

namespace mk {
namespace platform {

long long NowMilliseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A failed connect shows through SO_ERROR, not here.
Readiness PollSocket(SocketHandle s, bool forWriting, unsigned milliseconds) {
    pollfd entry = {static_cast<int>(s), static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
    int ready = poll(&entry, 1, static_cast<int>(milliseconds));
    if (ready > 0) return Readiness::kReady;
    if (ready == 0) return Readiness::kNotReady;
    return errno == EINTR ? Readiness::kInterrupted : Readiness::kFailed;
}

void SetTimedOutError() { errno = ETIMEDOUT; }

Outcome SocketStartup() { return {IoStatus::kDone, ""}; }

void SocketCleanup() {}

int AboveStandardStreams(int descriptor) {
    if (descriptor < 0 || descriptor > 2) return descriptor;
    const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    const int error = errno;
    close(descriptor);
    errno = error;
    return moved;
}

IoStatus ConnectBounded(SocketHandle s, const void* target, unsigned targetSize, long long deadline) {
    const int fd = static_cast<int>(s);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return IoStatus::kFailed;
    int error = 0;
    bool timedOut = false;
    if (connect(fd, static_cast<const sockaddr*>(target), static_cast<socklen_t>(targetSize)) != 0) {
        error = errno;
        if (error == EINPROGRESS || error == EINTR) {
            Readiness ready = WaitReady(s, true, ConnectTimeout(), deadline);
            socklen_t size = sizeof(error);
            if (ready == Readiness::kNotReady) {
                error = ETIMEDOUT;
                timedOut = true;
            } else if (ready == Readiness::kFailed) {
                error = errno;
            } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
                error = errno;
            }
        }
    }
    fcntl(fd, F_SETFL, flags);
    errno = error;
    if (error == 0) return IoStatus::kDone;
    return timedOut ? IoStatus::kTimedOut : IoStatus::kFailed;
}

namespace {

// What a send or receive that answered result did: nothing without a wait is kTimedOut, as TrySend says.
IoResult Moved(ssize_t result) {
    if (result >= 0) return {static_cast<size_t>(result), IoStatus::kDone};
    bool wouldBlock = errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
    return {0, wouldBlock ? IoStatus::kTimedOut : IoStatus::kFailed};
}

}  // namespace

// MSG_NOSIGNAL: a router that closed must not kill the host with SIGPIPE.
IoResult TrySend(SocketHandle s, const void* data, size_t length) {
    return Moved(send(static_cast<int>(s), data, length, MSG_NOSIGNAL | MSG_DONTWAIT));
}

IoResult TryReceive(SocketHandle s, void* data, size_t capacity) {
    IoResult got = Moved(recv(static_cast<int>(s), data, capacity, MSG_DONTWAIT));
    if (got.status == IoStatus::kDone && got.bytes == 0) got.status = IoStatus::kClosed;
    return got;
}

void CloseSocket(SocketHandle s) { close(static_cast<int>(s)); }

std::string LastSocketErrorText() { return std::strerror(errno); }

// SOCK_CLOEXEC: a program the host starts must not inherit the logged-in session.
SocketHandle OpenTcpSocketFor(const SocketAddress& address) {
    int family = reinterpret_cast<const sockaddr*>(address.bytes)->sa_family;
    int fd = AboveStandardStreams(socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd < 0) return kInvalidSocket;
    // Writes go out at once: over TLS the last handshake record and the first request go back
    // to back, and the request would wait for the router's delayed acknowledgement (40 ms and
    // more a login).
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return static_cast<SocketHandle>(fd);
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
