/*
 * Runs the platform's handshake and settles it into one outcome: a session handed to the caller,
 * or null with the reason in why. A pinned address is judged here by comparing fingerprints, after
 * the handshake itself has succeeded. Both outcomes leave one trace line.
 */
#include "tls_handshake.h"

#include "trace.h"

namespace mk {
namespace routerapi {

namespace {

// Every byte compared, whatever the first difference: the time taken tells nothing.
bool SameFingerprint(const uint8_t* a, const uint8_t* b) {
    unsigned difference = 0;
    for (int i = 0; i < platform::kSha256Size; ++i) difference |= static_cast<unsigned>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace

std::string TlsFailureText(platform::TlsFailure failure, const std::string& detail) {
    switch (failure) {
        case platform::TlsFailure::kTimedOut: return "timed out waiting for the router during the handshake";
        case platform::TlsFailure::kConnectionFailed:
            return "the connection failed during the handshake" + (detail.empty() ? "" : ": " + detail);
        case platform::TlsFailure::kClosed:
            return detail.empty() ? "the server closed the connection during the handshake" : detail;
        case platform::TlsFailure::kNotTls: return "the server does not speak TLS (a plain API service on this port?)";
        case platform::TlsFailure::kNoCertificate: return "the server sent no certificate";
        case platform::TlsFailure::kRefused: return "certificate refused: " + detail;
        // Breaks out to the plain detail below, which may be empty.
        case platform::TlsFailure::kOther: break;
    }
    return detail;
}

platform::TlsSession* TracedTlsHandshake(platform::SocketHandle s, const RouterAddress& address, long long deadline,
                                         TraceBuffer& trace, std::string& why) {
    // The third argument is false for a pinned address, whose verdict then comes from the
    // fingerprint comparison below.
    platform::TlsHandshakeResult handshake = platform::TlsHandshake(s, address.host.c_str(), !address.pinned, deadline);
    platform::TlsSession* session = handshake.session;
    std::string reason = session ? std::string() : TlsFailureText(handshake.failure, handshake.detail);
    // Compared before the session is returned, so the caller can send nothing, a login included,
    // to a router with another certificate.
    if (session && address.pinned && !SameFingerprint(address.pin, handshake.fingerprint)) {
        platform::TlsAbandon(session);
        // Null sends a mismatch through the same failure path as a failed handshake; the session
        // is abandoned first, while the pointer is still held.
        session = nullptr;
        reason = "certificate refused: its fingerprint is not the one given";
    }
    if (!session) {
        why = "TLS handshake failed: " + reason;
        // Passed as an argument, not as the format, because detail may hold percent signs.
        trace.Line("%s\n", why.c_str());
        return nullptr;
    }
    trace.Line("TLS %s, %s certificate SHA-256 %s\n", handshake.protocol.c_str(), address.pinned ? "pinned" : "trusted",
               FingerprintText(handshake.fingerprint).c_str());
    return session;
}

}  // namespace routerapi
}  // namespace mk
