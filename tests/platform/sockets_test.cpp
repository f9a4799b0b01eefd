// How each socket call says it ended, on real loopback TCP: bytes, the peer's close, a
// time-out, a failure, a connect's reason; what a lookup of an address finds.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace mk {
namespace platform {
namespace {

const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// A listening loopback port, and the connection it accepted from ConnectAddress.
class Loopback : public ::testing::Test {
protected:
    void SetUp() override {
        SetSocketTimeouts(1000, 200);
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = kLoopback;
        socklen_t size = sizeof(address);
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
        ASSERT_EQ(listen(listener, 1), 0);
        ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
        port = ntohs(address.sin_port);
        const SocketAddress target = IPv4Address(kLoopback, port);
        ours = OpenTcpSocketFor(target);
        Outcome connected = ConnectAddress(ours, target);
        ASSERT_EQ(connected.status, IoStatus::kDone);
        EXPECT_EQ(connected.reason, "");
        peer = accept(listener, nullptr, nullptr);
        ASSERT_GE(peer, 0);
    }
    void TearDown() override {
        SetSocketTimeouts(0, 0);
        if (ours != kInvalidSocket) CloseSocket(ours);
        if (peer >= 0) close(peer);
        if (listener >= 0) close(listener);
    }
    // Closes the peer's end; with reset, the close discards what it had not read and sends RST.
    void ClosePeer(bool reset) {
        if (reset) {
            linger hard = {1, 0};
            setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
        }
        close(peer);
        peer = -1;
    }

    int listener = -1;
    uint16_t port = 0;
    SocketHandle ours = kInvalidSocket;
    int peer = -1;
};

TEST_F(Loopback, ReceiveSaysBytesCloseAndTimeOut) {
    char buffer[16];
    ASSERT_EQ(send(peer, "!done", 5, 0), 5);
    IoResult got = RecvBytes(ours, buffer, sizeof(buffer));
    EXPECT_EQ(got.status, IoStatus::kDone);
    ASSERT_EQ(got.bytes, 5u);
    EXPECT_EQ(std::string(buffer, 5), "!done");

    got = RecvBytes(ours, buffer, sizeof(buffer));  // the peer says nothing for the silence time-out
    EXPECT_EQ(got.status, IoStatus::kTimedOut);
    EXPECT_EQ(got.bytes, 0u);
    got = RecvBytes(ours, buffer, sizeof(buffer), NowMilliseconds() - 1);  // a deadline already passed
    EXPECT_EQ(got.status, IoStatus::kTimedOut);
    // ... yet what came is taken: a time-out says the peer sent nothing.
    ASSERT_EQ(send(peer, "!done", 5, 0), 5);
    pollfd arrived = {static_cast<int>(ours), POLLIN, 0};
    ASSERT_EQ(poll(&arrived, 1, 5000), 1);
    got = RecvBytes(ours, buffer, sizeof(buffer), NowMilliseconds() - 1);
    EXPECT_EQ(got.status, IoStatus::kDone);
    EXPECT_EQ(std::string(buffer, got.bytes), "!done");

    ClosePeer(false);
    got = RecvBytes(ours, buffer, sizeof(buffer));
    EXPECT_EQ(got.status, IoStatus::kClosed);
    EXPECT_EQ(got.bytes, 0u);
}

TEST_F(Loopback, SendSaysBytesTimeOutAndFailure) {
    IoResult sent = SendBytes(ours, "/login", 6);
    EXPECT_EQ(sent.status, IoStatus::kDone);
    EXPECT_EQ(sent.bytes, 6u);

    // A peer that never reads: the send that finds no room waits out the silence.
    const std::vector<char> block(1 << 20, 'x');
    do {
        sent = SendBytes(ours, block.data(), block.size());
    } while (sent.status == IoStatus::kDone);
    EXPECT_EQ(sent.status, IoStatus::kTimedOut);
    EXPECT_EQ(sent.bytes, 0u);

    ClosePeer(true);
    char byte;
    EXPECT_EQ(RecvBytes(ours, &byte, 1).status, IoStatus::kFailed);  // ECONNRESET
    EXPECT_EQ(SendBytes(ours, "/login", 6).status, IoStatus::kFailed);  // EPIPE, without SIGPIPE
}

TEST_F(Loopback, ConnectToAClosedPortSaysWhy) {
    close(listener);
    listener = -1;
    const SocketAddress target = IPv4Address(kLoopback, port);
    SocketHandle s = OpenTcpSocketFor(target);
    Outcome connected = ConnectAddress(s, target);
    CloseSocket(s);
    EXPECT_EQ(connected.status, IoStatus::kFailed);
    EXPECT_EQ(connected.reason, std::strerror(ECONNREFUSED));
}

// Addresses need no name server: each is found as itself, once, of its family.
TEST(LookUpHost, FindsAnAddressAsItself) {
    const struct {
        const char* host;
        int family;
        unsigned length;
    } cases[] = {{"127.0.0.1", AF_INET, sizeof(sockaddr_in)}, {"::1", AF_INET6, sizeof(sockaddr_in6)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        std::vector<SocketAddress> found;
        Outcome lookup = LookUpHost(c.host, 8729, found);
        EXPECT_EQ(lookup.status, IoStatus::kDone);
        EXPECT_EQ(lookup.reason, "");
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(reinterpret_cast<const sockaddr*>(found[0].bytes)->sa_family, c.family);
        EXPECT_EQ(found[0].length, c.length);
        EXPECT_EQ(AddressText(found[0]), c.host);
        const sockaddr* any = reinterpret_cast<const sockaddr*>(found[0].bytes);
        EXPECT_EQ(ntohs(any->sa_family == AF_INET ? reinterpret_cast<const sockaddr_in*>(any)->sin_port
                                                  : reinterpret_cast<const sockaddr_in6*>(any)->sin6_port),
                  8729);
    }
}

}  // namespace
}  // namespace platform
}  // namespace mk
