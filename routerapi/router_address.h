// What Init's address text asks for: plain TCP to a dotted IPv4 address, or TLS to a host.
//   "192.168.88.1"                          plain: four decimal numbers 0 to 255 ("010" is ten)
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
    // a dotted IPv4 address (as ParseDottedIPv4 reads it, written without leading zeros); in the
    // tls form also a name or a bracket-less IPv6 address
    std::string host;
    bool dotted = false;  // host is a dotted IPv4 address, ipv4 that address: nothing to look up
    uint32_t ipv4 = 0;  // network byte order
    bool pinned = false;
    uint8_t pin[platform::kSha256Size] = {};
};

// Either form into address; false and the line that says why for anything that names no router:
//   Not a dotted IPv4 address: router.lan (not four decimal numbers joined by dots); a host name takes the tls:// form
//   Refused address 0.0.0.0: it reaches this machine, not a router
//   Malformed TLS address: a SHA-256 fingerprint is 64 hex digits
bool ParseRouterAddress(const std::string& text, RouterAddress& address, std::string& why);

// The plain form's address in network byte order: exactly four decimal numbers 0 to 255 joined
// by dots, leading zeros decimal. False and the reason for anything else ("127.1", "a.lan", "0").
bool ParseDottedIPv4(const std::string& text, uint32_t& networkOrder, std::string& reason);

// Why 0.0.0.0 and [::] are refused: connecting there reaches this machine itself, never a router.
const char kThisMachine[] = "reaches this machine, not a router";

// True for every text that starts with "tls://" (any case): only those take the TLS way.
bool IsTlsForm(const std::string& text);
// Parses the tls form; false and the reason when it is malformed: brackets that hold no IPv6
// address ("[1.2.3.4]", "[dead]"), 0.0.0.0 or [::].
bool ParseTlsAddress(const std::string& text, RouterAddress& address, std::string& reason);
// "AB:CD:..." as a router's certificate print shows it.
std::string FingerprintText(const uint8_t* sha256);

}  // namespace routerapi
}  // namespace mk
