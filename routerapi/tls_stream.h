// The TLS session the platform made on the connection's socket, ended with the object.
#pragma once

#include "../platform/platform.h"

namespace mk {
namespace routerapi {

class TlsStream {
public:
    explicit TlsStream(platform::TlsSession* session) : session(session) {}
    ~TlsStream() { End(platform::kNoDeadline); }
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;
    platform::IoResult Send(const void* data, size_t length, long long deadline) {
        return platform::TlsSend(session, data, length, deadline);
    }
    platform::IoResult Receive(void* data, size_t capacity, long long deadline) {
        return platform::TlsReceive(session, data, capacity, deadline);
    }
    void End(long long deadline) {  // close_notify by the deadline when it still can
        if (session) platform::TlsEnd(session, deadline);
        session = nullptr;
    }

private:
    platform::TlsSession* session;
};

}  // namespace routerapi
}  // namespace mk
