// The SSPI and certificate functions the SChannel client calls, loaded from secur32.dll and
// crypt32.dll on the first TLS connect, so a DLL that never speaks TLS never maps them.
#pragma once

#define SECURITY_WIN32
#include <winsock2.h>
#include <windows.h>
#include <security.h>
#include <sspi.h>
#include <wincrypt.h>

#include <string>

namespace mk {
namespace platform {

struct TlsLibrary {
    // secur32.dll
    decltype(&::AcquireCredentialsHandleA) AcquireCredentialsHandleA;
    decltype(&::InitializeSecurityContextA) InitializeSecurityContextA;
    decltype(&::QueryContextAttributesA) QueryContextAttributesA;
    decltype(&::EncryptMessage) EncryptMessage;
    decltype(&::DecryptMessage) DecryptMessage;
    decltype(&::ApplyControlToken) ApplyControlToken;
    decltype(&::FreeContextBuffer) FreeContextBuffer;
    decltype(&::DeleteSecurityContext) DeleteSecurityContext;
    decltype(&::FreeCredentialsHandle) FreeCredentialsHandle;
    // crypt32.dll
    decltype(&::CryptHashCertificate) CryptHashCertificate;
    decltype(&::CertFreeCertificateContext) CertFreeCertificateContext;
    decltype(&::CertFindExtension) CertFindExtension;
    decltype(&::CryptDecodeObjectEx) CryptDecodeObjectEx;
    decltype(&::CertGetCertificateChain) CertGetCertificateChain;
    decltype(&::CertVerifyCertificateChainPolicy) CertVerifyCertificateChainPolicy;
    decltype(&::CertFreeCertificateChain) CertFreeCertificateChain;
};

// Loads both libraries from the system folder once (any thread; later calls answer at once) and
// keeps them until the process ends. nullptr with reason set when a library or a function is missing.
const TlsLibrary* LoadTlsLibrary(std::string& reason);
// The table LoadTlsLibrary filled; only after it succeeded.
const TlsLibrary& Tls();

}  // namespace platform
}  // namespace mk
