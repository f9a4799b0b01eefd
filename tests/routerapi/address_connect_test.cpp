// Init's address as a person reads it, against the simulator: where each text connects, and
// that a text which is no dotted IPv4 address, or is this machine's, reaches no router at all.
#include <gtest/gtest.h>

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

// The connection is a temporary: the returned error is built first, then the connection is
// destroyed before the caller goes on. No test below holds a connection open while it counts. The
// name and empty password are the ones a simulator accepts when no login is given in its
// arguments.
ApiError Construct(const std::string& address, uint16_t port) {
    return ApiConnection(address, "admin", "", port).Error();
}

// Two simulators on one port: 127.0.0.1 and 127.0.0.10 (where "127.0.0.010" goes; as octal it
// would be 127.0.0.8).
struct TwoRouters {
    RouterSimulator one;
    RouterSimulator ten;
    uint16_t port = 0;
    // The extra arguments go to both simulators, so that they differ in their address alone. False
    // means that one of them did not start, and the port is then not to be used.
    bool Start(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"--version", "6.40"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<std::string> first = args;
        first.insert(first.end(), {"--host", "127.0.0.10"});
        // This one starts without a port of its own choosing, and the port it reports is then
        // demanded of the other. The same number can be bound twice because the two loopback
        // addresses differ.
        if (!ten.Start(first)) return false;
        port = ten.Port();
        std::vector<std::string> second = args;
        second.insert(second.end(), {"--host", "127.0.0.1", "--port", std::to_string(port)});
        return one.Start(second);
    }
};

TEST(RouterAddress, PlainAddressesConnectWhereAPersonReadsThem) {
    const struct {
        const char* text;
        int onOne;  // connections that reach 127.0.0.1
        int onTen;  // and 127.0.0.10
    } cases[] = {
        {"127.0.0.1", 1, 0},
        {"127.000.000.001", 1, 0},
        {"127.0.0.010", 0, 1},
        {"127.0.0.10", 0, 1},
    };
    TwoRouters routers;
    ASSERT_TRUE(routers.Start());
    // Running totals, because the simulators live through the whole table and count on. After the
    // four rows they stand at 1 and 0, 2 and 0, 2 and 1, 2 and 2, so a connection to the wrong
    // router shows at its own row.
    int one = 0, ten = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TraceCapture trace;
        EXPECT_EQ(Construct(c.text, routers.port).kind, ApiError::kNone);
        one += c.onOne;
        ten += c.onTen;
        EXPECT_EQ(routers.one.Connections(), one);
        EXPECT_EQ(routers.ten.Connections(), ten);
    }
}

TEST(RouterAddress, AnythingElseInThePlainFormReachesNoRouter) {
    // Several of these are addresses to the classic inet_aton rules, which read 127.1 and
    // 0x7f.0.0.1 as 127.0.0.1. Others have a blank, a tab or a sign around four good numbers, an
    // empty part, or a part out of range.
    const char* const refused[] = {
        "router.local", "127.1",      "0",           "127.0.0.1.5", "127.0.0.1 junk", " 127.0.0.1",
        "127.0.0.1 ",   "",           "256.0.0.1",   "127.0.0.-1",  "0x7f.0.0.1",     "127..0.1",
        "127.0.0.",     "1.2.3.4444", "127.0.0.1\t", "+127.0.0.1",
    };
    TwoRouters routers;
    ASSERT_TRUE(routers.Start());
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        StderrCapture errors;
        TraceCapture trace;
        const ApiError error = Construct(text, routers.port);
        EXPECT_EQ(error.kind, ApiError::kConnectFailed);
        // Searching backwards from position 0 can match at the very start alone, so this asks
        // whether the detail begins so. The text is quoted unchanged, blanks included; for the
        // empty text two spaces stand before the bracket.
        EXPECT_EQ(error.detail.rfind(std::string("Not a dotted IPv4 address: ") + text + " (", 0), 0u) << error.detail;
        EXPECT_NE(error.detail.find("a host name takes the tls:// form"), std::string::npos);
        // Exactly one line: a refusal does not even trace the closing of a socket, as a failed
        // connect does.
        EXPECT_EQ(trace.Lines(), std::vector<std::string>{error.detail});
        EXPECT_EQ(errors.Text(), "");
    }
    // Checked once, after all the texts: a single connection made by one of them would leave a
    // count above zero.
    EXPECT_EQ(routers.one.Connections(), 0);
    EXPECT_EQ(routers.ten.Connections(), 0);
}

TEST(RouterAddress, DottedAddressesInTheTlsFormAreReadAlike) {
    TestCertificates certificates;
    ASSERT_TRUE(certificates.Ready());
    // Both routers present the same certificate, so this pin fits either of them, and the address
    // in the text decides the outcome of a row.
    const std::string pin = "#sha256=" + certificates.Sha256("good");
    TwoRouters routers;
    ASSERT_TRUE(routers.Start({"--tls", certificates.Cert("good"), certificates.Key("good")}));
    const struct {
        std::string text;
        ApiError::Kind code;
        int onOne;
        int onTen;
        const char* traced;  // a line that starts so: the one line, and Error()'s detail, of a refusal
    } cases[] = {
        {"tls://0127.0.0.1" + pin, ApiError::kNone, 1, 0, "Successfully connected to 127.0.0.1"},
        {"tls://127.0.0.010" + pin, ApiError::kNone, 0, 1, "Successfully connected to 127.0.0.10"},
        {"tls://127.1" + pin, ApiError::kConnectFailed, 0, 0, "Malformed TLS address: not four decimal numbers"},
        {"tls://0x7f.0.0.1" + pin, ApiError::kConnectFailed, 0, 0, "Malformed TLS address: not four decimal numbers"},
        {"tls://127.0.0.256" + pin, ApiError::kConnectFailed, 0, 0, "Malformed TLS address: a part above 255"},
        // 0.0.0.0 and [::] would reach whatever listens on this machine, here the router on
        // 127.0.0.1; brackets that hold no IPv6 address are never looked up
        {"0.0.0.0", ApiError::kConnectFailed, 0, 0, "Refused address 0.0.0.0: it reaches this machine, not a router"},
        {"000.000.000.000", ApiError::kConnectFailed, 0, 0, "Refused address 000.000.000.000: it reaches this machine"},
        {"tls://0.0.0.0" + pin, ApiError::kConnectFailed, 0, 0,
         "Malformed TLS address: 0.0.0.0 reaches this machine, not a router"},
        {"tls://[::]" + pin, ApiError::kConnectFailed, 0, 0,
         "Malformed TLS address: [::] reaches this machine, not a router"},
        {"tls://[127.0.0.1]" + pin, ApiError::kConnectFailed, 0, 0,
         "Malformed TLS address: not an IPv6 address: 127.0.0.1"},
        {"tls://[localhost]" + pin, ApiError::kConnectFailed, 0, 0,
         "Malformed TLS address: not an IPv6 address: localhost"},
        {"tls://[beef]" + pin, ApiError::kConnectFailed, 0, 0, "Malformed TLS address: not an IPv6 address: beef"},
    };
    int one = 0, ten = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TraceCapture trace;
        StderrCapture errors;
        const ApiError error = Construct(c.text, routers.port);
        EXPECT_EQ(error.kind, c.code);
        one += c.onOne;
        ten += c.onTen;
        EXPECT_EQ(routers.one.Connections(), one);
        EXPECT_EQ(routers.ten.Connections(), ten);
        bool found = false;
        // One matching line is enough here, since a successful login traces further lines. For a
        // refusal the checks below demand that it is the sole line.
        for (const std::string& line : trace.Lines()) found = found || line.rfind(c.traced, 0) == 0;
        EXPECT_TRUE(found) << trace.Text();
        if (c.code != ApiError::kNone) {
            EXPECT_EQ(error.detail.rfind(c.traced, 0), 0u) << error.detail;
            EXPECT_EQ(trace.Lines(), std::vector<std::string>{error.detail});  // refused before any connect
            EXPECT_EQ(errors.Text(), "");
        }
    }
}

}  // namespace
}  // namespace routerapi
}  // namespace mk
