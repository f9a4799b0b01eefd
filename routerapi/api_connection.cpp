#include "api_connection.h"

#include <cstdio>

#include "router_address.h"
#include "tls_handshake.h"
#include "trace.h"

namespace mk {
namespace routerapi {

namespace {

// A socket that could not be opened, as a connect that failed.
platform::Outcome NotOpened() { return {IoStatus::kFailed, platform::LastSocketErrorText()}; }

// "Connection problem: Connection refused" on standard error, within the outputs' bound.
void ReportConnectionProblem(const std::string& reason) {
    const std::string line = "Connection problem: " + reason + "\n";
    platform::WriteBounded(stderr, line.data(), line.size());
}

}  // namespace

IoResult ConnectionStream::Send(const void* data, size_t length) {
    return tls ? tls->Send(data, length, Deadline()) : platform::SendBytes(socketHandle, data, length, Deadline());
}

IoResult ConnectionStream::Receive(void* data, size_t capacity) {
    return tls ? tls->Receive(data, capacity, Deadline())
               : platform::RecvBytes(socketHandle, data, capacity, Deadline());
}

void ConnectionStream::RestartSilenceClock() {
    silenceDeadline = platform::NowMilliseconds() + platform::SilenceTimeout();
}

void ConnectionStream::LeaveOutOfSilence(long long milliseconds) {
    if (silenceDeadline != platform::kNoDeadline) silenceDeadline += milliseconds;
}

ApiConnection::ApiConnection(const std::string& address, const std::string& userName, const std::string& password,
                             int port)
    : stream(socketHandle), wire(stream) {
    stream.SetCallDeadline(platform::NowMilliseconds() + platform::InitTimeout());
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
    stream.SetCallDeadline(platform::kNoDeadline);
    wire.Trace().Line("Logged in successfully.\n");
}

ApiConnection::~ApiConnection() {
    if (socketHandle != platform::kInvalidSocket) CloseSocket();
}

void ApiConnection::Connect(const std::string& address, int port) {
    const uint16_t targetPort = static_cast<uint16_t>(static_cast<unsigned>(port) & 0xFFFF);
    if (IsTlsForm(address)) {
        ConnectTls(address, targetPort);
    } else {
        ConnectPlain(address, targetPort);
    }
}

void ApiConnection::ConnectPlain(const std::string& address, uint16_t targetPort) {
    socketHandle = platform::kInvalidSocket;
    uint32_t target;
    std::string reason;
    if (!ParseDottedIPv4(address, target, reason)) {
        wire.Trace().Line("Not a dotted IPv4 address: %s (%s); a host name takes the tls:// form\n", address.c_str(),
                          reason.c_str());
        return;
    }
    if (target == 0) {
        wire.Trace().Line("Refused address %s: it %s\n", address.c_str(), kThisMachine);
        return;
    }
    bool started = platform::SocketStartup() == 0;
    if (!started) wire.Trace().Line("WSAStartup - error\n");
    socketHandle = platform::OpenTcpSocket();
    const platform::Outcome connected =
        socketHandle == platform::kInvalidSocket
            ? NotOpened()
            : platform::ConnectIPv4(socketHandle, target, targetPort, stream.CallDeadline());
    if (connected.status == IoStatus::kDone) {
        wire.Trace().Line("Successfully connected to %s\n", address.c_str());
        return;
    }
    wire.Trace().Flush();  // its lines before the line on stderr
    ReportConnectionProblem(connected.reason);
    if (connected.status == IoStatus::kTimedOut) wire.Trace().Line("Timed out connecting to %s\n", address.c_str());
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
        wire.Trace().Line("Malformed TLS address: %s\n", reason.c_str());
        return;
    }
    if (platform::SocketStartup() != 0) {
        wire.Trace().Line("WSAStartup - error\n");
        return;
    }
    const long long deadline = stream.CallDeadline();
    std::vector<platform::SocketAddress> targets;
    const platform::Outcome lookup = platform::LookUpHost(address.host.c_str(), port, targets, deadline);
    if (lookup.status != IoStatus::kDone) {
        wire.Trace().Line("Could not look up %s: %s\n", address.host.c_str(), lookup.reason.c_str());
    }
    reason = lookup.reason;
    std::string connectedTo;
    for (size_t i = 0; i < targets.size(); ++i) {
        const platform::SocketAddress& target = targets[i];
        if (platform::NowMilliseconds() >= deadline) {
            wire.Trace().Line("Init's time bound passed: %d more addresses not tried\n",
                              static_cast<int>(targets.size() - i));
            break;
        }
        const std::string shown = platform::AddressText(target);
        platform::SocketHandle attempt = platform::OpenTcpSocketFor(target);
        const platform::Outcome connected =
            attempt == platform::kInvalidSocket ? NotOpened() : platform::ConnectAddress(attempt, target, deadline);
        if (connected.status == IoStatus::kDone) {
            socketHandle = attempt;
            connectedTo = shown;
            break;
        }
        reason = connected.reason;
        if (connected.status == IoStatus::kTimedOut) {
            wire.Trace().Line("Timed out connecting to %s\n", shown.c_str());
        } else {
            wire.Trace().Line("Could not connect to %s: %s\n", shown.c_str(), reason.c_str());
        }
        if (attempt != platform::kInvalidSocket) platform::CloseSocket(attempt);
    }
    if (socketHandle == platform::kInvalidSocket) {
        ReportConnectionProblem(reason);
        platform::SocketCleanup();
        return;
    }
    if (connectedTo == address.host) {
        wire.Trace().Line("Successfully connected to %s\n", connectedTo.c_str());
    } else {
        wire.Trace().Line("Successfully connected to %s (%s)\n", address.host.c_str(), connectedTo.c_str());
    }
    platform::TlsSession* session = TracedTlsHandshake(socketHandle, address, deadline, wire.Trace().Buffer());
    if (!session) {
        CloseSocket();
        return;
    }
    stream.tls.reset(new TlsStream(session));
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
    wire.Trace().Line("Closing socket\n");
    if (stream.tls) stream.tls->End(stream.CallDeadline());  // close_notify goes out before the socket closes
    stream.tls.reset();
    platform::CloseSocket(socketHandle);
    platform::SocketCleanup();
    socketHandle = platform::kInvalidSocket;
    wire.Close();
}

}  // namespace routerapi
}  // namespace mk
