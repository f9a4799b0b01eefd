// Rounds of AddUser, IsUser and RemoveUser on one component object against the router
// simulator, waits replaced. Every answer must be True; memory is reported every 1,000 rounds
// and must stay flat.
//   soak [rounds]        default 10000
// Exit status 1 when an answer was wrong or the heap grew between round 1,000 and the last.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "component_driver.h"
#include "router_simulator.h"

namespace {

// The heap may grow this much after round 1,000 (allocator slack, not a leak).
const size_t kHeapSlack = 64 * 1024;
const long kReportEvery = 1000;

// "VmHWM:   12345 kB" from /proc/self/status, in KiB.
long StatusKiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, std::char_traits<char>::length(key), key) == 0) {
            return std::atol(line.c_str() + std::char_traits<char>::length(key));
        }
    }
    return -1;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

std::u16string Name(long round) {
    std::string text = "soak-" + std::to_string(round);
    return std::u16string(text.begin(), text.end());
}

}  // namespace

int main(int argc, char** argv) {
    long rounds = argc > 1 ? std::atol(argv[1]) : 10000;
    RouterSimulator router;
    if (rounds <= 0 || !router.Start({"--version", "6.49"})) {
        std::fprintf(stderr, "usage: soak [rounds]; the simulator must start\n");
        return 2;
    }
    long wrong = 0;
    size_t heapAtFirstReport = 0;
    {
        ComponentDriver driver;
        if (!driver.Init(router.Port()).value) {
            std::fprintf(stderr, "Init failed\n");
            return 1;
        }
        for (long round = 1; round <= rounds; ++round) {
            std::u16string name = Name(round);
            bool added = driver.Call(kAddUser, {name, u"pw"}).value;
            bool found = driver.Call(kIsUser, {name}).value;
            bool removed = driver.Call(kRemoveUser, {name}).value;
            bool gone = !driver.Call(kIsUser, {name}).value;
            if (!added || !found || !removed || !gone) {
                if (++wrong <= 10)
                    std::fprintf(stderr, "round %ld: add %d, found %d, removed %d, gone %d\n", round, added, found,
                                 removed, gone);
            }
            if (round % kReportEvery == 0 || round == rounds) {
                size_t heap = HeapInUse();
                if (round == kReportEvery) heapAtFirstReport = heap;
                std::printf("round %6ld: peak RSS %ld KiB, RSS %ld KiB, heap in use %zu bytes\n", round,
                            StatusKiB("VmHWM:"), StatusKiB("VmRSS:"), heap);
                std::fflush(stdout);
            }
        }
    }
    bool flat = rounds <= kReportEvery || HeapInUse() <= heapAtFirstReport + kHeapSlack;
    std::printf("%ld rounds, %ld wrong, heap %s\n", rounds, wrong, flat ? "flat" : "GREW");
    return wrong == 0 && flat ? 0 : 1;
}
