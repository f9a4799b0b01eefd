#include "router_side.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace mk {
namespace fuzz {

namespace {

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
        ssize_t sent = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) return;
        done += static_cast<size_t>(sent);
    }
}

}  // namespace

std::string Frame(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words) out += Prefix(static_cast<uint32_t>(word.size())) + word;
    return out + '\0';
}

LoopbackRouter::LoopbackRouter() {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::abort();
    }
    port = ntohs(address.sin_port);
    login = Frame({"!done", "=ret=00112233445566778899aabbccddeeff"}) + Frame({"!done"});
    thread = std::thread([this] { Run(); });
}

LoopbackRouter::~LoopbackRouter() {
    shutdown(listener, SHUT_RDWR);
    close(listener);
    thread.join();
}

void LoopbackRouter::Serve(const std::string& afterLogin) {
    std::lock_guard<std::mutex> guard(mutex);
    script = afterLogin;
    wanted = served + 1;
}

void LoopbackRouter::Finish() {
    std::unique_lock<std::mutex> guard(mutex);
    changed.wait(guard, [this] { return served >= wanted; });
    std::string().swap(script);
}

void LoopbackRouter::Run() {
    for (;;) {
        int client = accept(listener, nullptr, nullptr);
        if (client < 0) return;
        {
            std::string bytes;
            {
                std::lock_guard<std::mutex> guard(mutex);
                bytes = login;
                bytes += script;
            }
            SendAll(client, bytes);
        }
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

}  // namespace fuzz
}  // namespace mk
