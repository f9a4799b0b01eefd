// What Init's address text asks for: plain TCP to a dotted IPv4 address, or TLS to a host.
//   "192.168.88.1"                          plain, exactly as inet_addr reads it
//   "tls://router.lan"                      TLS, the system's trust, the name checked
//   "tls://192.168.88.1#sha256=AB:CD:..."   TLS, the certificate with this SHA-256 only
#pragma once

#include <cstdint>
#include <string>

#include "../platform/platform.h"

namespace mk {
namespace routerapi {

struct RouterAddress {
    bool tls = false;
    std::string host;  // the tls form's host: a name, a dotted IPv4 address or a bracket-less IPv6 one
    bool pinned = false;
    uint8_t pin[platform::kSha256Size] = {};
};

// True for every text that starts with "tls://" (any case): only those take the TLS way.
bool IsTlsForm(const std::string& text);
// Parses the tls form; false and the reason when it is malformed.
bool ParseTlsAddress(const std::string& text, RouterAddress& address, std::string& reason);
// "AB:CD:..." as a router's certificate print shows it.
std::string FingerprintText(const uint8_t* sha256);

}  // namespace routerapi
}  // namespace mk
