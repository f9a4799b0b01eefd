// The TLS handshake as Init makes it, over either platform's TLS: the pin checked here, the
// outcome traced in one line.
#pragma once

#include <string>

#include "../platform/platform.h"
#include "router_address.h"
#include "trace.h"

namespace mk {
namespace routerapi {

// The session on the connected socket, or null once refused; traces
// "TLS TLSv1.3, pinned certificate SHA-256 AB:CD:..." or the refusal, why: "TLS handshake failed: <reason>".
platform::TlsSession* TracedTlsHandshake(platform::SocketHandle s, const RouterAddress& address, long long deadline,
                                         TraceBuffer& trace, std::string& why);
// "timed out waiting for the router during the handshake", "certificate refused: <detail>", ...
std::string TlsFailureText(platform::TlsFailure failure, const std::string& detail);

}  // namespace routerapi
}  // namespace mk
