// The router's side of a connection for the fuzz targets: framing written here, apart from the
// product's, and a loopback router that logs anyone in and then sends the bytes it was given.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mk {
namespace fuzz {

// `!done`, `=ret=...` -> 05 21 64 6f 6e 65 ... 00
std::string Frame(const std::vector<std::string>& words);

// Listens on 127.0.0.1; every accepted connection gets the classic login's two replies, then
// the bytes of the last Serve(), then the end of the stream. What the client sends is read and
// dropped until it closes. With tls, all of it inside TLS under a self-signed certificate made
// at start (PinnedAddress() is the tls:// form that trusts it).
class LoopbackRouter {
public:
    explicit LoopbackRouter(bool tls = false);
    ~LoopbackRouter();
    LoopbackRouter(const LoopbackRouter&) = delete;
    LoopbackRouter& operator=(const LoopbackRouter&) = delete;

    uint16_t Port() const { return port; }
    const std::string& PinnedAddress() const { return pinnedAddress; }
    void Serve(const std::string& afterLogin);  // for the next connection
    // Waits until that connection is closed and served, then lets go of its bytes, so that
    // every allocation of one input is freed before the next.
    void Finish();

private:
    void Run();
    void ServeTls(int client, const std::string& bytes);

    int listener = -1;
    uint16_t port = 0;
    std::mutex mutex;
    std::condition_variable changed;
    std::string login;  // the classic login's two replies
    std::string script;
    uint64_t served = 0;
    uint64_t wanted = 0;
    std::thread thread;
    void* tlsContext = nullptr;  // SSL_CTX*
    std::string pinnedAddress;
};

}  // namespace fuzz
}  // namespace mk
