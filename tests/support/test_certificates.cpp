/*
 * Runs a Python script that fills a fresh temporary folder, and keeps the listing it prints;
 * fingerprints are later found in that text by plain search.
 */
#include "test_certificates.h"

#include <stdlib.h>

#include <cstdio>

#include "router_simulator.h"

TestCertificates::TestCertificates() {
    char folder[] = "/tmp/mk-certs-XXXXXX";
    if (!mkdtemp(folder)) return;
    folder_ = folder;
    std::string command = std::string(RouterSimulatorPython()) + " " + MK_TEST_CERTS_SCRIPT + " " + folder_;
    std::FILE* out = popen(command.c_str(), "r");
    if (!out) return;
    char chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof(chunk), out)) > 0;) listing_.append(chunk, got);
    // pclose waits for the script, and its exit status must be 0 before the listing is tried with
    // one lookup.
    ready_ = pclose(out) == 0 && Sha256("good").size() == 64;
}

TestCertificates::~TestCertificates() {
    if (!folder_.empty()) std::system(("rm -rf '" + folder_ + "'").c_str());
}

std::string TestCertificates::Sha256(const std::string& stem) const {
    size_t at = listing_.find("\"" + stem + "\":");
    if (at == std::string::npos) return "";
    const std::string key = "\"sha256\": \"";
    // Searching on from the stem's own key finds the first fingerprint after it.
    at = listing_.find(key, at);
    return at == std::string::npos ? "" : listing_.substr(at + key.size(), 64);
}
