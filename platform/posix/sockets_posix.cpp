// BSD sockets standing in for Windows Sockets, each wait bounded by poll().
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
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

bool ConnectIPv4(SocketHandle s, uint32_t addressNetworkOrder, uint16_t port, bool* timedOut) {
    if (timedOut) *timedOut = false;
    const int fd = static_cast<int>(s);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = addressNetworkOrder;
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return false;
    int error = 0;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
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

}  // namespace platform
}  // namespace mk
