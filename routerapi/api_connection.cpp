#include "api_connection.h"

#include <cstdio>

#include "trace.h"

namespace mk {
namespace routerapi {

int SocketStream::Send(const void* data, int length) { return platform::SendBytes(socketHandle, data, length); }

int SocketStream::Receive(void* data, int capacity) { return platform::RecvBytes(socketHandle, data, capacity); }

ApiConnection::ApiConnection(const std::string& address, const std::string& userName, const std::string& password,
                             int port)
    : stream(socketHandle), wire(stream) {
    Connect(address, port);
    if (socketHandle == platform::kInvalidSocket) throw kConnectFailed;
    if (!Login(userName, password)) {
        CloseSocket();
        throw kLoginFailed;
    }
    Trace("Logged in successfully.\n");
}

ApiConnection::~ApiConnection() {
    if (socketHandle != platform::kInvalidSocket) CloseSocket();
}

void ApiConnection::Connect(const std::string& address, int port) {
    bool started = platform::SocketStartup() == 0;
    if (!started) Trace("WSAStartup - error\n");
    socketHandle = platform::OpenTcpSocket();
    uint32_t target = platform::ParseIPv4(address.c_str());
    uint16_t targetPort = static_cast<uint16_t>(static_cast<unsigned>(port) & 0xFFFF);
    if (socketHandle != platform::kInvalidSocket && platform::ConnectIPv4(socketHandle, target, targetPort)) {
        Trace("Successfully connected to %s\n", address.c_str());
        return;
    }
    std::perror("Connection problem");
    if (socketHandle != platform::kInvalidSocket) {
        CloseSocket();
    } else if (started) {
        platform::SocketCleanup();  // balances the startup even when no socket was made
    }
    socketHandle = platform::kInvalidSocket;
}

bool ApiConnection::Login(const std::string& userName, const std::string& password) {
    return LoginOnWire(wire, userName, password);
}

void ApiConnection::CloseSocket() {
    Trace("Closing socket\n");
    platform::CloseSocket(socketHandle);
    platform::SocketCleanup();
    socketHandle = platform::kInvalidSocket;
    wire.Close();
}

}  // namespace routerapi
}  // namespace mk
