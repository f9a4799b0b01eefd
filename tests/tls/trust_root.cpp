// Puts the tests' root certificate into the Windows machine's root store, or takes it out again:
//   trust_root.exe add|remove ca.der
// (under Wine the store lives in the prefix's registry, as on Windows).
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "add") != 0 && std::strcmp(argv[1], "remove") != 0)) {
        std::fprintf(stderr, "usage: trust_root.exe add|remove FILE.der\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[2], "rb");
    if (!file) {
        std::fprintf(stderr, "cannot open %s\n", argv[2]);
        return 1;
    }
    std::vector<BYTE> der;
    for (int c; (c = std::fgetc(file)) != EOF;) der.push_back(static_cast<BYTE>(c));
    std::fclose(file);
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root");
    if (!store) {
        std::fprintf(stderr, "cannot open the root store: %lu\n", GetLastError());
        return 1;
    }
    bool done;
    if (argv[1][0] == 'a') {
        done = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                                CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != FALSE;
    } else {
        PCCERT_CONTEXT wanted =
            CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
        PCCERT_CONTEXT found =
            wanted ? CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted, nullptr)
                   : nullptr;
        done = !found || CertDeleteCertificateFromStore(found) != FALSE;  // deleting frees found
        if (wanted) CertFreeCertificateContext(wanted);
    }
    if (!done) std::fprintf(stderr, "%s failed: %lu\n", argv[1], GetLastError());
    CertCloseStore(store, 0);
    return done ? 0 : 1;
}
