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

// Each case under short time-outs, with a router simulator of its own and the trace captured.
class TimeBound : public ::testing::Test {
protected:
    // Logs in to a router of `users` guests whose bytes come from its third sentence on as
    // `trickle` says ("bytes:ms"), and reads a user listing, timed.
    void ReadTrickledListing(const char* users, const char* trickle) {
        ASSERT_TRUE(
            sim.Start({"--version", "6.40", "--many-users", users, "--trickle", trickle, "--trickle-from", "3"}));
        ApiConnection connection("127.0.0.1", "admin", "", sim.Port());
        Sentence print;
        print.szSentence.push_back("/ip/hotspot/user/print");
        ASSERT_TRUE(connection.WriteSentence(print));
        auto start = std::chrono::steady_clock::now();
        whole = connection.ReadBlock(block);
        milliseconds = MillisecondsSince(start);
        error = connection.Error().kind;
    }

    ShortTimeouts timeouts;
    RouterSimulator sim;
    TraceCapture trace;
    // What the listing read gave.
    Block block;
    bool whole = false;
    long long milliseconds = 0;
    ApiError::Kind error = ApiError::kNone;
};

TEST_F(TimeBound, ATrickledListingEndsWithinTheSilenceTimeOut) {
    // Every byte comes well within the silence time-out, no sentence within it.
    ASSERT_NO_FATAL_FAILURE(ReadTrickledListing("20", "1:150"));
    EXPECT_FALSE(whole);
    EXPECT_LT(milliseconds, kSilenceMs + kMarginMs);
    EXPECT_EQ(error, ApiError::kTimedOut);
    EXPECT_TRUE(block.empty());
}

TEST_F(TimeBound, AListingThatArrivesSentenceBySentenceIsNeverCut) {
    // 100 bytes every 200 ms: each sentence whole within the silence time-out, the listing beyond it.
    ASSERT_NO_FATAL_FAILURE(ReadTrickledListing("10", "100:200"));
    EXPECT_TRUE(whole);
    EXPECT_GT(milliseconds, 2 * kSilenceMs);
    EXPECT_EQ(block.size(), 12u);  // the default trial, 10 guests, !done
}

TEST_F(TimeBound, InitEndsWithinItsBoundWhenTheLoginIsSlow) {
    // A wrong password before 6.43: the challenge, then the refusal's !trap and !done, each
    // sentence within the silence time-out, the third past Init's bound.
    ASSERT_TRUE(sim.Start({"--version", "6.40", "--sentence-delay-ms", "750"}));
    auto start = std::chrono::steady_clock::now();
    const ApiError::Kind code = ApiConnection("127.0.0.1", "admin", "wrong", sim.Port()).Error().kind;
    EXPECT_EQ(code, ApiError::kLoginFailed);
    EXPECT_LT(MillisecondsSince(start), platform::InitTimeout() + kMarginMs);
    EXPECT_GE(MillisecondsSince(start) + kClockSlackMs, platform::InitTimeout());
    EXPECT_EQ(sim.Received().size(), 2u);
    EXPECT_NE(trace.Text().find("Timed out waiting for the router\n"), std::string::npos);
}

TEST_F(TimeBound, InitEndsWithinItsBoundWhenTheHandshakeTrickles) {
    TestCertificates certificates;
    ASSERT_TRUE(certificates.Ready());
    ASSERT_TRUE(sim.Start(
        {"--version", "6.49", "--tls", certificates.Cert("good"), certificates.Key("good"), "--tls-trickle", "100"}));
    StderrCapture errors;
    auto start = std::chrono::steady_clock::now();
    const ApiError error = ApiConnection(certificates.PinnedAddress("good"), "admin", "", sim.Port()).Error();
    EXPECT_EQ(error.kind, ApiError::kConnectFailed);
    EXPECT_LT(MillisecondsSince(start), platform::InitTimeout() + kMarginMs);
    EXPECT_GE(MillisecondsSince(start) + kClockSlackMs, platform::InitTimeout());
    EXPECT_EQ(error.detail, "TLS handshake failed: timed out waiting for the router during the handshake");
    EXPECT_NE(trace.Text().find(error.detail + "\n"), std::string::npos) << trace.Text();
}

}  // namespace
}  // namespace routerapi
}  // namespace mk
