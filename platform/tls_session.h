// What both TLS backends (posix/tls_openssl.cpp, win32/tls_schannel.cpp) keep alike of a
// session, and the code they share (tls.cpp). Inside platform/ only.
#pragma once

#include <string>

#include "platform.h"

namespace mk {
namespace platform {

// The socket a session's records travel on; each backend's TlsSession is one, and more.
struct TlsSocket {
    TlsSocket(SocketHandle socket, long long deadline) : socket(socket), deadline(deadline) {}
    // SendBytes and RecvBytes by the deadline, a time-out or failure noted (the peer's close is none).
    IoResult Send(const void* data, size_t length);
    IoResult Receive(void* data, size_t capacity);
    // What a TLS send or receive that failed answers, with no close_notify after it: kTimedOut
    // when the socket's wait ran out, else kFailed.
    IoResult Failed();

    SocketHandle socket;
    long long deadline;  // of the call under way
    IoStatus socketFailure = IoStatus::kDone;  // how the last failing Send or Receive ended
    bool failed = false;  // no close_notify after a failure
};

// The backend's end of a session: close_notify when asked and the session can still say it
// (by the deadline), then all of it freed; the socket stays open. Through TlsEnd and TlsAbandon.
void EndSession(TlsSession* session, bool closeNotify, long long deadline);
// A handshake that failed: the session abandoned, the failure and its detail returned.
TlsHandshakeResult FailedHandshake(TlsSession* session, TlsFailure failure, const std::string& detail);

}  // namespace platform
}  // namespace mk
