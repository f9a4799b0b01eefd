// TLS through OpenSSL, linked from its static archives so that the library needs no libssl.so.
// Its records travel through SendBytes / RecvBytes, so whatever bounds those bounds TLS too.
#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "../tls_session.h"

namespace mk {
namespace platform {

// Runs a TLS client session over a socket the caller owns, with OpenSSL's reads and writes routed
// through a custom BIO. TlsHandshake builds the session, checks the peer as asked and returns it
// with the certificate's fingerprint; TlsSend and TlsReceive then use it until EndSession frees
// it. Each of these puts its deadline into the session, where the BIO's callbacks find it, because
// OpenSSL's calls have no parameter to carry it. When a call fails, the socketFailure those
// callbacks left behind tells a socket's time-out from a TLS error.
struct TlsSession : TlsSocket {
    using TlsSocket::TlsSocket;
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
};

namespace {

// Where distributions other than Debian keep their bundle; OpenSSL's own default paths are
// those of the machine that built it.
const char* const kKnownBundles[] = {
    "/etc/ssl/certs/ca-certificates.crt",  // Debian, Ubuntu, Astra, Alt
    "/etc/pki/tls/certs/ca-bundle.crt",  // RHEL, CentOS, Fedora, RED OS
    "/etc/ssl/ca-bundle.pem",  // SUSE
    "/etc/ssl/cert.pem",  // Alpine
};

// SSL_write() and SSL_read() take an int.
int Clamped(size_t length) { return length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(length); }

TlsSession* SessionOf(BIO* bio) { return static_cast<TlsSession*>(BIO_get_data(bio)); }

// What OpenSSL takes from a BIO: the bytes, 0 at the end of the stream, -1 on a failure.
int BioResult(IoResult result) {
    if (result.status == IoStatus::kDone) return static_cast<int>(result.bytes);
    return result.status == IoStatus::kClosed ? 0 : -1;
}

// Retry flags stay clear: Send has already waited up to the deadline, so a -1 must end the SSL
// call as a failure, not as a request to try again.
int BioWrite(BIO* bio, const char* data, int length) {
    BIO_clear_retry_flags(bio);
    return BioResult(SessionOf(bio)->Send(data, static_cast<size_t>(length)));
}

int BioRead(BIO* bio, char* data, int length) {
    BIO_clear_retry_flags(bio);
    return BioResult(SessionOf(bio)->Receive(data, static_cast<size_t>(length)));
}

// A send or receive that failed, OpenSSL's error queue emptied.
IoResult Failed(TlsSession* session) {
    ERR_clear_error();
    return session->Failed();
}

// The handshake flushes the BIO and fails unless that answers 1, although nothing is buffered
// here; other commands get 0, unsupported.
long BioControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int BioCreate(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* SocketBioMethod() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "mk platform socket");
        BIO_meth_set_write(m, BioWrite);
        BIO_meth_set_read(m, BioRead);
        BIO_meth_set_ctrl(m, BioControl);
        BIO_meth_set_create(m, BioCreate);
        return m;
    }();
    return method;
}

bool IsIpLiteral(const char* host) {
    unsigned char scratch[16];
    return inet_pton(AF_INET, host, scratch) == 1 || inet_pton(AF_INET6, host, scratch) == 1;
}

std::string OpenSslReason(const char* fallback) {
    unsigned long code = ERR_get_error();
    if (code == 0) return fallback;
    char text[256];
    ERR_error_string_n(code, text, sizeof(text));
    ERR_clear_error();
    return text;
}

void LoadSystemTrust(SSL_CTX* context) {
    SSL_CTX_set_default_verify_paths(context);  // honours SSL_CERT_FILE and SSL_CERT_DIR
    // When either variable is set the known bundles are left out; otherwise the first one that is
    // readable and loads ends the search.
    if (std::getenv("SSL_CERT_FILE") || std::getenv("SSL_CERT_DIR")) return;
    for (const char* bundle : kKnownBundles) {
        if (access(bundle, R_OK) == 0 && SSL_CTX_load_verify_locations(context, bundle, nullptr) == 1) break;
    }
    // Bundles that failed to load leave errors queued, which OpenSslReason could later report as
    // the handshake's.
    ERR_clear_error();
}

bool Fingerprint(SSL* ssl, uint8_t* sha256) {
    X509* certificate = SSL_get1_peer_certificate(ssl);
    if (!certificate) return false;
    unsigned length = 0;
    bool done = X509_digest(certificate, EVP_sha256(), sha256, &length) == 1 && length == kSha256Size;
    X509_free(certificate);
    return done;
}

}  // namespace

TlsHandshakeResult TlsHandshake(SocketHandle s, const char* host, bool systemTrust, long long deadline) {
    OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT, nullptr);
    ERR_clear_error();
    TlsSession* session = new TlsSession(s, deadline);
    session->context = SSL_CTX_new(TLS_client_method());
    if (!session->context) return FailedHandshake(session, TlsFailure::kOther, OpenSslReason("no TLS context"));
    SSL_CTX_set_min_proto_version(session->context, TLS1_2_VERSION);
    // With SSL_OP_IGNORE_UNEXPECTED_EOF a peer that drops the connection without close_notify
    // reads as SSL_ERROR_ZERO_RETURN, so TlsReceive answers kClosed rather than a failure.
    SSL_CTX_set_options(session->context, SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_COMPRESSION);
    // Anonymous and null suites authenticate nobody: never offered.
    SSL_CTX_set_cipher_list(session->context, "HIGH:!aNULL:!eNULL:!kRSAPSK:!PSK:!SRP:!MD5:!RC4:!3DES");
    if (systemTrust) {
        LoadSystemTrust(session->context);
        SSL_CTX_set_verify(session->context, SSL_VERIFY_PEER, nullptr);
    } else {
        SSL_CTX_set_verify(session->context, SSL_VERIFY_NONE, nullptr);
    }
    session->ssl = SSL_new(session->context);
    BIO* bio = session->ssl ? BIO_new(SocketBioMethod()) : nullptr;
    if (!bio) return FailedHandshake(session, TlsFailure::kOther, OpenSslReason("no TLS connection object"));
    // The callbacks reach the session through this pointer, so it is set before any I/O.
    // SSL_set_bio then hands the BIO to the SSL object, and SSL_free frees it.
    BIO_set_data(bio, session);
    SSL_set_bio(session->ssl, bio, bio);
    bool literal = IsIpLiteral(host);
    // Server name indication carries host names only, so an IP literal is not sent; the check
    // below compares it with the certificate's IP addresses instead.
    if (!literal) SSL_set_tlsext_host_name(session->ssl, host);
    if (systemTrust) {
        X509_VERIFY_PARAM* check = SSL_get0_param(session->ssl);
        X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        int named = literal ? X509_VERIFY_PARAM_set1_ip_asc(check, host) : X509_VERIFY_PARAM_set1_host(check, host, 0);
        if (named != 1) {
            return FailedHandshake(session, TlsFailure::kOther,
                                   "cannot check the certificate's name against " + std::string(host));
        }
    }
    if (SSL_connect(session->ssl) != 1) {
        // The order matters: a refused certificate also fails SSL_connect, so it is looked at
        // first, then the socket's own failure; what is left, such as a TLS alert or an early
        // close, becomes kClosed.
        long verified = SSL_get_verify_result(session->ssl);
        if (systemTrust && verified != X509_V_OK) {
            return FailedHandshake(session, TlsFailure::kRefused, X509_verify_cert_error_string(verified));
        }
        if (session->socketFailure == IoStatus::kTimedOut) return FailedHandshake(session, TlsFailure::kTimedOut, "");
        if (session->socketFailure == IoStatus::kFailed) {
            return FailedHandshake(session, TlsFailure::kConnectionFailed, LastSocketErrorText());
        }
        return FailedHandshake(session, TlsFailure::kClosed, OpenSslReason(""));
    }
    TlsHandshakeResult result;
    if (!Fingerprint(session->ssl, result.fingerprint)) return FailedHandshake(session, TlsFailure::kNoCertificate, "");
    result.protocol = SSL_get_version(session->ssl);
    result.session = session;
    return result;
}

IoResult TlsSend(TlsSession* session, const void* data, size_t length, long long deadline) {
    // SSL_write gives no positive count for zero bytes, and Failed would then mark the session as
    // failed.
    if (length == 0) return {0, IoStatus::kDone};
    session->deadline = deadline;
    // A length of 3000000000 is cut to 2147483647; the count returned tells the caller what is
    // still to send.
    int sent = SSL_write(session->ssl, data, Clamped(length));
    if (sent > 0) return {static_cast<size_t>(sent), IoStatus::kDone};
    return Failed(session);
}

IoResult TlsReceive(TlsSession* session, void* data, size_t capacity, long long deadline) {
    session->deadline = deadline;
    int got = SSL_read(session->ssl, data, Clamped(capacity));
    if (got > 0) return {static_cast<size_t>(got), IoStatus::kDone};
    if (SSL_get_error(session->ssl, got) == SSL_ERROR_ZERO_RETURN) {
        ERR_clear_error();
        return {0, IoStatus::kClosed};
    }
    return Failed(session);
}

void EndSession(TlsSession* session, bool closeNotify, long long deadline) {
    session->deadline = deadline;
    if (session->ssl) {
        // One SSL_shutdown sends close_notify without waiting for the peer's. It writes through
        // the BIO, whose callbacks need the session, so the session is deleted last.
        if (closeNotify && !session->failed && SSL_is_init_finished(session->ssl)) SSL_shutdown(session->ssl);
        SSL_free(session->ssl);
    }
    if (session->context) SSL_CTX_free(session->context);
    ERR_clear_error();
    delete session;
}

}  // namespace platform
}  // namespace mk
