// The SChannel client's certificate checks; the chain engine and the SSL policy do the work.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <wincrypt.h>

#include <cstring>
#include <vector>

#include "../platform.h"
#include "tls_certificate.h"
#include "tls_library.h"

#ifndef SECURITY_FLAG_IGNORE_CERT_CN_INVALID
#define SECURITY_FLAG_IGNORE_CERT_CN_INVALID 0x00001000  // wininet.h's, which the SSL policy takes
#endif

namespace mk {
namespace platform {

// Turns Windows status codes into readable reasons, hashes certificates, and decides whether a
// server's certificate may stand for a host. TrustedForHost builds the chain, puts it to the SSL
// policy, and for an IP host then compares the address with the certificate's own entries, since
// the policy knows DNS names only. The crypt32 calls go through the table behind Tls(), so
// LoadTlsLibrary must have succeeded first. Nothing is kept between calls: the chain and the
// decoded names are freed where they were obtained.
std::string StatusDetail(long status) {
    char text[256] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  static_cast<DWORD>(status), 0, text, sizeof(text), nullptr);
    // System messages end in a period and a line break, which would split the text from its code:
    // "Access is denied.\r\n" loses three characters and reads "Access is denied (0x80070005)".
    while (length && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.')) {
        text[--length] = 0;
    }
    char code[16];
    wsprintfA(code, "0x%08lX", static_cast<unsigned long>(status));
    return length ? std::string(text) + " (" + code + ")" : std::string(code);
}

std::string StatusText(const char* what, long status) { return std::string(what) + ": " + StatusDetail(status); }

bool Sha256(const BYTE* data, DWORD length, uint8_t* digest) {
    // Goes in as the room at digest, which the caller must provide, and comes back as the length
    // written; any other length counts as failure.
    DWORD size = kSha256Size;
    return Tls().CryptHashCertificate(0, CALG_SHA_256, 0, data, length, digest, &size) && size == kSha256Size;
}

namespace {

// An address the certificate names in its subject alternative names (the policy matches only DNS names).
bool NamesAddress(PCCERT_CONTEXT certificate, const SocketAddress& address) {
    PCERT_EXTENSION extension = Tls().CertFindExtension(szOID_SUBJECT_ALT_NAME2, certificate->pCertInfo->cExtension,
                                                        certificate->pCertInfo->rgExtension);
    if (!extension) return false;
    CERT_ALT_NAME_INFO* names = nullptr;
    DWORD size = 0;
    // With the allocate flag the decoder takes the address of names and allocates one block for
    // the structure and all it points to, so the single LocalFree below releases everything.
    if (!Tls().CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                                   extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names, &size)) {
        return false;
    }
    const sockaddr* a = reinterpret_cast<const sockaddr*>(address.bytes);
    const BYTE* wanted = a->sa_family == AF_INET6
                             ? reinterpret_cast<const BYTE*>(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr)
                             : reinterpret_cast<const BYTE*>(&reinterpret_cast<const sockaddr_in*>(a)->sin_addr);
    DWORD wantedSize = a->sa_family == AF_INET6 ? 16 : 4;
    bool found = false;
    for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
        const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
        found = entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && entry.IPAddress.cbData == wantedSize &&
                std::memcmp(entry.IPAddress.pbData, wanted, wantedSize) == 0;
    }
    LocalFree(names);
    return found;
}

bool IpLiteral(const char* host, SocketAddress& address) {
    addrinfo hints = {};
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list) return false;
    bool fits = list->ai_addrlen <= sizeof(address.bytes);
    if (fits) {
        std::memcpy(address.bytes, list->ai_addr, list->ai_addrlen);
        address.length = static_cast<unsigned>(list->ai_addrlen);
    }
    freeaddrinfo(list);
    return fits;
}

}  // namespace

bool TrustedForHost(PCCERT_CONTEXT certificate, const char* host, std::string& reason) {
    char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
    char* usages[] = {serverAuth};
    CERT_CHAIN_PARA chainPara = {};
    chainPara.cbSize = sizeof(chainPara);
    chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
    chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    // The null engine and null time mean the default engine and the present moment. The
    // certificate's own store is searched as well, which is how intermediates sent by the server
    // are found. Success only means that a chain was built; its faults are in its trust status.
    if (!Tls().CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &chainPara, 0, nullptr,
                                       &chain)) {
        reason = StatusText("no chain", static_cast<long>(GetLastError()));
        return false;
    }
    // One wide character per byte is enough, as no ANSI code page yields more; the extra one holds
    // the terminator, which the length -1 below converts too.
    std::vector<wchar_t> wideHost(std::strlen(host) + 1);
    MultiByteToWideChar(CP_ACP, 0, host, -1, wideHost.data(), static_cast<int>(wideHost.size()));
    SocketAddress literal = {};
    bool byAddress = IpLiteral(host, literal);
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl = {};
    ssl.cbSize = sizeof(ssl);
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.fdwChecks = byAddress ? SECURITY_FLAG_IGNORE_CERT_CN_INVALID : 0;  // the address is checked below
    ssl.pwszServerName = wideHost.data();
    CERT_CHAIN_POLICY_PARA policy = {};
    policy.cbSize = sizeof(policy);
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status = {};
    status.cbSize = sizeof(status);
    // The return value says only whether the policy could be run; its verdict on the certificate
    // is in status.dwError, so both must be tested.
    bool checked = Tls().CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status) != FALSE;
    // Wine's SSL policy passes a chain that stops short of any root: its issuer is in no store.
    if (checked && status.dwError == 0 && (chain->TrustStatus.dwErrorStatus & CERT_TRUST_IS_PARTIAL_CHAIN)) {
        status.dwError = static_cast<DWORD>(CERT_E_CHAINING);
    }
    Tls().CertFreeCertificateChain(chain);
    if (!checked) {
        reason = StatusText("the policy check failed", static_cast<long>(GetLastError()));
        return false;
    }
    if (status.dwError != 0) {
        reason = StatusDetail(static_cast<long>(status.dwError));
        return false;
    }
    // Reached only after the policy accepted the chain, so the address is the last condition; a
    // certificate without alternative names fails here.
    if (byAddress && !NamesAddress(certificate, literal)) {
        reason = std::string("it does not name the address ") + host;
        return false;
    }
    return true;
}

}  // namespace platform
}  // namespace mk
