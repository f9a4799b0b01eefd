// MD5 against RFC 1321's suite and against md5sum on this machine; the hex codec and its trace.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "routerapi/hex.h"
#include "routerapi/md5.h"
#include "streams.h"

namespace mk {
namespace routerapi {
namespace {

using test::TraceCapture;

// The sizes in pieces are used in turn, over and over, until the message is fed; no sizes means
// one call. At least one size must be above 0 or the loop would not end. An empty message skips
// the loop, so it tests Md5Start and Md5Finish alone.
std::string Digest(const std::string& message, const std::vector<int>& pieces = {}) {
    Md5State state;
    Md5Start(state);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(message.data());
    size_t done = 0;
    for (size_t i = 0; done < message.size(); ++i) {
        // The last piece is cut to what remains: the 14 bytes of "message digest" by {0, 3, 0, 7}
        // go in as 0, 3, 0, 7, 0, 3, 0 and 1.
        size_t piece =
            pieces.empty() ? message.size() : std::min<size_t>(pieces[i % pieces.size()], message.size() - done);
        Md5Append(state, data + done, static_cast<int>(piece));
        done += piece;
    }
    uint8_t digest[16];
    Md5Finish(state, digest);
    return BytesToHex(digest);
}

TEST(Md5, Rfc1321Suite) {
    // The last two rows need a second 64-byte block: 62 characters leave no room for the padding
    // and the 8-byte length, and 80 characters are longer than a block themselves.
    const std::pair<const char*, const char*> suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& entry : suite) {
        SCOPED_TRACE(entry.first);
        EXPECT_EQ(Digest(entry.first), entry.second);
        EXPECT_EQ(Digest(entry.first, {1}), entry.second);
        EXPECT_EQ(Digest(entry.first, {0, 3, 0, 7}), entry.second);  // empty pieces feed nothing
    }
}

// The length fed so far is hashed too, so a call that merely miscounted would already change the
// digest. The result must be that of "a" alone.
TEST(Md5, NonPositiveLengthFeedsNothing) {
    Md5State state;
    Md5Start(state);
    const uint8_t byte = 'a';
    Md5Append(state, &byte, 0);
    Md5Append(state, &byte, -5);
    Md5Append(state, nullptr, 0);
    Md5Append(state, &byte, 1);
    uint8_t digest[16];
    Md5Finish(state, digest);
    EXPECT_EQ(BytesToHex(digest), "0cc175b9c0f1b6a831c399e269772661");
}

std::string Md5sumOf(const std::string& message) {
    char path[] = "/tmp/mk-md5-XXXXXX";
    // mkstemp writes the final name into path, which is why path is an array and not a pointer to
    // a literal.
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    std::FILE* file = fdopen(fd, "wb");
    std::fwrite(message.data(), 1, message.size(), file);
    // Closing comes before md5sum runs, so that buffered bytes are in the file when it is read. It
    // also closes fd, which the stream took over.
    std::fclose(file);
    std::string command = std::string("md5sum ") + path;
    std::FILE* pipe = popen(command.c_str(), "r");
    char line[128] = {};
    EXPECT_NE(std::fgets(line, sizeof line, pipe), nullptr);
    pclose(pipe);
    std::remove(path);
    // md5sum prints the 32 digits first and the file name after them.
    return std::string(line, 32);
}

TEST(Md5, AgreesWithMd5sumForRandomInputsAndPieces) {
    // The fixed seed repeats the same inputs on each run with the same library. At 55 bytes the
    // padding byte and the 8-byte length just fill a block (55 + 1 + 8 = 64); 56 needs another,
    // and 119 and 120 meet the same edge one block later.
    std::mt19937 engine(1321);
    // Lengths around the 56- and 64-byte edges of padding, then random ones up to 100 KB.
    std::vector<size_t> lengths = {55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129};
    for (int i = 0; i < 12; ++i) lengths.push_back(std::uniform_int_distribution<size_t>(0, 100000)(engine));
    for (size_t length : lengths) {
        SCOPED_TRACE(length);
        std::string message(length, '\0');
        for (char& c : message) c = static_cast<char>(engine());
        std::vector<int> pieces;
        for (int i = 0; i < 7; ++i) pieces.push_back(std::uniform_int_distribution<int>(1, 200)(engine));
        std::string expected = Md5sumOf(message);
        EXPECT_EQ(Digest(message), expected);
        EXPECT_EQ(Digest(message, pieces), expected);
    }
}

TEST(Hex, ChallengeOf32DigitsTracesEachPair) {
    TraceCapture trace;
    TraceBuffer gathered;
    std::vector<uint8_t> bytes = HexToBytes("00ff7FA0a5000102030405060708090a", gathered);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x00, 0xff, 0x7f, 0xa0, 0xa5, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                           0x08, 0x09, 0x0a}));
    std::vector<std::string> lines = trace.Lines();
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines[0], "binWork = 00");
    EXPECT_EQ(lines[1], "0");
    EXPECT_EQ(lines[2], "binWork = ff");
    EXPECT_EQ(lines[3], "255");
    EXPECT_EQ(lines[4], "binWork = 7F");
    EXPECT_EQ(lines[5], "127");
    EXPECT_EQ(lines[31], "10");
}

// The length is judged before the first pair is converted; otherwise a text of 2 or 64 digits
// would leave trace lines behind.
TEST(Hex, WrongLengthGivesNoBytesAndNoTrace) {
    for (size_t length : {0, 2, 31, 33, 64}) {
        SCOPED_TRACE(length);
        TraceCapture trace;
        TraceBuffer gathered;
        EXPECT_TRUE(HexToBytes(std::string(length, 'a'), gathered).empty());
        EXPECT_TRUE(trace.Lines().empty());
    }
}

// A character that is no hex digit counts as 0 in its own place and is not skipped: "1g" is 1 * 16
// + 0 = 16, and "-1" is 0 * 16 + 1 = 1.
TEST(Hex, PairsWithCaseAndStrayCharacters) {
    const struct {
        const char* pair;
        int value;
    } cases[] = {{"ab", 0xab}, {"AB", 0xab}, {"aB", 0xab}, {"09", 9}, {"90", 0x90}, {"g1", 1},
                 {"1g", 16},   {"zz", 0},    {" 7", 7},    {"-1", 1}, {"ff", 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pair);
        TraceCapture trace;
        TraceBuffer gathered;
        EXPECT_EQ(HexPairToByte(c.pair, gathered), c.value);
        // HexPairToByte traces the value alone; the "binWork" line comes from HexToBytes.
        EXPECT_EQ(trace.Lines(), std::vector<std::string>{std::to_string(c.value)});
    }
    TraceCapture trace;
    TraceBuffer gathered;
    // With the right length of 32, stray characters do not make HexToBytes refuse: "zz" becomes a
    // 0 byte and is traced as written.
    std::vector<uint8_t> bytes = HexToBytes("zz" + std::string(30, '1'), gathered);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(trace.Lines()[0], "binWork = zz");
}

// Bytes below 16 keep their leading zero, as 0xf gives "0f"; without it the digits would shift and
// the text would be shorter than 32.
TEST(Hex, BytesToHexIsAlways32LowercaseDigits) {
    const uint8_t bytes[16] = {0, 1, 0xf, 0x10, 0xab, 0xff, 9, 0xa0, 0, 0, 0, 0, 0, 0, 0, 0x7e};
    EXPECT_EQ(BytesToHex(bytes),
              "00010f10abff09a000000000000000"
              "7e");
}

}  // namespace
}  // namespace routerapi
}  // namespace mk
