// How Init reaches the router, one way for both forms: the address read, the router's addresses
// found (a dotted address is its own, a tls:// name is looked up), each tried in turn until one
// connects, then the TLS handshake on that socket when the address asks for TLS.
#include <cstdio>

#include "api_connection.h"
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

bool ApiConnection::Connect(const std::string& text, int port, std::string& why) {
    socketHandle = platform::kInvalidSocket;
    RouterAddress address;
    if (!ParseRouterAddress(text, address, why)) {
        wire.Trace().Line("%s\n", why.c_str());
        return false;
    }
    // A failed startup is said and the connect goes on all the same: its own failure then tells.
    const bool started = platform::SocketStartup().status == IoStatus::kDone;
    if (!started) wire.Trace().Line("WSAStartup - error\n");
    if (!ConnectToAny(address, static_cast<uint16_t>(static_cast<unsigned>(port) & 0xFFFF), started, why)) {
        return false;
    }
    if (!address.tls) return true;
    // On the connected socket only: a refused certificate is no reason to try elsewhere.
    platform::TlsSession* session =
        TracedTlsHandshake(socketHandle, address, stream.CallDeadline(), wire.Trace().Buffer(), why);
    if (!session) {
        CloseSocket();
        return false;
    }
    stream.tls.reset(new TlsStream(session));
    return true;
}

// A failed connect ends with the last reason on standard error, then the last attempt's socket
// closed ("Closing socket"). Each address the tls form tries says how it failed; the plain
// form's one address leaves that to standard error, but for a time-out.
bool ApiConnection::ConnectToAny(const RouterAddress& address, uint16_t port, bool started, std::string& why) {
    const long long deadline = stream.CallDeadline();
    std::vector<platform::SocketAddress> targets;
    std::string reason;  // the last failure's, in the system's words
    if (address.dotted) {
        targets.push_back(platform::IPv4Address(address.ipv4, port));
    } else {
        const platform::Outcome lookup = platform::LookUpHost(address.host.c_str(), port, targets, deadline);
        if (lookup.status != IoStatus::kDone) {
            reason = lookup.reason;
            why = "Could not look up " + address.host + ": " + reason;
            wire.Trace().Line("%s\n", why.c_str());
        }
    }
    platform::SocketHandle attempt = platform::kInvalidSocket;
    for (size_t i = 0; i < targets.size(); ++i) {
        if (platform::NowMilliseconds() >= deadline) {
            why = "Init's time bound passed: " + std::to_string(targets.size() - i) + " more addresses not tried";
            wire.Trace().Line("%s\n", why.c_str());
            if (reason.empty()) reason = why;
            break;
        }
        if (attempt != platform::kInvalidSocket) platform::CloseSocket(attempt);  // the one before, refused
        const std::string shown = platform::AddressText(targets[i]);
        attempt = platform::OpenTcpSocketFor(targets[i]);
        const platform::Outcome connected =
            attempt == platform::kInvalidSocket ? NotOpened() : platform::ConnectAddress(attempt, targets[i], deadline);
        if (connected.status == IoStatus::kDone) {
            socketHandle = attempt;
            if (shown == address.host) {
                wire.Trace().Line("Successfully connected to %s\n", shown.c_str());
            } else {
                wire.Trace().Line("Successfully connected to %s (%s)\n", address.host.c_str(), shown.c_str());
            }
            return true;
        }
        reason = connected.reason;
        if (connected.status == IoStatus::kTimedOut) {
            why = "Timed out connecting to " + shown;
            wire.Trace().Line("%s\n", why.c_str());
        } else {
            why = "Could not connect to " + shown + ": " + reason;
            if (address.tls) wire.Trace().Line("%s\n", why.c_str());
        }
    }
    wire.Trace().Flush();  // its lines before the line on standard error
    ReportConnectionProblem(reason);
    if (attempt == platform::kInvalidSocket) {
        if (started) platform::SocketCleanup();  // balances the startup
        return false;
    }
    socketHandle = attempt;
    CloseSocket();
    return false;
}

}  // namespace routerapi
}  // namespace mk
