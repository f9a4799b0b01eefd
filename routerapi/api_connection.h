// One logged-in TCP connection to the router's API service.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "../platform/platform.h"
#include "byte_stream.h"
#include "router_address.h"
#include "tls_stream.h"
#include "wire.h"

namespace mk {
namespace routerapi {

// The connection's bytes: the socket itself, or TLS over it once a handshake succeeded. Each
// wait ends by the silence clock the wire restarts a sentence, and by the call's deadline while
// one is set (a whole Init).
class ConnectionStream : public ByteStream {
public:
    explicit ConnectionStream(platform::SocketHandle& socketHandle) : socketHandle(socketHandle) {}
    IoResult Send(const void* data, size_t length) override;
    IoResult Receive(void* data, size_t capacity) override;
    void RestartSilenceClock() override;
    void LeaveOutOfSilence(long long milliseconds) override;
    void SetCallDeadline(long long deadline) { callDeadline = deadline; }  // platform::kNoDeadline: none
    long long CallDeadline() const { return callDeadline; }
    long long Deadline() const { return silenceDeadline < callDeadline ? silenceDeadline : callDeadline; }

    std::unique_ptr<TlsStream> tls;

private:
    platform::SocketHandle& socketHandle;
    long long silenceDeadline = platform::kNoDeadline;
    long long callDeadline = platform::kNoDeadline;
};

// Logs in on an open wire: the current method, then the classic response when the router
// answers it with a challenge (before 6.43). True when the router accepted.
bool LoginOnWire(ApiWire& wire, const std::string& userName, const std::string& password);

class ApiConnection {
public:
    // Connects and logs in within the Init time-out, lookup and handshake included. When either
    // fails no socket is left open and Error() says which: kConnectFailed with its detail, or
    // kLoginFailed (an exception out of the login is a refused login too).
    ApiConnection(const std::string& address, const std::string& userName, const std::string& password, int port);
    ~ApiConnection();
    ApiConnection(const ApiConnection&) = delete;
    ApiConnection& operator=(const ApiConnection&) = delete;

    bool Login(const std::string& userName, const std::string& password);

    // As the wire's, but a time-out closes the socket, and so does an exception on its way out:
    // a reply left half-read can never be trusted again.
    bool WriteSentence(const Sentence& sentence);
    void ReadSentence(Sentence& sentence);
    bool ReadBlock(Block& block);
    bool IsClosed() const { return wire.IsClosed(); }
    const ApiError& Error() const { return wire.Error(); }
    ApiWire& Wire() { return wire; }
    WireTrace& Trace() { return wire.Trace(); }  // the connection's trace, flushed by its owner before each wait
    // The block listings are read into, kept from call to call so that its store is not made
    // again for every 20 MiB listing.
    Block& ListingBlock() { return listing; }

    platform::SocketHandle socketHandle = platform::kInvalidSocket;

private:
    // A dotted IPv4 address: plain TCP; "tls://HOST[#sha256=HEX]": TLS on the connected socket
    // (router_address.h). Within the stream's call deadline; false and why when it failed.
    bool Connect(const std::string& address, int port, std::string& why);
    // Every address of the router in turn until one connects (connect.cpp).
    bool ConnectToAny(const RouterAddress& address, uint16_t port, bool started, std::string& why);
    void CloseSocket();
    void CloseAfterTimeOut();
    template <typename Step>
    auto Guarded(Step step) -> decltype(step());

    ConnectionStream stream;
    ApiWire wire;
    Block listing;
};

}  // namespace routerapi
}  // namespace mk
