// Name lookups on threads of their own, for real: many callers at once, one lookup a name,
// a time bound each, nothing left behind once the system's lookups end, and no thread to be
// had. (A name server that never answers: tests/methods/lookups.py.)
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace mk {
namespace platform {
namespace {

int ThreadsOfThisProcess() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

uint16_t PortOf(const SocketAddress& address) {
    const sockaddr* any = reinterpret_cast<const sockaddr*>(address.bytes);
    return ntohs(any->sa_family == AF_INET ? reinterpret_cast<const sockaddr_in*>(any)->sin_port
                                           : reinterpret_cast<const sockaddr_in6*>(any)->sin6_port);
}

// Callers of one name share its lookup, each with its own port and deadline; some deadlines have
// passed already (the caller leaves the lookup behind at once), some come later.
TEST(LookUpHost, ManyCallersAtOnceEachWithinTheirBound) {
    const int before = ThreadsOfThisProcess();
    const char* const names[] = {"localhost", "127.0.0.1", "::1", "localhost", "localhost"};
    std::atomic<int> wrong(0);
    std::vector<std::thread> callers;
    for (int caller = 0; caller < 24; ++caller) {
        callers.emplace_back([&, caller] {
            for (int round = 0; round < 20; ++round) {
                const char* name = names[(caller + round) % 5];
                const uint16_t port = static_cast<uint16_t>(1000 + caller);
                const long long start = NowMilliseconds();
                std::vector<SocketAddress> found;
                Outcome lookup = LookUpHost(name, port, found, start + round % 3);
                const long long took = NowMilliseconds() - start;
                wrong += took > 2000;  // within the bound, and the margin of a loaded machine
                if (lookup.status == IoStatus::kDone) {
                    wrong += found.empty();
                    for (const SocketAddress& address : found) wrong += PortOf(address) != port;
                } else {
                    wrong +=
                        lookup.status != IoStatus::kTimedOut || lookup.reason != "the name lookup did not end in time";
                    wrong += !found.empty();
                }
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(wrong.load(), 0);
    // The lookups left behind end by themselves, and their threads with them.
    for (int waited = 0; waited < 100 && ThreadsOfThisProcess() > before; ++waited) usleep(50 * 1000);
    EXPECT_LE(ThreadsOfThisProcess(), before);
}

// A lookup needs a thread of its own; without one the call fails at once, rather than looking
// up without a bound on the caller's thread. A child process that may start no thread at all
// (RLIMIT_NPROC 0 binds a user other than root: root's child becomes nobody first).
TEST(LookUpHost, NoThreadToBeHadFailsAtOnce) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
        rlimit none = {0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0) _exit(11);
        std::vector<SocketAddress> found;
        const long long start = NowMilliseconds();
        Outcome lookup = LookUpHost("localhost", 8729, found, start + 60000);
        if (lookup.status != IoStatus::kFailed) _exit(12);
        if (lookup.reason != "no thread could be made for the name lookup") _exit(13);
        if (!found.empty()) _exit(14);
        if (NowMilliseconds() - start > 2000) _exit(15);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10-11: the child could not be set up; 12-15: the lookup answered otherwise";
}

}  // namespace
}  // namespace platform
}  // namespace mk
