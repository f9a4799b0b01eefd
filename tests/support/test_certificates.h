// The TLS tests' certificates, made fresh by tests/support/test_certs.py into a folder of their own.
#pragma once

#include <string>

class TestCertificates {
public:
    TestCertificates();  // makes them; Ready() says whether that worked
    ~TestCertificates();  // removes the folder
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    bool Ready() const { return ready_; }
    // stem: ca, good, expired, wrong_name, self (test_certs.py says what each is)
    std::string Cert(const std::string& stem) const { return folder_ + "/" + stem + ".crt"; }
    std::string Key(const std::string& stem) const { return folder_ + "/" + stem + ".key"; }
    std::string Sha256(const std::string& stem) const;  // 64 upper-case hex digits, or empty
    // "tls://127.0.0.1#sha256=..." pinned to that certificate.
    std::string PinnedAddress(const std::string& stem) const { return "tls://127.0.0.1#sha256=" + Sha256(stem); }

private:
    std::string folder_;
    std::string listing_;  // the script's JSON
    bool ready_ = false;
};
