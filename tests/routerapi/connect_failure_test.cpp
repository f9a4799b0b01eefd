// A connect that fails says why through Error(), in the words of the trace line that says it,
// on either form: nothing listening at a dotted address or at any address of a name, a
// certificate refused after the connect.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

// The connection's error and its whole trace, once it is gone.
struct Attempt {
    ApiError error;
    std::vector<std::string> lines;
    std::string errors;  // standard error
};

Attempt Construct(const std::string& address, uint16_t port) {
    Attempt attempt;
    StderrCapture errors;
    TraceCapture trace;
    attempt.error = ApiConnection(address, "admin", "", port).Error();
    attempt.lines = trace.Lines();
    attempt.errors = errors.Text();
    return attempt;
}

TEST(ConnectFailure, SaysWhyThroughErrorAndTheTrace) {
    TestCertificates certificates;
    ASSERT_TRUE(certificates.Ready());
    RouterSimulator router;
    ASSERT_TRUE(router.Start({"--version", "6.49", "--tls", certificates.Cert("good"), certificates.Key("good")}));
    const std::string pin = "#sha256=" + certificates.Sha256("good");
    const uint16_t nothing = FreeUnusedPort();
    const std::string refused = "Could not connect to 127.0.0.1: Connection refused";
    const struct {
        const char* name;
        std::string address;
        uint16_t port;
        std::string detail;  // what Error().detail is, or starts with when it ends in ": "
        std::vector<std::string> lines;  // the whole trace; "detail" stands for the detail's line
        const char* errors;  // standard error
    } cases[] = {
        // The plain form's one address: standard error gives the reason, the trace only the close
        // (so the golden trace has it); the tls form names each address it tried.
        {"plain, nothing listening",
         "127.0.0.1",
         nothing,
         refused,
         {"Closing socket"},
         "Connection problem: Connection refused\n"},
        {"tls, nothing listening",
         "tls://127.0.0.1" + pin,
         nothing,
         refused,
         {"detail", "Closing socket"},
         "Connection problem: Connection refused\n"},
        {"tls, another certificate pinned",
         "tls://127.0.0.1#sha256=" + std::string(64, '0'),
         router.Port(),
         "TLS handshake failed: certificate refused: its fingerprint is not the one given",
         {"Successfully connected to 127.0.0.1", "detail", "Closing socket"},
         ""},
        {"tls, a root the system does not trust",
         "tls://127.0.0.1",
         router.Port(),
         "TLS handshake failed: certificate refused: ",
         {"Successfully connected to 127.0.0.1", "detail", "Closing socket"},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Attempt attempt = Construct(c.address, c.port);
        EXPECT_EQ(attempt.error.kind, ApiError::kConnectFailed);
        if (c.detail.back() == ' ') {
            EXPECT_EQ(attempt.error.detail.compare(0, c.detail.size(), c.detail), 0) << attempt.error.detail;
            EXPECT_GT(attempt.error.detail.size(), c.detail.size());
        } else {
            EXPECT_EQ(attempt.error.detail, c.detail);
        }
        std::vector<std::string> wanted;
        for (const std::string& line : c.lines) wanted.push_back(line == "detail" ? attempt.error.detail : line);
        EXPECT_EQ(attempt.lines, wanted);
        EXPECT_EQ(attempt.errors, c.errors);
    }
    EXPECT_EQ(router.Connections(), 2);
}

// Every address of the name in the system's order, each saying how it failed, the last one's
// reason the detail and standard error's line.
TEST(ConnectFailure, ANameTriesEachOfItsAddresses) {
    std::vector<platform::SocketAddress> found;
    ASSERT_EQ(platform::LookUpHost("localhost", 1, found).status, platform::IoStatus::kDone);
    const Attempt attempt = Construct("tls://localhost#sha256=" + std::string(64, '0'), FreeUnusedPort());
    EXPECT_EQ(attempt.error.kind, ApiError::kConnectFailed);
    ASSERT_EQ(attempt.lines.size(), found.size() + 1);
    for (size_t i = 0; i < found.size(); ++i) {
        const std::string start = "Could not connect to " + platform::AddressText(found[i]) + ": ";
        EXPECT_EQ(attempt.lines[i].compare(0, start.size(), start), 0) << attempt.lines[i];
    }
    EXPECT_EQ(attempt.error.detail, attempt.lines[found.size() - 1]);
    EXPECT_EQ(attempt.lines.back(), "Closing socket");
    const std::string reason = attempt.error.detail.substr(attempt.error.detail.find(": ") + 2);
    EXPECT_EQ(attempt.errors, "Connection problem: " + reason + "\n");
}

}  // namespace
}  // namespace routerapi
}  // namespace mk
