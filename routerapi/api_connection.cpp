#include "api_connection.h"

#include <cstdio>

#include "router_address.h"
#include "trace.h"

namespace mk {
namespace routerapi {

static_assert(platform::kSocketTimedOut == kStreamTimedOut, "one time-out answer through the stream");

int SocketStream::Send(const void* data, int length) { return platform::SendBytes(socketHandle, data, length); }

int SocketStream::Receive(void* data, int capacity) { return platform::RecvBytes(socketHandle, data, capacity); }

ApiConnection::ApiConnection(const std::string& address, const std::string& userName, const std::string& password,
                             int port)
    : stream(socketHandle), wire(stream) {
    Connect(address, port);
    if (socketHandle == platform::kInvalidSocket) {
        wire.Fail(ApiError::kConnectFailed);
        return;
    }
    bool loggedIn = false;
    try {
        loggedIn = Login(userName, password);
    } catch (...) {
        loggedIn = false;
    }
    if (!loggedIn) {
        CloseSocket();
        wire.Fail(ApiError::kLoginFailed);
        return;
    }
    Trace("Logged in successfully.\n");
}

ApiConnection::~ApiConnection() {
    if (socketHandle != platform::kInvalidSocket) CloseSocket();
}

void ApiConnection::Connect(const std::string& address, int port) {
    if (IsTlsForm(address)) {
        ConnectTls(address, static_cast<uint16_t>(static_cast<unsigned>(port) & 0xFFFF));
        return;
    }
    bool started = platform::SocketStartup() == 0;
    if (!started) Trace("WSAStartup - error\n");
    socketHandle = platform::OpenTcpSocket();
    uint32_t target = platform::ParseIPv4(address.c_str());
    uint16_t targetPort = static_cast<uint16_t>(static_cast<unsigned>(port) & 0xFFFF);
    bool timedOut = false;
    if (socketHandle != platform::kInvalidSocket &&
        platform::ConnectIPv4(socketHandle, target, targetPort, &timedOut)) {
        Trace("Successfully connected to %s\n", address.c_str());
        return;
    }
    TraceFlush();
    std::fprintf(stderr, "Connection problem: %s\n", platform::LastSocketErrorText().c_str());
    if (timedOut) Trace("Timed out connecting to %s\n", address.c_str());
    if (socketHandle != platform::kInvalidSocket) {
        CloseSocket();
    } else if (started) {
        platform::SocketCleanup();  // balances the startup even when no socket was made
    }
    socketHandle = platform::kInvalidSocket;
}

// Every address of the host in turn until one connects, then the handshake on that one only:
// a refused certificate is not a reason to try elsewhere.
void ApiConnection::ConnectTls(const std::string& text, uint16_t port) {
    socketHandle = platform::kInvalidSocket;
    RouterAddress address;
    std::string reason;
    if (!ParseTlsAddress(text, address, reason)) {
        Trace("Malformed TLS address: %s\n", reason.c_str());
        return;
    }
    if (platform::SocketStartup() != 0) {
        Trace("WSAStartup - error\n");
        return;
    }
    std::vector<platform::SocketAddress> targets = platform::LookUpHost(address.host.c_str(), port, reason);
    if (targets.empty()) Trace("Could not look up %s: %s\n", address.host.c_str(), reason.c_str());
    std::string connectedTo;
    for (const platform::SocketAddress& target : targets) {
        const std::string shown = platform::AddressText(target);
        platform::SocketHandle attempt = platform::OpenTcpSocketFor(target);
        bool timedOut = false;
        if (attempt != platform::kInvalidSocket && platform::ConnectAddress(attempt, target, &timedOut)) {
            socketHandle = attempt;
            connectedTo = shown;
            break;
        }
        reason = platform::LastSocketErrorText();
        if (timedOut) {
            Trace("Timed out connecting to %s\n", shown.c_str());
        } else {
            Trace("Could not connect to %s: %s\n", shown.c_str(), reason.c_str());
        }
        if (attempt != platform::kInvalidSocket) platform::CloseSocket(attempt);
    }
    if (socketHandle == platform::kInvalidSocket) {
        std::fprintf(stderr, "Connection problem: %s\n", reason.c_str());
        platform::SocketCleanup();
        return;
    }
    if (connectedTo == address.host) {
        Trace("Successfully connected to %s\n", connectedTo.c_str());
    } else {
        Trace("Successfully connected to %s (%s)\n", address.host.c_str(), connectedTo.c_str());
    }
    uint8_t accepted[platform::kSha256Size];
    std::string protocol;
    platform::TlsSession* session = platform::TlsHandshake(
        socketHandle, address.host.c_str(), address.pinned ? address.pin : nullptr, accepted, protocol, reason);
    if (!session) {
        Trace("TLS handshake failed: %s\n", reason.c_str());
        CloseSocket();
        return;
    }
    stream.tls.reset(new TlsStream(session));
    Trace("TLS %s, %s certificate SHA-256 %s\n", protocol.c_str(), address.pinned ? "pinned" : "trusted",
          FingerprintText(accepted).c_str());
}

bool ApiConnection::Login(const std::string& userName, const std::string& password) {
    return LoginOnWire(wire, userName, password);
}

template <typename Step>
auto ApiConnection::Guarded(Step step) -> decltype(step()) {
    try {
        return step();
    } catch (...) {
        if (socketHandle != platform::kInvalidSocket) CloseSocket();
        throw;
    }
}

void ApiConnection::CloseAfterTimeOut() {
    if (wire.Error().kind == ApiError::kTimedOut && socketHandle != platform::kInvalidSocket) CloseSocket();
}

bool ApiConnection::WriteSentence(const Sentence& sentence) {
    bool sent = Guarded([&] { return wire.WriteSentence(sentence); });
    CloseAfterTimeOut();
    return sent;
}

void ApiConnection::ReadSentence(Sentence& sentence) {
    Guarded([&] { wire.ReadSentence(sentence); });
    CloseAfterTimeOut();
}

bool ApiConnection::ReadBlock(Block& block) {
    bool whole = Guarded([&] { return wire.ReadBlock(block); });
    CloseAfterTimeOut();
    return whole;
}

void ApiConnection::CloseSocket() {
    Trace("Closing socket\n");
    stream.tls.reset();  // close_notify goes out before the socket closes
    platform::CloseSocket(socketHandle);
    platform::SocketCleanup();
    socketHandle = platform::kInvalidSocket;
    wire.Close();
}

}  // namespace routerapi
}  // namespace mk
