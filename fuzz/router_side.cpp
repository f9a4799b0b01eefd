/*
 * Plays a router on a loopback port: each client gets a fixed login answer followed by the
 * caller's script, sent without waiting for its requests. The constructor prepares the listener
 * and starts a thread in Run, which takes one client at a time, in plain TCP or through ServeTls.
 * Serve sets the script before a client connects, and Finish waits until that client is done. The
 * script and the served and wanted counts are shared under the mutex.
 */
#include "router_side.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace mk {
namespace fuzz {

namespace {

// The RouterOS word length: the top bits of the first byte tell how many bytes follow. 5 is 05,
// 200 is 80 C8, 0x4000 is C0 40 00. The four-byte form holds 28 bits, so the length must be below
// 0x10000000.
std::string Prefix(uint32_t length) {
    std::string out;
    if (length < 0x80) {
        out += static_cast<char>(length);
    } else if (length < 0x4000) {
        out += static_cast<char>(0x80 | (length >> 8));
        out += static_cast<char>(length & 0xFF);
    } else if (length < 0x200000) {
        out += static_cast<char>(0xC0 | (length >> 16));
        out += static_cast<char>((length >> 8) & 0xFF);
        out += static_cast<char>(length & 0xFF);
    } else {
        out += static_cast<char>(0xE0 | (length >> 24));
        out += static_cast<char>((length >> 16) & 0xFF);
        out += static_cast<char>((length >> 8) & 0xFF);
        out += static_cast<char>(length & 0xFF);
    }
    return out;
}

void SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a client that has gone away into an error return; a SIGPIPE would end
        // the process. A partial send goes on from done.
        ssize_t sent = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) return;
        done += static_cast<size_t>(sent);
    }
}

// A server context with a fresh P-256 key and a self-signed certificate; pin gets its SHA-256.
SSL_CTX* SelfSignedContext(std::string& pin) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("router"), -1, -1, 0);
    // Issuer and subject are the same name, which makes it self-signed. Signing comes after every
    // field is set, because the signature covers them.
    X509_set_issuer_name(certificate, name);
    X509_sign(certificate, key, EVP_sha256());
    unsigned char digest[32];
    unsigned length = 0;
    // Taken after signing, since the digest is over the whole encoded certificate, signature
    // included.
    X509_digest(certificate, EVP_sha256(), digest, &length);
    static const char kDigits[] = "0123456789abcdef";
    for (unsigned i = 0; i < length; ++i) {
        // Two digits a byte, high half first: 0x3A adds "3a", 64 digits in all.
        pin += kDigits[digest[i] >> 4];
        pin += kDigits[digest[i] & 15];
    }
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context || SSL_CTX_use_certificate(context, certificate) != 1 || SSL_CTX_use_PrivateKey(context, key) != 1) {
        std::abort();
    }
    // The context keeps its own references, so these calls give up just ours.
    X509_free(certificate);
    EVP_PKEY_free(key);
    return context;
}

}  // namespace

std::string Frame(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words) out += Prefix(static_cast<uint32_t>(word.size())) + word;
    // A zero-length word ends the sentence: {"!done"} becomes 05, the five letters, 00.
    return out + '\0';
}

LoopbackRouter::LoopbackRouter(bool tls) {
    if (tls) {
        std::string pin;
        tlsContext = SelfSignedContext(pin);
        pinnedAddress = "tls://127.0.0.1#sha256=" + pin;
    }
    listener = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    // The port was left 0, so bind lets the system choose one and getsockname reads it back.
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::abort();
    }
    port = ntohs(address.sin_port);
    // Both replies of the classic login, the challenge and the acceptance, go out in one piece.
    login = Frame({"!done", "=ret=00112233445566778899aabbccddeeff"}) + Frame({"!done"});
    // Started last, because Run reads the listener, the context and the login bytes.
    thread = std::thread([this] { Run(); });
}

LoopbackRouter::~LoopbackRouter() {
    // Wakes the thread out of accept, whose failure ends Run. The context is freed after the join,
    // as a client may still be using it.
    shutdown(listener, SHUT_RDWR);
    close(listener);
    thread.join();
    if (tlsContext) SSL_CTX_free(static_cast<SSL_CTX*>(tlsContext));
}

void LoopbackRouter::Serve(const std::string& afterLogin) {
    std::lock_guard<std::mutex> guard(mutex);
    script = afterLogin;
    // One more client than served so far: each Serve stands for one connection and is paired with
    // a Finish.
    wanted = served + 1;
}

void LoopbackRouter::Finish() {
    std::unique_lock<std::mutex> guard(mutex);
    // The condition is tested before sleeping, so a client already served does not leave this
    // waiting.
    changed.wait(guard, [this] { return served >= wanted; });
    // The swap gives the script's memory back, where clear() could keep it.
    std::string().swap(script);
}

// The handshake, the bytes as TLS records, close_notify; a client that gives up ends it early.
void LoopbackRouter::ServeTls(int client, const std::string& bytes) {
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(tlsContext));
    SSL_set_fd(ssl, client);
    if (SSL_accept(ssl) == 1) {
        size_t done = 0;
        while (done < bytes.size()) {
            // The cap of 1 MiB a call keeps the size within int.
            int sent = SSL_write(ssl, bytes.data() + done, static_cast<int>(std::min<size_t>(bytes.size() - done, 1 << 20)));
            if (sent <= 0) break;
            done += static_cast<size_t>(sent);
        }
        SSL_shutdown(ssl);
    }
    // This leaves the socket open; Run still has to drain and close it.
    SSL_free(ssl);
}

void LoopbackRouter::Run() {
    for (;;) {
        int client = accept(listener, nullptr, nullptr);
        if (client < 0) return;
        {
            std::string bytes;
            {
                // Held just for the copy, so a slow client does not block Serve.
                std::lock_guard<std::mutex> guard(mutex);
                bytes = login;
                bytes += script;
            }
            if (tlsContext) {
                ServeTls(client, bytes);
            } else {
                SendAll(client, bytes);
            }
        }
        // The client sees the end of the stream after the last byte, while its own requests can
        // still arrive.
        shutdown(client, SHUT_WR);
        char sink[4096];
        // Closing with unread input would reset the connection and could cost the client bytes it
        // has not read yet.
        while (recv(client, sink, sizeof(sink), 0) > 0) {
        }
        close(client);
        std::lock_guard<std::mutex> guard(mutex);
        // Counted after the close, so Finish returns when the connection is over.
        ++served;
        changed.notify_all();
    }
}

}  // namespace fuzz
}  // namespace mk
