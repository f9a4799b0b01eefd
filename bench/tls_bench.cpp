// api-ssl against plain TCP through the component's CallAsFunc (waits replaced, trace to
// /dev/null), one run, two simulators of 100,000 users side by side:
//   Init (connect, handshake, login, and the close of the previous connection), 50 times
//   IsUser of the last user: the whole 100,000-entry listing read and searched, 5 times
// Medians. A command, not a test: cmake --build <dir> --target tls_bench && <dir>/bench/tls_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "component_driver.h"
#include "router_simulator.h"
#include "test_certificates.h"

namespace {

using Clock = std::chrono::steady_clock;

double MedianMs(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Step>
double Median(int rounds, Step step) {
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        Clock::time_point start = Clock::now();
        if (!step()) {
            std::fprintf(stderr, "a call answered False\n");
            std::exit(1);
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return MedianMs(ms);
}

struct Figures {
    double login;
    double listing;
};

Figures Measure(const char* what, uint16_t port, const std::string& address) {
    ComponentDriver driver;
    driver.UseAddress(std::u16string(address.begin(), address.end()));
    double login = Median(50, [&] { return driver.Init(port).value; });
    double listing = Median(5, [&] { return driver.Call(kIsUser, {u"guest-100000"}).value; });
    std::printf("%-6s Init %8.3f ms   IsUser over 100,000 entries %8.1f ms\n", what, login, listing);
    return {login, listing};
}

}  // namespace

int main() {
    TestCertificates certificates;
    if (!certificates.Ready()) {
        std::fprintf(stderr, "no test certificates\n");
        return 1;
    }
    std::vector<std::string> common = {"--version", "6.49", "--no-default-trial", "--many-users", "100000"};
    std::vector<std::string> tlsArgs = common;
    tlsArgs.insert(tlsArgs.end(), {"--tls", certificates.Cert("self"), certificates.Key("self")});
    RouterSimulator plain, tls;
    if (!plain.Start(common) || !tls.Start(tlsArgs)) {
        std::fprintf(stderr, "the simulators did not start\n");
        return 1;
    }
    Figures p = Measure("plain", plain.Port(), "127.0.0.1");
    Figures t = Measure("TLS", tls.Port(), certificates.PinnedAddress("self"));
    std::printf("TLS/plain: Init %.2fx, listing %.2fx\n", t.login / p.login, t.listing / p.listing);
    return 0;
}
