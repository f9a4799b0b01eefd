/*
 * Plays the router's end of the API on a loopback port, on a thread the constructors start once
 * the port is listening. One constructor serves a script: a single connection, whose sentences are
 * read and answered one by one, login replies first. The other sends each client, one after
 * another, a ready block of bytes without reading its requests first, over TCP or TLS. The mutex
 * guards what the test's thread shares with the server's: the recorded commands, the bytes to
 * serve and the count of finished connections. In the second mode a test calls Serve, lets its
 * client connect and close, then calls Finish.
 */
#include "scripted_router.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace {

const ScriptReply kChallenge = {{"!done", "=ret=00112233445566778899aabbccddeeff"}};
const ScriptReply kLoggedIn = {{"!done"}};

void SendAll(int connection, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t sent = send(connection, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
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
    // Issuer equal to subject makes it self-signed. The name is copied, so it must be filled in
    // before this, and signing comes last because the signature covers every field.
    X509_set_issuer_name(certificate, name);
    X509_sign(certificate, key, EVP_sha256());
    unsigned char digest[32];
    unsigned length = 0;
    X509_digest(certificate, EVP_sha256(), digest, &length);
    static const char kDigits[] = "0123456789abcdef";
    for (unsigned i = 0; i < length; ++i) {
        // Two lowercase hex digits a byte, high half first: 0xA7 gives "a7", so the 32 bytes give
        // 64 characters.
        pin += kDigits[digest[i] >> 4];
        pin += kDigits[digest[i] & 15];
    }
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context || SSL_CTX_use_certificate(context, certificate) != 1 || SSL_CTX_use_PrivateKey(context, key) != 1) {
        throw std::runtime_error("scripted router: no TLS context");
    }
    // The context holds its own references to both, so only the local ones end here.
    X509_free(certificate);
    EVP_PKEY_free(key);
    return context;
}

// One sentence from what has arrived, receiving more as it needs; false once the peer is gone.
bool ReadSentence(int connection, std::string& arrived, ScriptWords& words) {
    words.clear();
    size_t at = 0;
    for (;;) {
        uint64_t length = 0;
        size_t size = 0;
        // A word is taken only when it has arrived whole. For 06 "/login" 00, the first pass moves
        // at from 0 to 7, the second finds length 0 and erases 8 bytes; whatever follows stays in
        // arrived for the next call.
        if (mk::test::ReadPrefix(arrived, at, length, size) && at + size + length <= arrived.size()) {
            if (length == 0) {
                arrived.erase(0, at + size);
                return true;
            }
            words.push_back(arrived.substr(at + size, length));
            at += size + length;
            continue;
        }
        char chunk[65536];
        ssize_t got = recv(connection, chunk, sizeof(chunk), 0);
        if (got <= 0) return false;
        arrived.append(chunk, static_cast<size_t>(got));
    }
}

}  // namespace

ScriptedRouter::ScriptedRouter(std::vector<ScriptReply> script, Login login) {
    if (login == Login::kClassic) replies.push_back(kChallenge);
    replies.push_back(kLoggedIn);
    // Index of the first scripted reply, 2 after a classic login and 1 otherwise; sentences
    // answered before it are not recorded as commands.
    loginReplies = replies.size();
    replies.insert(replies.end(), script.begin(), script.end());
    Listen();
    server = std::thread([this] { ServeScript(); });
}

ScriptedRouter::ScriptedRouter(Transport transport) {
    if (transport == Transport::kTls) {
        std::string pin;
        tlsContext = SelfSignedContext(pin);
        pinnedAddress = "tls://127.0.0.1#sha256=" + pin;
    }
    Listen();
    server = std::thread([this] { ServeBytes(); });
}

void ScriptedRouter::Listen() {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    // The port was left 0, so bind picks a free one and getsockname reads it back.
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("scripted router: no loopback port");
    }
    port = ntohs(address.sin_port);
}

ScriptedRouter::~ScriptedRouter() {
    // Wakes a thread blocked in accept, which close alone would not do. A connection being served
    // is not interrupted, so join may wait for its client to close.
    shutdown(listener, SHUT_RDWR);
    close(listener);
    server.join();
    if (tlsContext) SSL_CTX_free(static_cast<SSL_CTX*>(tlsContext));
}

std::vector<ScriptWords> ScriptedRouter::Commands() const {
    std::lock_guard<std::mutex> guard(mutex);
    return commands;
}

void ScriptedRouter::Serve(const std::string& afterLogin) {
    std::lock_guard<std::mutex> guard(mutex);
    bytes = afterLogin;
    // With 2 connections served, Finish waits for the third to end. The bytes are copied when a
    // client is accepted, so this must run before it connects.
    wanted = served + 1;
}

void ScriptedRouter::Finish() {
    std::unique_lock<std::mutex> guard(mutex);
    changed.wait(guard, [this] { return served >= wanted; });
    // Swapping gives the memory back, where clear would keep the capacity.
    std::string().swap(bytes);
}

void ScriptedRouter::ServeScript() {
    int connection = accept(listener, nullptr, nullptr);
    if (connection < 0) return;
    std::string arrived;
    size_t next = 0;
    ScriptWords words;
    while (next < replies.size() && ReadSentence(connection, arrived, words)) {
        if (words.empty()) continue;
        if (next >= loginReplies) {
            std::lock_guard<std::mutex> guard(mutex);
            // Recorded before the reply goes out, so a client that has its answer finds the
            // command in Commands.
            commands.push_back(words);
        }
        std::string reply = mk::test::Frames(replies[next++]);
        if (send(connection, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size())) break;
    }
    close(connection);
}

void ScriptedRouter::ServeBytes() {
    const std::string login = mk::test::Frames(kChallenge) + mk::test::Frames(kLoggedIn);
    for (;;) {
        int client = accept(listener, nullptr, nullptr);
        if (client < 0) return;
        std::string script;
        {
            std::lock_guard<std::mutex> guard(mutex);
            script = login + bytes;
        }
        if (tlsContext) {
            ServeTls(client, script);
        } else {
            SendAll(client, script);
        }
        // The client sees the end of the data, then its own bytes are drained until it closes.
        // Closing with unread input could reset the connection and lose bytes still on their way.
        shutdown(client, SHUT_WR);
        char sink[4096];
        while (recv(client, sink, sizeof(sink), 0) > 0) {
        }
        close(client);
        std::lock_guard<std::mutex> guard(mutex);
        ++served;
        changed.notify_all();
    }
}

// The handshake, the bytes as TLS records, close_notify; a client that gives up ends it early.
void ScriptedRouter::ServeTls(int client, const std::string& bytes) {
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(tlsContext));
    SSL_set_fd(ssl, client);
    if (SSL_accept(ssl) == 1) {
        size_t done = 0;
        while (done < bytes.size()) {
            int sent =
                SSL_write(ssl, bytes.data() + done, static_cast<int>(std::min<size_t>(bytes.size() - done, 1 << 20)));
            if (sent <= 0) break;
            done += static_cast<size_t>(sent);
        }
        // Sends close_notify without waiting for the peer's; the socket stays open for ServeBytes
        // to drain and close.
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
}
