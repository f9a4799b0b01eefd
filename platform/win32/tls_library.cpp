// Safe loading: only the system folder is searched, never the current or the host's folder.
#include "tls_library.h"

#include <cstring>

#include "tls_certificate.h"

namespace mk {
namespace platform {

namespace {

// Fills one process-wide table of function pointers from two system DLLs and remembers the
// outcome. The first caller of LoadTlsLibrary does the work while others wait on state; afterwards
// everyone reads the same table or the same failure text. Neither is written again once state is
// 2, so they are read without a lock.
TlsLibrary library;
char failure[320];  // why loading failed, kept for every later connect
volatile LONG state = 0;  // 0 not tried, 1 loading, 2 done

HMODULE LoadSystemLibrary(const char* name) {
    HMODULE module = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module) return module;
    // Systems without the search flag refuse it: the full path in the system folder instead.
    char path[MAX_PATH];
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    // Also catches a buffer that was too small, since the length returned is then the size needed.
    // Normally "C:\Windows\system32" gives 19 + 1 + 11 = 31 for secur32.dll; a total of MAX_PATH
    // would leave no room for the terminator.
    if (length == 0 || length + 1 + std::strlen(name) >= MAX_PATH) return nullptr;
    path[length] = '\\';
    std::strcpy(path + length + 1, name);
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

template <typename Function>
bool Find(HMODULE module, const char* dll, const char* name, Function& function, std::string& reason) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (!function) reason = std::string(dll) + " has no " + name;
    return function != nullptr;
}

bool LoadAll(std::string& reason) {
    HMODULE secur32 = LoadSystemLibrary("secur32.dll");
    if (!secur32) {
        reason = StatusText("cannot load secur32.dll", static_cast<long>(GetLastError()));
        return false;
    }
    HMODULE crypt32 = LoadSystemLibrary("crypt32.dll");
    if (!crypt32) {
        reason = StatusText("cannot load crypt32.dll", static_cast<long>(GetLastError()));
        return false;
    }
// MK_FIND(secur32, EncryptMessage) looks up "EncryptMessage" in the handle secur32, stores it in
// library.EncryptMessage and names "secur32.dll" in the reason. The && chain stops at the first
// one missing.
#define MK_FIND(dll, name) Find(dll, #dll ".dll", #name, library.name, reason)
    return MK_FIND(secur32, AcquireCredentialsHandleA) && MK_FIND(secur32, InitializeSecurityContextA) &&
           MK_FIND(secur32, QueryContextAttributesA) && MK_FIND(secur32, EncryptMessage) &&
           MK_FIND(secur32, DecryptMessage) && MK_FIND(secur32, ApplyControlToken) &&
           MK_FIND(secur32, FreeContextBuffer) && MK_FIND(secur32, DeleteSecurityContext) &&
           MK_FIND(secur32, FreeCredentialsHandle) && MK_FIND(crypt32, CryptHashCertificate) &&
           MK_FIND(crypt32, CertFreeCertificateContext) && MK_FIND(crypt32, CertFindExtension) &&
           MK_FIND(crypt32, CryptDecodeObjectEx) && MK_FIND(crypt32, CertGetCertificateChain) &&
           MK_FIND(crypt32, CertVerifyCertificateChainPolicy) && MK_FIND(crypt32, CertFreeCertificateChain);
#undef MK_FIND
}

}  // namespace

const TlsLibrary* LoadTlsLibrary(std::string& reason) {
    // Only the thread that moves state from 0 to 1 loads.
    if (InterlockedCompareExchange(&state, 1, 0) == 0) {
        std::string why;
        if (!LoadAll(why)) {
            // The static array starts zeroed and its last byte is never written, so a longer
            // reason is cut but still terminated.
            std::strncpy(failure, why.empty() ? "cannot load the system's TLS" : why.c_str(), sizeof(failure) - 1);
        }
        // Must come after the table and failure are written, because it releases the waiting
        // threads to read them.
        InterlockedExchange(&state, 2);
    }
    while (InterlockedCompareExchange(&state, 2, 2) != 2) Sleep(1);  // another thread is loading
    if (failure[0]) {
        reason = failure;
        return nullptr;
    }
    return &library;
}

const TlsLibrary& Tls() { return library; }

}  // namespace platform
}  // namespace mk
