// BSD sockets standing in for Windows Sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "../platform.h"

namespace mk {
namespace platform {

int SocketStartup() { return 0; }

void SocketCleanup() {}

SocketHandle OpenTcpSocket() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    return fd < 0 ? kInvalidSocket : static_cast<SocketHandle>(fd);
}

uint32_t ParseIPv4(const char* text) { return inet_addr(text); }

bool ConnectIPv4(SocketHandle s, uint32_t addressNetworkOrder, uint16_t port) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = addressNetworkOrder;
    int result;
    do {
        result = connect(static_cast<int>(s), reinterpret_cast<sockaddr*>(&address), sizeof(address));
    } while (result < 0 && errno == EINTR);
    return result == 0;
}

int SendBytes(SocketHandle s, const void* data, int length) {
    // MSG_NOSIGNAL: a router that closed must not kill the host with SIGPIPE.
    ssize_t sent;
    do {
        sent = send(static_cast<int>(s), data, static_cast<size_t>(length), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return static_cast<int>(sent);
}

int RecvBytes(SocketHandle s, void* data, int length) {
    ssize_t got;
    do {
        got = recv(static_cast<int>(s), data, static_cast<size_t>(length), 0);
    } while (got < 0 && errno == EINTR);
    return static_cast<int>(got);
}

void CloseSocket(SocketHandle s) { close(static_cast<int>(s)); }

}  // namespace platform
}  // namespace mk
