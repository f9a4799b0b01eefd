// Puts the tests' root certificate into the Windows machine's root store, or takes it out again,
// and fails unless the store then has it, or has it no more:
//   trust_root.exe add|remove ca.der
// (under Wine the store lives in the prefix's registry, as on Windows).
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The machine's Root store as the registry holds it. Under Wine the system store (a delete
// through it answers TRUE and leaves the registry as it was) and the system registry store (a
// change through it writes the host's roots into the prefix) would not do.
HCERTSTORE OpenRoot() {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\SystemCertificates\\Root", 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return nullptr;
    }
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_REG, 0, 0, 0, key);  // keeps its own handle of the key
    RegCloseKey(key);
    return store;
}

PCCERT_CONTEXT Find(HCERTSTORE store, PCCERT_CONTEXT wanted) {
    return CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted, nullptr);
}

bool Change(HCERTSTORE store, PCCERT_CONTEXT wanted, bool add) {
    if (add) {
        return CertAddCertificateContextToStore(store, wanted, CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != FALSE;
    }
    PCCERT_CONTEXT found = Find(store, wanted);
    return !found || CertDeleteCertificateFromStore(found) != FALSE;  // deleting frees found
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "add") != 0 && std::strcmp(argv[1], "remove") != 0)) {
        std::fprintf(stderr, "usage: trust_root.exe add|remove FILE.der\n");
        return 2;
    }
    const bool add = argv[1][0] == 'a';
    std::FILE* file = std::fopen(argv[2], "rb");
    if (!file) {
        std::fprintf(stderr, "cannot open %s\n", argv[2]);
        return 1;
    }
    std::vector<BYTE> der;
    for (int c; (c = std::fgetc(file)) != EOF;) der.push_back(static_cast<BYTE>(c));
    std::fclose(file);
    PCCERT_CONTEXT wanted = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
    if (!wanted) {
        std::fprintf(stderr, "%s is not a DER certificate: %lu\n", argv[2], GetLastError());
        return 1;
    }
    HCERTSTORE store = OpenRoot();
    if (!store) {
        std::fprintf(stderr, "cannot open the root store: %lu\n", GetLastError());
        CertFreeCertificateContext(wanted);
        return 1;
    }
    bool done = Change(store, wanted, add);
    if (!done) std::fprintf(stderr, "%s failed: %lu\n", argv[1], GetLastError());
    done = CertCloseStore(store, 0) != FALSE && done;  // a registry store writes its changes on closing
    // What a host started next sees: the store opened anew.
    HCERTSTORE again = done ? OpenRoot() : nullptr;
    PCCERT_CONTEXT there = again ? Find(again, wanted) : nullptr;
    if (done && !again) {
        std::fprintf(stderr, "cannot open the root store again: %lu\n", GetLastError());
        done = false;
    } else if (done && (there != nullptr) != add) {
        std::fprintf(stderr, "%s: the root store %s the certificate afterwards\n", argv[1],
                     there ? "still has" : "lacks");
        done = false;
    }
    if (there) CertFreeCertificateContext(there);
    if (again) CertCloseStore(again, 0);
    CertFreeCertificateContext(wanted);
    return done ? 0 : 1;
}
