// A reply the host cannot hold: the exception closes the connection before it leaves the method,
// and out of the login it is a refused login with its notice. Run in a forked child whose address
// space is capped, as a 32-bit host's is, against a peer (a thread of the parent) that answers
// with one endless sentence.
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

// Accepts one connection, answers the classic login if asked to, then sends `!done` and one-byte
// words, never the empty word that would end the sentence.
class EndlessSentencePeer {
public:
    explicit EndlessSentencePeer(bool answerLogin) : answerLogin(answerLogin) {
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
        static const char kChallenge[] = "\x05!done\x25=ret=0123456789abcdef0123456789abcdef";
        bool sent = true;
        if (answerLogin) {
            sent = SkipSentence(connection) && Send(connection, kChallenge, sizeof(kChallenge)) &&
                   SkipSentence(connection) && Send(connection, "\x05!done", 7);
        }
        sent = sent && SkipSentence(connection) && Send(connection, "\x05!done", 6);
        while (sent) sent = send(connection, words.data(), words.size(), MSG_NOSIGNAL) > 0;
        close(connection);
    }

    // The client's sentences here hold no zero byte before their end.
    static bool SkipSentence(int connection) {
        char byte = 1;
        while (byte != 0) {
            if (recv(connection, &byte, 1, 0) != 1) return false;
        }
        return true;
    }
    static bool Send(int connection, const char* data, size_t size) {
        return send(connection, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
    }

    bool answerLogin;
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

// The child's verdict, 0 when all is well. In the login: Init answered False (1) with the login
// notice (4) and kept no connection (2). In a listing: IsUser answered False (1) and the next call
// too, at once (2). Either way no socket is left open (8).
int CallUnderCappedMemory(uint16_t port, bool inTheLogin) {
    MethodHarness harness;
    harness.DiscardTrace();
    size_t descriptorsBefore = OpenDescriptors();
    CapAddressSpace(96u << 20);
    Outcome outcome = harness.Init(port);
    int verdict = 0;
    if (inTheLogin) {
        if (!outcome.answer || outcome.untouched || outcome.boolResult) verdict |= 1;
        if (harness.Connected()) verdict |= 2;
        if (harness.TakeEvents() != std::vector<HookEvent>{{"notice Could not login.", true}}) verdict |= 4;
    } else {
        Args name;
        name.Text(u"guest");
        Outcome listing = outcome.boolResult ? harness.Call(mk::operations::kMethodIsUser, name) : outcome;
        Outcome next = harness.Call(mk::operations::kMethodIsUser, name);
        if (!listing.answer || listing.untouched || listing.boolResult) verdict |= 1;
        if (!next.answer || next.untouched || next.boolResult) verdict |= 2;
    }
    if (OpenDescriptors() != descriptorsBefore) verdict |= 8;
    return verdict;
}

}  // namespace

TEST(ReplyMemory, RunningOutClosesTheConnection) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any cap leaves";
#endif
    for (bool inTheLogin : {true, false}) {
        SCOPED_TRACE(inTheLogin ? "the login's reply" : "a listing");
        EndlessSentencePeer peer(!inTheLogin);
        EXPECT_EXIT(_exit(CallUnderCappedMemory(peer.Port(), inTheLogin)), testing::ExitedWithCode(0), "");
    }
}
