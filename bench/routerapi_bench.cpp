// The router client against the simulator over loopback:
//   ReadListing: a 100,000-entry /ip/hotspot/user/print read with ReadBlock (trace to /dev/null):
//     entries/s, recv calls and wire bytes per listing, the Block's peak and kept heap bytes.
//   LoginVsRoundTrips: a whole ApiConnection (connect, login, close) against a fresh connection
//     with the same number of bare request/reply round trips; medians and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

#include "bench/heap_counter.h"
#include "router_simulator.h"
#include "routerapi/api_connection.h"
#include "routerapi/router_address.h"
#include "routerapi/trace.h"

namespace mk {
namespace routerapi {
namespace {

uint32_t Loopback() {
    uint32_t address = 0;
    std::string reason;
    ParseDottedIPv4("127.0.0.1", address, reason);
    return address;
}

const int kListingEntries = 100000;

// One simulator per argument list, kept for the whole run.
RouterSimulator& Simulator(const std::vector<std::string>& args) {
    static std::map<std::vector<std::string>, std::unique_ptr<RouterSimulator>> running;
    std::unique_ptr<RouterSimulator>& sim = running[args];
    if (!sim) {
        sim.reset(new RouterSimulator);
        if (!sim->Start(args)) std::abort();
    }
    return *sim;
}

struct QuietTrace {
    QuietTrace() : sink(std::fopen("/dev/null", "w")) { SetTraceSink(sink); }
    ~QuietTrace() {
        SetTraceSink(nullptr);
        std::fclose(sink);
    }
    std::FILE* sink;
};

Sentence Words(std::initializer_list<const char*> words) {
    Sentence sentence;
    for (const char* word : words) sentence.szSentence.push_back(word);
    return sentence;
}

void ReadListing(benchmark::State& state) {
    QuietTrace quiet;
    RouterSimulator& sim =
        Simulator({"--version", "6.49", "--no-default-trial", "--many-users", std::to_string(kListingEntries)});
    ApiConnection connection("127.0.0.1", "admin", "", sim.Port());
    const Sentence print = Words({"/ip/hotspot/user/print"});
    uint64_t calls = 0, bytes = 0;
    size_t peak = 0, kept = 0, entries = 0;
    for (auto _ : state) {
        uint64_t callsBefore = connection.Wire().ReceiveCalls();
        uint64_t bytesBefore = connection.Wire().ReceivedBytes();
        Block block;
        size_t liveBefore = bench::HeapLive();
        bench::HeapResetPeak();
        if (!connection.WriteSentence(print) || !connection.ReadBlock(block)) state.SkipWithError("listing not read");
        // The block's store grows by realloc, out of operator new's sight: its capacity is added.
        peak = std::max(peak, bench::HeapPeak() - liveBefore + block.StoredBytes());
        kept = bench::HeapLive() - liveBefore + block.StoredBytes();
        entries = block.size() - 1;
        calls = connection.Wire().ReceiveCalls() - callsBefore;
        bytes = connection.Wire().ReceivedBytes() - bytesBefore;
        state.PauseTiming();
        block.Free();
        state.ResumeTiming();
    }
    if (entries != static_cast<size_t>(kListingEntries)) state.SkipWithError("wrong entry count");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kListingEntries);
    state.counters["recv_calls"] = static_cast<double>(calls);
    state.counters["wire_bytes"] = static_cast<double>(bytes);
    state.counters["block_peak_bytes"] = static_cast<double>(peak);
    state.counters["block_kept_bytes"] = static_cast<double>(kept);
    state.counters["peak_per_wire_byte"] = static_cast<double>(peak) / static_cast<double>(bytes);
}
BENCHMARK(ReadListing)->Unit(benchmark::kMillisecond)->MinTime(3.0);

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double MicrosecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// Connect, then `roundTrips` requests of the login's sizes each answered in full, then close.
void BareRoundTrips(uint16_t port, int roundTrips) {
    platform::SocketStartup();
    const platform::SocketAddress target = platform::IPv4Address(Loopback(), port);
    platform::SocketHandle handle = platform::OpenTcpSocketFor(target);
    if (platform::ConnectAddress(handle, target).status != platform::IoStatus::kDone) std::abort();
    {
        ConnectionStream stream(handle);
        ApiWire wire(stream);
        Sentence reply;
        const Sentence current = Words({"/login", "=name=admin", "=password=pw"});
        const Sentence response = Words({"/login", "=name=admin", "=response=0000000000000000000000000000000000"});
        for (int i = 0; i < roundTrips; ++i) {
            wire.WriteSentence(i == 0 ? current : response);
            wire.ReadSentence(reply);
        }
    }
    platform::CloseSocket(handle);
    platform::SocketCleanup();
}

// Arguments: router version as 6.40 -> the current login answered with a challenge, then the
// response (2 round trips), 6.49 -> the current login (1).
void LoginVsRoundTrips(benchmark::State& state) {
    QuietTrace quiet;
    bool classic = state.range(0) == 640;
    int roundTrips = classic ? 2 : 1;
    RouterSimulator& sim = Simulator({"--version", classic ? "6.40" : "6.49", "--admin-password", "pw"});
    std::vector<double> logins, bare;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        { ApiConnection connection("127.0.0.1", "admin", "pw", sim.Port()); }
        logins.push_back(MicrosecondsSince(start));
        start = std::chrono::steady_clock::now();
        BareRoundTrips(sim.Port(), roundTrips);
        bare.push_back(MicrosecondsSince(start));
    }
    state.counters["login_us"] = Median(logins);
    state.counters["round_trips_us"] = Median(bare);
    state.counters["ratio"] = Median(logins) / Median(bare);
    state.counters["round_trips"] = roundTrips;
}
BENCHMARK(LoginVsRoundTrips)->Arg(640)->Arg(649)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
}  // namespace routerapi
}  // namespace mk

BENCHMARK_MAIN();
