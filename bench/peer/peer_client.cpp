// Our side of the peer benchmark: the router client against a running simulator, timed as the
// node-routeros side is timed. Prints one JSON object.
//   peer_client PORT [listing-runs] [login-runs]
//   login: connect and the login of a router before 6.43 (ApiConnection), then close; against a
//          fresh connection with two bare request/reply round trips of the login's sizes, then close.
//   listing: `/ip/hotspot/user/print` written and its reply read into a Block (ReadBlock).
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "routerapi/api_connection.h"
#include "routerapi/router_address.h"
#include "routerapi/trace.h"

namespace {

using namespace mk::routerapi;
using Clock = std::chrono::steady_clock;

uint32_t Loopback() {
    uint32_t address = 0;
    std::string reason;
    ParseDottedIPv4("127.0.0.1", address, reason);
    return address;
}

// Sorts its own copy, so the caller's list keeps its order. An even count gives the upper of the
// two middle values: of 10 runs, values[5], the sixth smallest. The list must not be empty.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double MicrosecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

long PeakRssKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        // VmHWM is the kernel's peak resident size in kB; atol skips the blanks after the label
        // and stops at the unit.
        if (line.compare(0, 6, "VmHWM:") == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

Sentence Words(std::initializer_list<const char*> words) {
    Sentence sentence;
    for (const char* word : words) sentence.szSentence.push_back(word);
    return sentence;
}

// Connect, the login's two requests each answered in full, close: what a login cannot beat.
void BareRoundTrips(uint16_t port) {
    const mk::platform::SocketAddress target = mk::platform::IPv4Address(Loopback(), port);
    mk::platform::SocketHandle handle = mk::platform::OpenTcpSocketFor(target);
    if (mk::platform::ConnectAddress(handle, target).status != mk::platform::IoStatus::kDone) std::exit(1);
    {
        ConnectionStream stream(handle);
        ApiWire wire(stream);
        Sentence reply;
        wire.WriteSentence(Words({"/login", "=name=admin", "=password="}));
        wire.ReadSentence(reply);
        wire.WriteSentence(Words({"/login", "=name=admin", "=response=00000000000000000000000000000000"}));
        wire.ReadSentence(reply);
    }
    mk::platform::CloseSocket(handle);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: peer_client PORT [listing-runs] [login-runs]\n");
        return 2;
    }
    uint16_t port = static_cast<uint16_t>(std::atoi(argv[1]));
    // Both run counts must be at least 1, since the medians and the minimum are read out of lists
    // they fill.
    int listingRuns = argc > 2 ? std::atoi(argv[2]) : 10;
    int loginRuns = argc > 3 ? std::atoi(argv[3]) : 50;
    std::FILE* quiet = std::fopen("/dev/null", "w");
    SetTraceSink(quiet);

    std::vector<double> logins, bare;
    // The two measurements alternate, so a change in the machine's load falls on both alike.
    for (int i = 0; i < loginRuns; ++i) {
        Clock::time_point start = Clock::now();
        { ApiConnection connection("127.0.0.1", "admin", "", port); }
        // The connection's scope has already ended, so the time includes its close.
        logins.push_back(MicrosecondsSince(start));
        start = Clock::now();
        BareRoundTrips(port);
        bare.push_back(MicrosecondsSince(start));
    }

    // One connection serves all the listings, which keeps the login out of their times.
    std::unique_ptr<ApiConnection> connection(new ApiConnection("127.0.0.1", "admin", "", port));
    const Sentence print = Words({"/ip/hotspot/user/print"});
    std::vector<double> listings;
    size_t entries = 0, blockBytes = 0;
    uint64_t wireBytes = 0;
    std::string lastName;
    for (int i = 0; i < listingRuns; ++i) {
        const size_t heapBefore = mallinfo2().uordblks + mallinfo2().hblkhd;  // mapped blocks too: the store
        uint64_t bytesBefore = connection->Wire().ReceivedBytes();
        // A new Block after heapBefore is taken, so that the difference below is what this listing
        // alone still holds.
        Block block;
        Clock::time_point start = Clock::now();
        if (!connection->WriteSentence(print) || !connection->ReadBlock(block)) return 1;
        // Microseconds to milliseconds: 250,000 becomes 250.
        listings.push_back(MicrosecondsSince(start) / 1000.0);
        blockBytes = mallinfo2().uordblks + mallinfo2().hblkhd - heapBefore;
        wireBytes = connection->Wire().ReceivedBytes() - bytesBefore;
        // The last sentence closes the reply and is no entry: 100,001 sentences are 100,000
        // entries, the last at index 99,999.
        entries = block.size() - 1;
        const SentenceView last = block[entries - 1];
        const int name = last.FindIndex("=name=");
        // Index 0 is the reply word, so an attribute is found at 1 or later; otherwise the name
        // stays empty.
        lastName = name > 0 ? last[static_cast<size_t>(name)] : "";
    }
    // Entries, name, wire bytes and heap bytes are those of the last listing; the peak resident
    // size covers the whole process, logins included.
    std::printf(
        "{\"client\": \"mk\", \"login_us\": %.1f, \"bare_round_trips_us\": %.1f, \"listing_ms\": %.2f, "
        "\"listing_ms_min\": %.2f, \"entries\": %zu, \"last\": \"%s\", \"wire_bytes\": %llu, "
        "\"block_heap_bytes\": %zu, \"peak_rss_kib\": %ld}\n",
        Median(logins), Median(bare), Median(listings), *std::min_element(listings.begin(), listings.end()), entries,
        lastName.c_str(), static_cast<unsigned long long>(wireBytes), blockBytes, PeakRssKiB());
    // The connection goes first and the sink is withdrawn next, so that nothing can trace into the
    // file once it is closed.
    connection.reset();
    SetTraceSink(nullptr);
    std::fclose(quiet);
    return 0;
}
