// The tests' one router double on loopback, for what the simulator never sends: short `!re`
// sentences, data without a reply word, traps mid-listing, or any bytes at all after the login.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framing.h"

typedef mk::test::Words ScriptWords;
typedef std::vector<ScriptWords> ScriptReply;  // the sentences of one reply, in order

class ScriptedRouter {
public:
    // The replies a login gets before the script: a router's before 6.43 (the current login
    // answered with a challenge, then the response with `!done`), or a current router's (`!done`).
    enum class Login { kClassic, kCurrent };
    // How the bytes-after-login router speaks: plain TCP, or TLS under a self-signed
    // certificate made at start (PinnedAddress() is the tls:// form that trusts it).
    enum class Transport { kPlain, kTls };

    // One connection: answers the login, then each request with the next reply; closes when
    // they run out.
    explicit ScriptedRouter(std::vector<ScriptReply> replies, Login login = Login::kClassic);
    // Every connection: the replies of a login before 6.43 and the bytes of the last Serve() sent
    // unasked, then the end of the stream; what the client sends is read and dropped.
    explicit ScriptedRouter(Transport transport = Transport::kPlain);
    ~ScriptedRouter();
    ScriptedRouter(const ScriptedRouter&) = delete;
    ScriptedRouter& operator=(const ScriptedRouter&) = delete;

    uint16_t Port() const { return port; }
    const std::string& PinnedAddress() const { return pinnedAddress; }  // with Transport::kTls
    std::vector<ScriptWords> Commands() const;  // requests after the login, in order

    void Serve(const std::string& afterLogin);  // for the next connection
    // Waits until that connection is closed and served, then lets go of its bytes, so that
    // every allocation of one fuzz input is freed before the next.
    void Finish();

private:
    void Listen();
    void ServeScript();
    void ServeBytes();
    void ServeTls(int client, const std::string& bytes);

    std::vector<ScriptReply> replies;
    size_t loginReplies = 0;
    int listener = -1;
    uint16_t port = 0;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<ScriptWords> commands;
    std::string bytes;  // what Serve() gave
    uint64_t served = 0;
    uint64_t wanted = 0;
    std::thread server;
    void* tlsContext = nullptr;  // SSL_CTX*, with Transport::kTls
    std::string pinnedAddress;
};
