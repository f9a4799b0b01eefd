// What went wrong on a connection, kept from the first failure on.
#pragma once

#include <string>

#include "../platform/platform.h"

namespace mk {
namespace routerapi {

struct ApiError {
    enum Kind {
        kNone,
        kConnectFailed,
        kLoginFailed,
        kPeerClosed,
        kReceiveFailed,
        kSendFailed,
        kTimedOut,
        kReplyTooLong,
        kClosedHere
    };

    Kind kind = kNone;
    // Why, in the words of the trace line that says it, where the kind alone does not: a failed
    // connect's "Could not connect to 192.0.2.1: Connection refused", "Could not look up
    // router.lan: ...", "TLS handshake failed: certificate refused: ...", "Not a dotted IPv4
    // address: ..."; empty otherwise.
    std::string detail;

    explicit operator bool() const { return kind != kNone; }
    // The words a user sees for it: Init's notice ("Could not login."), or the trace line that
    // names it ("Reply too long"); empty for a close of our own.
    const char* Text() const;
    // True when the byte stream failed under it, so that the trace says "Connection closed".
    bool EndedTheStream() const { return kind >= kPeerClosed && kind <= kReplyTooLong; }
    // What a receive that got nothing, or a send that sent nothing, leaves on the connection.
    static Kind OfReceive(platform::IoStatus status);
    static Kind OfSend(platform::IoStatus status);
};

inline ApiError::Kind ApiError::OfReceive(platform::IoStatus status) {
    if (status == platform::IoStatus::kTimedOut) return kTimedOut;
    return status == platform::IoStatus::kFailed ? kReceiveFailed : kPeerClosed;
}

inline ApiError::Kind ApiError::OfSend(platform::IoStatus status) {
    return status == platform::IoStatus::kTimedOut ? kTimedOut : kSendFailed;
}

inline const char* ApiError::Text() const {
    switch (kind) {
        case kConnectFailed: return "Could not connect.";
        case kLoginFailed: return "Could not login.";
        case kTimedOut: return "Timed out waiting for the router";
        case kReplyTooLong: return "Reply too long";
        case kPeerClosed:
        case kReceiveFailed:
        case kSendFailed: return "Connection closed";
        default: return "";
    }
}

}  // namespace routerapi
}  // namespace mk
