// The certificate checks of the SChannel client (tls_schannel.cpp): its fingerprint, and its
// chain and name under the system's trust. Windows only.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <cstdint>
#include <string>

namespace mk {
namespace platform {

// "<the system's text> (0x800B010F)" for an SSPI or certificate status, or the code alone.
std::string StatusDetail(long status);
std::string StatusText(const char* what, long status);  // "what: " and StatusDetail
// The SHA-256 of the certificate's DER bytes.
bool Sha256(const BYTE* data, DWORD length, uint8_t* digest);
// The chain leads to a root of the certificate stores, for server authentication, in its dates,
// and the certificate names host (a DNS name; an IP address among its IP subject alternative names).
// Otherwise false and why ("it does not name the address 192.0.2.7").
bool TrustedForHost(PCCERT_CONTEXT certificate, const char* host, std::string& reason);

}  // namespace platform
}  // namespace mk
