// ByteStream over a TLS session the platform made on the connection's socket.
#pragma once

#include "../platform/platform.h"
#include "byte_stream.h"

namespace mk {
namespace routerapi {

class TlsStream : public ByteStream {
public:
    explicit TlsStream(platform::TlsSession* session) : session(session) {}
    ~TlsStream() override { platform::TlsEnd(session); }
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;
    int Send(const void* data, int length) override { return platform::TlsSend(session, data, length); }
    int Receive(void* data, int capacity) override { return platform::TlsReceive(session, data, capacity); }

private:
    platform::TlsSession* session;
};

}  // namespace routerapi
}  // namespace mk
