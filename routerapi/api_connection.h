// One logged-in TCP connection to the router's API service.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "../platform/platform.h"
#include "byte_stream.h"
#include "tls_stream.h"
#include "wire.h"

namespace mk {
namespace routerapi {

// ByteStream over the connection's socket.
class SocketStream : public ByteStream {
public:
    explicit SocketStream(platform::SocketHandle& socketHandle) : socketHandle(socketHandle) {}
    int Send(const void* data, int length) override;
    int Receive(void* data, int capacity) override;

private:
    platform::SocketHandle& socketHandle;
};

// The connection's bytes: the socket itself, or TLS over it once a handshake succeeded.
class ConnectionStream : public ByteStream {
public:
    explicit ConnectionStream(platform::SocketHandle& socketHandle) : plain(socketHandle) {}
    int Send(const void* data, int length) override { return tls ? tls->Send(data, length) : plain.Send(data, length); }
    int Receive(void* data, int capacity) override {
        return tls ? tls->Receive(data, capacity) : plain.Receive(data, capacity);
    }

    SocketStream plain;
    std::unique_ptr<TlsStream> tls;
};

// Logs in on an open wire: the classic challenge exchange, then the current method when
// the router refuses the challenge response. True when the router accepted.
bool LoginOnWire(ApiWire& wire, const std::string& userName, const std::string& password);

class ApiConnection {
public:
    // Connects and logs in. When either fails no socket is left open and Error() says which:
    // kConnectFailed, or kLoginFailed (an exception out of the login is a refused login too).
    ApiConnection(const std::string& address, const std::string& userName, const std::string& password, int port);
    ~ApiConnection();
    ApiConnection(const ApiConnection&) = delete;
    ApiConnection& operator=(const ApiConnection&) = delete;

    // A dotted IPv4 address: plain TCP. "tls://HOST[#sha256=HEX]": TLS (router_address.h).
    void Connect(const std::string& address, int port);
    bool Login(const std::string& userName, const std::string& password);

    // As the wire's, but a time-out closes the socket, and so does an exception on its way out:
    // a reply left half-read can never be trusted again.
    bool WriteSentence(const Sentence& sentence);
    void ReadSentence(Sentence& sentence);
    bool ReadBlock(Block& block);
    bool IsClosed() const { return wire.IsClosed(); }
    const ApiError& Error() const { return wire.Error(); }
    ApiWire& Wire() { return wire; }
    // The block listings are read into, kept from call to call so that its store is not made
    // again for every 20 MiB listing.
    Block& ListingBlock() { return listing; }

    platform::SocketHandle socketHandle = platform::kInvalidSocket;

private:
    void ConnectTls(const std::string& address, uint16_t port);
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
