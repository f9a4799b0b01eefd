// The TLS code both backends share: the socket under a session, and its ends.
#include "tls_session.h"

namespace mk {
namespace platform {

namespace {

// Carries a session's bytes between the TLS backend and the socket, and ends sessions. Send and
// Receive note a socket failure in socketFailure, because the TLS library between them and the
// caller passes on only its own error; Failed later turns that note into the caller's status.
IoResult Noted(IoStatus& socketFailure, IoResult result) {
    if (result.status == IoStatus::kTimedOut || result.status == IoStatus::kFailed) socketFailure = result.status;
    return result;
}

}  // namespace

IoResult TlsSocket::Send(const void* data, size_t length) {
    return Noted(socketFailure, SendBytes(socket, data, length, deadline));
}

IoResult TlsSocket::Receive(void* data, size_t capacity) {
    return Noted(socketFailure, RecvBytes(socket, data, capacity, deadline));
}

IoResult TlsSocket::Failed() {
    failed = true;
    return {0, socketFailure == IoStatus::kTimedOut ? IoStatus::kTimedOut : IoStatus::kFailed};
}

void TlsEnd(TlsSession* session, long long deadline) {
    if (session) EndSession(session, true, deadline);
}

void TlsAbandon(TlsSession* session) {
    // Nothing is sent on this path, so no deadline is needed.
    if (session) EndSession(session, false, kNoDeadline);
}

TlsHandshakeResult FailedHandshake(TlsSession* session, TlsFailure failure, const std::string& detail) {
    // The session may be only half built here; it is freed, so the caller must not touch it
    // afterwards.
    TlsAbandon(session);
    TlsHandshakeResult result;
    result.failure = failure;
    result.detail = detail;
    return result;
}

}  // namespace platform
}  // namespace mk
