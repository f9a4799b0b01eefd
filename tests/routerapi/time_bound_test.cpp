// What bounds a call as a whole: a sentence must arrive whole within the silence time-out
// however its bytes trickle, and Init ends within its own bound, handshake included.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "capture_stderr.h"
#include "router_simulator.h"
#include "routerapi/api_connection.h"
#include "streams.h"
#include "test_certificates.h"

namespace mk {
namespace routerapi {
namespace {

using test::StderrCapture;
using test::TraceCapture;

const unsigned kConnectMs = 1500;
const unsigned kSilenceMs = 1000;
const long long kMarginMs = 1500;
const long long kClockSlackMs = 20;  // the product's clock and this test's tick a little apart

struct ShortTimeouts {
    ShortTimeouts() { platform::SetSocketTimeouts(kConnectMs, kSilenceMs); }
    ~ShortTimeouts() { platform::SetSocketTimeouts(0, 0); }
};

long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

TEST(TimeBound, ATrickledListingEndsWithinTheSilenceTimeOut) {
    ShortTimeouts timeouts;
    RouterSimulator sim;
    // Every byte comes well within the silence time-out, no sentence within it.
    ASSERT_TRUE(sim.Start({"--version", "6.40", "--many-users", "20", "--trickle", "1:150", "--trickle-from", "3"}));
    TraceCapture trace;
    ApiConnection connection("127.0.0.1", "admin", "", sim.Port());
    Sentence print;
    print.szSentence.push_back("/ip/hotspot/user/print");
    ASSERT_TRUE(connection.WriteSentence(print));
    auto start = std::chrono::steady_clock::now();
    Block block;
    EXPECT_FALSE(connection.ReadBlock(block));
    EXPECT_LT(MillisecondsSince(start), kSilenceMs + kMarginMs);
    EXPECT_EQ(connection.Error().kind, ApiError::kTimedOut);
    EXPECT_TRUE(block.empty());
}

TEST(TimeBound, AListingThatArrivesSentenceBySentenceIsNeverCut) {
    ShortTimeouts timeouts;
    RouterSimulator sim;
    // 100 bytes every 200 ms: each sentence whole within the silence time-out, the listing beyond it.
    ASSERT_TRUE(sim.Start({"--version", "6.40", "--many-users", "10", "--trickle", "100:200", "--trickle-from", "3"}));
    TraceCapture trace;
    ApiConnection connection("127.0.0.1", "admin", "", sim.Port());
    Sentence print;
    print.szSentence.push_back("/ip/hotspot/user/print");
    ASSERT_TRUE(connection.WriteSentence(print));
    auto start = std::chrono::steady_clock::now();
    Block block;
    EXPECT_TRUE(connection.ReadBlock(block));
    EXPECT_GT(MillisecondsSince(start), 2 * kSilenceMs);
    EXPECT_EQ(block.size(), 12u);  // the default trial, 10 guests, !done
}

TEST(TimeBound, InitEndsWithinItsBoundWhenTheLoginIsSlow) {
    ShortTimeouts timeouts;
    RouterSimulator sim;
    // Each of the three login replies within the silence time-out, the third past Init's bound.
    ASSERT_TRUE(sim.Start({"--version", "6.49", "--delay-ms", "750"}));
    TraceCapture trace;
    auto start = std::chrono::steady_clock::now();
    const ApiError::Kind code = ApiConnection("127.0.0.1", "admin", "", sim.Port()).Error().kind;
    EXPECT_EQ(code, ApiError::kLoginFailed);
    EXPECT_LT(MillisecondsSince(start), platform::InitTimeout() + kMarginMs);
    EXPECT_GE(MillisecondsSince(start) + kClockSlackMs, platform::InitTimeout());
    EXPECT_EQ(sim.Received().size(), 3u);
    EXPECT_NE(trace.Text().find("Timed out waiting for the router\n"), std::string::npos);
}

TEST(TimeBound, InitEndsWithinItsBoundWhenTheHandshakeTrickles) {
    ShortTimeouts timeouts;
    TestCertificates certificates;
    ASSERT_TRUE(certificates.Ready());
    RouterSimulator sim;
    ASSERT_TRUE(sim.Start(
        {"--version", "6.49", "--tls", certificates.Cert("good"), certificates.Key("good"), "--tls-trickle", "100"}));
    TraceCapture trace;
    StderrCapture errors;
    auto start = std::chrono::steady_clock::now();
    const ApiError::Kind code = ApiConnection(certificates.PinnedAddress("good"), "admin", "", sim.Port()).Error().kind;
    EXPECT_EQ(code, ApiError::kConnectFailed);
    EXPECT_LT(MillisecondsSince(start), platform::InitTimeout() + kMarginMs);
    EXPECT_GE(MillisecondsSince(start) + kClockSlackMs, platform::InitTimeout());
    EXPECT_NE(trace.Text().find("TLS handshake failed: timed out waiting for the router during the handshake\n"),
              std::string::npos)
        << trace.Text();
}

}  // namespace
}  // namespace routerapi
}  // namespace mk
