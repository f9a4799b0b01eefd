// The C++ fixture starts the simulator, reads its record back byte for byte, and stops it cleanly;
// the tests' own framing writes and reads back every prefix form.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "framing.h"
#include "router_simulator.h"

namespace {

// Gives the connected socket, which the caller closes, or -1 with the socket already closed.
// Failure is a return value and not an assertion because one test expects it.
int ConnectTo(uint16_t port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// Short words only: one length byte each.
void SendSentence(int s, const std::vector<std::string>& words) {
    // Each word follows its one length byte, and a zero byte ends the sentence: `/login` goes out
    // as 06, its six letters, then 00.
    std::string wire;
    for (auto& w : words) wire += static_cast<char>(w.size()) + w;
    wire += '\0';
    ASSERT_EQ(send(s, wire.data(), wire.size(), 0), static_cast<ssize_t>(wire.size()));
}

// Bytes until the reply's "\x05!done\x00" tail.
std::string ReadUntilDone(int s) {
    // The length byte is part of the searched tail, so `!done` inside a longer word does not
    // match. Searching all of got, not just the last piece, finds a tail split between two
    // receives. End of stream or an error returns what has come so far.
    std::string got;
    const std::string tail("\x05!done", 6);
    char buf[4096];
    while (got.find(tail) == std::string::npos) {
        ssize_t n = recv(s, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

TEST(RouterSimulatorFixture, RecordsSentencesPerConnectionAndStopsCleanly) {
    RouterSimulator sim;
    ASSERT_TRUE(sim.Start({"--version", "6.40", "--challenge", "000102030405060708090a0b0c0d0e0f"}));
    ASSERT_NE(sim.Port(), 0);
    // Kept now so that the file's removal can be checked after Stop.
    std::string record = sim.RecordPath();
    ASSERT_EQ(access(record.c_str(), F_OK), 0);

    int a = ConnectTo(sim.Port());
    int b = ConnectTo(sim.Port());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    SendSentence(a, {"/login"});
    // 45 bytes: 1 + 5 for `!done`, 1 + 37 for the `=ret=` word (0x25 is 37: 5 + 32 hex digits),
    // and the ending zero.
    EXPECT_EQ(ReadUntilDone(a), std::string("\x05!done\x25=ret=000102030405060708090a0b0c0d0e0f\x00", 45));
    // The explicit length 10 keeps the bytes after the embedded zero. Quote, backslash, newline
    // and the bytes above 0x7F must all come back unchanged from the record.
    SendSentence(b, {"/ip/hotspot/user/print", std::string("=x=\x00\xff\xc8\"\\\n\t", 10)});
    // Waiting for each reply before the next send fixes the order across the two connections, so
    // all[1] below must be b's sentence.
    ReadUntilDone(b);
    SendSentence(a, {"/login", "=name=admin", "=response=00"});
    ReadUntilDone(a);

    SimSentences all = sim.Received();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1], (std::vector<std::string>{"/ip/hotspot/user/print", std::string("=x=\x00\xff\xc8\"\\\n\t", 10)}));
    // Connections are numbered from 1 in the order they were made: a is 1, b is 2.
    EXPECT_EQ(sim.ReceivedOn(1), (SimSentences{{"/login"}, {"/login", "=name=admin", "=response=00"}}));
    EXPECT_EQ(sim.ReceivedOn(2).size(), 1u);
    EXPECT_EQ(sim.Connections(), 2);

    close(a);
    EXPECT_TRUE(sim.WaitForClosed(1));
    close(b);
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_FALSE(sim.Running());
    EXPECT_NE(access(record.c_str(), F_OK), 0);
    // Nothing is left to stop, so a second Stop answers -1 and not an exit status of 0.
    EXPECT_EQ(sim.Stop(), -1);
}

TEST(RouterSimulatorFixture, NamesGivenAsRawBytesOnTheCommandLine) {
    const std::string cyrillic("\xc8\xe2\xe0\xed", 4);  // "Иван" in code page 1251
    RouterSimulator sim;
    ASSERT_TRUE(sim.Start({"--user", cyrillic + ":pw"}));
    int s = ConnectTo(sim.Port());
    SendSentence(s, {"/login", "=name=admin", "=password="});
    ReadUntilDone(s);
    SendSentence(s, {"/ip/hotspot/user/print"});
    std::string listing = ReadUntilDone(s);
    // The prefix 0x0a is 10: 6 for `=name=` and 4 for the raw bytes. Re-encoded as UTF-8 the name
    // would take 8 bytes and the prefix would differ.
    EXPECT_NE(listing.find("\x0a=name=" + cyrillic), std::string::npos);
    close(s);
}

TEST(RouterSimulatorFixture, StartFailsOnBadOptionsAndRestarts) {
    RouterSimulator sim;
    EXPECT_FALSE(sim.Start({"--version", "not-a-version"}));
    EXPECT_FALSE(sim.Running());
    ASSERT_TRUE(sim.Start());
    // Start on a running simulator, with no Stop between; the port is asked for again afterwards.
    ASSERT_TRUE(sim.Start({"--version", "7.18"}));
    int s = ConnectTo(sim.Port());
    EXPECT_NE(s, -1);
    close(s);
}

TEST(RouterSimulatorFixture, FreeUnusedPortHasNothingListening) {
    uint16_t port = FreeUnusedPort();
    ASSERT_NE(port, 0);
    EXPECT_EQ(ConnectTo(port), -1);
}

// The product's table stops at 0x0FFFFFFF; the 0xF0 form is the tests' alone (a word the
// product must refuse).
TEST(Framing, EveryPrefixFormReadsBack) {
    // Both edges of each form up to 0xFFFFFFF, then the first length past it. Literals holding a
    // zero byte need their size spelled out, or the string would end there.
    const struct {
        uint64_t length;
        std::string bytes;
    } cases[] = {
        {0, std::string(1, '\0')},
        {0x7F, "\x7F"},
        {0x80, "\x80\x80"},
        {0x3FFF, "\xBF\xFF"},
        {0x4000, std::string("\xC0\x40\x00", 3)},
        {0x1FFFFF, "\xDF\xFF\xFF"},
        {0x200000, std::string("\xE0\x20\x00\x00", 4)},
        {0xFFFFFFF, "\xEF\xFF\xFF\xFF"},
        {0x10000000, std::string("\xF0\x10\x00\x00\x00", 5)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mk::test::Prefix(c.length), c.bytes) << c.length;
        uint64_t length = 0;
        size_t size = 0;
        // The leading `x` and offset 1 show that reading starts at the given position and that
        // size counts the prefix alone.
        ASSERT_TRUE(mk::test::ReadPrefix("x" + c.bytes, 1, length, size)) << c.length;
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(size, c.bytes.size());
        // A prefix short of its last byte must be refused; for one-byte forms that leaves an empty
        // string.
        EXPECT_FALSE(mk::test::ReadPrefix(c.bytes.substr(0, c.bytes.size() - 1), 0, length, size)) << c.length;
    }
}

}  // namespace
