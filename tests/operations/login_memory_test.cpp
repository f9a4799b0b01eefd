// A login whose reply the host cannot hold: the exception is a refused login, with its notice
// and no socket left open. Run in a forked child whose address space is capped, as a 32-bit
// host's is, against a peer (a thread of the parent) that answers with one endless sentence.
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "method_harness.h"

namespace {

// Accepts one connection and sends `!done` and one-byte words, never the empty word that would end the sentence.
class EndlessSentencePeer {
public:
    EndlessSentencePeer() {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(listener, 1);
        socklen_t size = sizeof(address);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        for (int i = 0; i < 512 * 1024; ++i) words += "\x01x";
        server = std::thread([this] { Serve(); });
    }
    ~EndlessSentencePeer() {
        shutdown(listener, SHUT_RDWR);
        close(listener);
        server.join();
    }
    uint16_t Port() const { return port; }

private:
    void Serve() {
        int connection = accept(listener, nullptr, nullptr);
        if (connection < 0) return;
        bool sent = send(connection, "\x05!done", 6, MSG_NOSIGNAL) == 6;
        while (sent) sent = send(connection, words.data(), words.size(), MSG_NOSIGNAL) > 0;
        close(connection);
    }

    int listener;
    uint16_t port;
    std::string words;
    std::thread server;
};

size_t OpenDescriptors() {
    size_t count = 0;
    if (DIR* directory = opendir("/proc/self/fd")) {
        while (readdir(directory)) ++count;
        closedir(directory);
    }
    return count;
}

// Caps the address space at what is mapped now and a little more.
void CapAddressSpace(size_t extraBytes) {
    size_t mapped = 0;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof(line), status)) {
            unsigned long kilobytes;
            if (std::sscanf(line, "VmSize: %lu kB", &kilobytes) == 1) mapped = kilobytes * 1024;
        }
        std::fclose(status);
    }
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = mapped + extraBytes;
    setrlimit(RLIMIT_AS, &limit);
}

// The child's verdict: 0 when Init answered False with the login notice and closed its socket.
int InitUnderCappedMemory(uint16_t port) {
    MethodHarness harness;
    harness.DiscardTrace();
    size_t descriptorsBefore = OpenDescriptors();
    CapAddressSpace(96u << 20);
    Outcome outcome = harness.Init(port);
    int verdict = 0;
    if (!outcome.answer || outcome.untouched || outcome.boolResult) verdict |= 1;
    if (harness.Connected()) verdict |= 2;
    if (harness.TakeEvents() != std::vector<HookEvent>{{"notice Could not login.", true}}) verdict |= 4;
    if (OpenDescriptors() != descriptorsBefore) verdict |= 8;
    return verdict;
}

}  // namespace

TEST(LoginMemory, AnExceptionOutOfTheLoginIsARefusedLogin) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any cap leaves";
#endif
    EndlessSentencePeer peer;
    // 1 wrong answer, 2 connection kept, 4 no login notice, 8 socket left open.
    EXPECT_EXIT(_exit(InitUnderCappedMemory(peer.Port())), testing::ExitedWithCode(0), "");
}
