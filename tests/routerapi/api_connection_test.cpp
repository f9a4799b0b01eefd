// ApiConnection against the router simulator over loopback: every router generation, wrong
// credentials, nothing listening, the trace, and faults of the router after the login.
#include <gtest/gtest.h>

#include <memory>

#include "capture_stderr.h"
#include "router_simulator.h"
#include "routerapi/api_connection.h"
#include "streams.h"

namespace mk {
namespace routerapi {
namespace {

using test::Frame;
using test::ScriptedStream;
using test::StderrCapture;
using test::TraceCapture;
using test::Words;
using test::WordsOf;

// Constructs a connection; what failed (and no connection kept), or kNone when it logged in.
ApiError::Kind Connect(std::unique_ptr<ApiConnection>& connection, uint16_t port, const std::string& name,
                       const std::string& password, int portOffset = 0) {
    // The sum is formed as an int, so an offset of 65536 does not wrap around here.
    connection.reset(new ApiConnection("127.0.0.1", name, password, port + portOffset));
    // Copied out first, because the error belongs to the connection that the next line may
    // destroy.
    const ApiError::Kind kind = connection->Error().kind;
    // A failed connection is destroyed before Connect returns, so whatever its destructor traces
    // or closes falls within the caller's capture and can be checked straight away.
    if (kind != ApiError::kNone) connection.reset();
    return kind;
}

struct GenerationCase {
    const char* version;
    bool challenged;  // the current login answered with a challenge (before 6.43), then the response
};

// The login takes two sentences from the client in the first row and one in the others; the tests
// that need the challenge start their simulator as 6.40.
const GenerationCase kGenerations[] = {
    {"6.40", true}, {"6.44", false}, {"6.45.1", false}, {"6.49", false}, {"7.10", false}, {"7.18", false},
};

TEST(ApiConnection, LogsInToEveryRouterGeneration) {
    for (const GenerationCase& g : kGenerations) {
        SCOPED_TRACE(g.version);
        RouterSimulator sim;
        ASSERT_TRUE(sim.Start({"--version", g.version, "--admin", "admin", "--admin-password", "pa55"}));
        TraceCapture trace;
        std::unique_ptr<ApiConnection> connection;
        ASSERT_EQ(Connect(connection, sim.Port(), "admin", "pa55"), ApiError::kNone);
        EXPECT_NE(connection->socketHandle, platform::kInvalidSocket);
        // Fetched before the print command below is sent, so these are the sentences of the login
        // alone.
        SimSentences received = sim.ReceivedOn(1);
        ASSERT_EQ(received.size(), g.challenged ? 2u : 1u);
        // The first sentence is the same for each version: name and password at once. An older
        // router answers it with a challenge, and the client learns from that answer that a second
        // sentence is due.
        EXPECT_EQ(received[0], (Words{"/login", "=name=admin", "=password=pa55"}));
        std::string digest = "(none)";
        if (g.challenged) {
            ASSERT_EQ(received[1].size(), 3u);
            EXPECT_EQ(received[1][1], "=name=admin");
            // "=response=" is 10 characters and "00" makes 12; the 32 hexadecimal digits of the
            // digest behind them bring the word to 44.
            EXPECT_EQ(received[1][2].substr(0, 12), "=response=00");
            EXPECT_EQ(received[1][2].size(), 44u);
            digest = received[1][2].substr(12);
        }

        // Logged in for real: the router answers a command rather than "not logged in".
        Sentence print;
        print.szSentence.push_back("/ip/hotspot/user/print");
        ASSERT_TRUE(connection->WriteSentence(print));
        Block block;
        // Two checks, as ReadBlock returns true for a reply read to its end even when that reply
        // is a refusal; hadTrap tells the two apart.
        EXPECT_TRUE(connection->ReadBlock(block));
        EXPECT_FALSE(block.hadTrap) << block.trapMessage;

        // Flushed before the text is taken, since the searches for the password and the digest
        // would prove nothing about lines still held back.
        connection->Trace().Flush();
        std::string text = trace.Text();
        EXPECT_EQ(text.find("pa55"), std::string::npos);
        EXPECT_EQ(text.find(digest), std::string::npos);
        EXPECT_NE(text.find("Logged in successfully.\n"), std::string::npos);
    }
}

TEST(ApiConnection, WrongCredentialsFailWithCodeTwoInEveryGeneration) {
    // A wrong password, an unknown name with the right password, and both empty.
    const struct {
        const char* name;
        const char* password;
    } wrong[] = {{"admin", "nope"}, {"intruder", "pa55"}, {"", ""}};
    for (const GenerationCase& g : kGenerations) {
        RouterSimulator sim;
        ASSERT_TRUE(sim.Start({"--version", g.version, "--admin", "admin", "--admin-password", "pa55"}));
        // The three rows share one simulator, so the number of connections it must have seen
        // closed grows with them: 1, 2, 3.
        int connections = 0;
        for (const auto& w : wrong) {
            SCOPED_TRACE(std::string(g.version) + " " + w.name + ":" + w.password);
            TraceCapture trace;
            std::unique_ptr<ApiConnection> connection;
            EXPECT_EQ(Connect(connection, sim.Port(), w.name, w.password), ApiError::kLoginFailed);
            ++connections;
            std::vector<std::string> lines = trace.Lines();
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), "Closing socket");
            EXPECT_TRUE(sim.WaitForClosed(connections));  // no socket left open
            // The row with the empty password is left out, because an empty string is found in any
            // text.
            if (*w.password) {
                EXPECT_EQ(trace.Text().find(w.password), std::string::npos);
            }
        }
    }
}

TEST(ApiConnection, EmptyNameAndPassword) {
    for (const char* version : {"6.40", "6.49"}) {
        SCOPED_TRACE(version);
        RouterSimulator sim;
        // Here the empty name and password are the right ones, so the login has to succeed.
        ASSERT_TRUE(sim.Start({"--version", version, "--admin", "", "--admin-password", ""}));
        TraceCapture trace;
        std::unique_ptr<ApiConnection> connection;
        EXPECT_EQ(Connect(connection, sim.Port(), "", ""), ApiError::kNone);
        // An empty name is still sent as a word with nothing after its equals sign, not left out.
        // Version 6.40 receives two sentences and 6.49 one, and the name is the second word of
        // each.
        for (const auto& sentence : sim.ReceivedOn(1)) EXPECT_EQ(sentence.at(1), "=name=");
    }
}

TEST(ApiConnection, ChallengeWithZeroBytes) {
    // Each challenge is 16 bytes written as 32 digits. The second begins and ends with a zero byte
    // and has others between, so code that handled the decoded bytes as a C string would stop too
    // early and compute a digest the router refuses.
    for (const char* challenge : {"00000000000000000000000000000000", "00ff00ff000000a5000000000000ff00"}) {
        SCOPED_TRACE(challenge);
        RouterSimulator sim;
        ASSERT_TRUE(sim.Start({"--version", "6.40", "--admin-password", "pw", "--challenge", challenge}));
        TraceCapture trace;
        std::unique_ptr<ApiConnection> connection;
        EXPECT_EQ(Connect(connection, sim.Port(), "admin", "pw"), ApiError::kNone);
    }
}

TEST(ApiConnection, TraceOfASuccessfulLoginLineByLine) {
    const std::string challenge = "00ff0000a5a5000000000000000000ff";
    // The login's own lines are those of the same exchange on a scripted router.
    std::vector<std::string> expected = {"Successfully connected to 127.0.0.1"};
    {
        // The scripted router gives the same two answers as a 6.40 simulator: the challenge, then
        // a plain !done. Challenge, name and password must match those used below, or the two
        // exchanges would not be the same.
        ScriptedStream stream(Frame({"!done", "=ret=" + challenge}) + Frame({"!done"}));
        ApiWire wire(stream);
        TraceCapture trace(wire);
        ASSERT_TRUE(LoginOnWire(wire, "admin", "pw"));
        // Placed between the line of the connect and the line of the finished login, which
        // LoginOnWire does not trace itself. The block ends this capture before the one for the
        // real connection begins.
        for (const std::string& line : trace.Lines()) expected.push_back(line);
    }
    expected.push_back("Logged in successfully.");
    RouterSimulator sim;
    ASSERT_TRUE(sim.Start({"--version", "6.40", "--admin-password", "pw", "--challenge", challenge}));
    TraceCapture trace;
    std::unique_ptr<ApiConnection> connection;
    ASSERT_EQ(Connect(connection, sim.Port(), "admin", "pw"), ApiError::kNone);
    connection->Trace().Flush();
    EXPECT_EQ(trace.Lines(), expected);

    // Destruction: one line, and nothing more reaches the router.
    TraceCapture closing;
    // The second capture starts just before this, so it holds what the destructor traces and none
    // of the login's lines.
    connection.reset();
    EXPECT_EQ(closing.Lines(), std::vector<std::string>{"Closing socket"});
    EXPECT_TRUE(sim.WaitForClosed(1));
    // Still the two sentences of the challenged login. Counting after the router has seen the
    // close makes sure that nothing sent on the way out is missed.
    EXPECT_EQ(sim.Received().size(), 2u);
}

TEST(ApiConnection, NothingListeningFailsWithCodeOne) {
    uint16_t port = FreeUnusedPort();
    StderrCapture errors;
    TraceCapture trace;
    std::unique_ptr<ApiConnection> connection;
    EXPECT_EQ(Connect(connection, port, "admin", ""), ApiError::kConnectFailed);
    // No line about a successful connect, and the reason is not in the trace: it goes to standard
    // error, the opposite of an address refused before any connect.
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{"Closing socket"});
    EXPECT_EQ(errors.Text(), "Connection problem: Connection refused\n");
}

TEST(ApiConnection, PortAbove65535UsesItsLow16Bits) {
    RouterSimulator sim;
    ASSERT_TRUE(sim.Start({"--version", "6.40"}));
    TraceCapture trace;
    std::unique_ptr<ApiConnection> connection;
    // With a simulator on port 40000, say, the number handed over is 105536, and its low 16 bits
    // are 40000 again.
    EXPECT_EQ(Connect(connection, sim.Port(), "admin", "", 65536), ApiError::kNone);
}

TEST(ApiConnection, RepliesLongerThan200SentencesLeaveNothingBehind) {
    // The counts lie on both sides of the limit in the test's name: 198 users make 200 sentences,
    // 199 make 201, 200 make 202, and 3000 go far past it.
    for (const char* users : {"198", "199", "200", "3000"}) {
        SCOPED_TRACE(users);
        RouterSimulator sim;
        // With the built-in *0 entry a print of N users is N + 2 sentences.
        ASSERT_TRUE(sim.Start({"--version", "6.49", "--many-users", users}));
        test::TraceDiscard quiet;
        std::unique_ptr<ApiConnection> connection;
        ASSERT_EQ(Connect(connection, sim.Port(), "admin", ""), ApiError::kNone);
        Sentence print;
        print.szSentence.push_back("/ip/hotspot/user/print");
        ASSERT_TRUE(connection->WriteSentence(print));
        Block block;
        EXPECT_TRUE(connection->ReadBlock(block));
        EXPECT_EQ(block.size(), static_cast<size_t>(std::stoi(users) + 2));
        EXPECT_EQ(block.back().returnType, kDone);

        // A second command on the same connection shows whether the long reply was read to its
        // end: a sentence left over from it would be taken for the answer to this one.
        Sentence add;
        add.szSentence.push_back("/ip/hotspot/user/add");
        add.szSentence.push_back("=name=newcomer");
        add.szSentence.push_back("=password=x");
        ASSERT_TRUE(connection->WriteSentence(add));
        EXPECT_TRUE(connection->ReadBlock(block));
        // The block is used again, and the new reply replaces the old one: a single sentence,
        // though up to 3002 stood there before.
        ASSERT_EQ(block.size(), 1u);
        EXPECT_EQ(block[0][0], "!done");
        EXPECT_EQ(block[0][1].substr(0, 6), "=ret=*");
    }
}

TEST(ApiConnection, TrapOfTheRouterIsNoSuccess) {
    RouterSimulator sim;
    // The user exists from the start, so that adding the same name is refused.
    ASSERT_TRUE(sim.Start({"--user", "bob:pw"}));
    TraceCapture trace;
    std::unique_ptr<ApiConnection> connection;
    ASSERT_EQ(Connect(connection, sim.Port(), "admin", ""), ApiError::kNone);
    Sentence add;
    add.szSentence.push_back("/ip/hotspot/user/add");
    add.szSentence.push_back("=name=bob");
    add.szSentence.push_back("=password=pw");
    ASSERT_TRUE(connection->WriteSentence(add));
    Block block;
    // True although the router refused the command: the reply itself arrived whole, and the
    // connection remains usable as far as ReadBlock is concerned.
    EXPECT_TRUE(connection->ReadBlock(block));
    EXPECT_TRUE(block.hadTrap);
    EXPECT_EQ(block.trapMessage, "failure: already have user with this name for this server");
    // The trap is not kept among the sentences of the block; its message is in trapMessage, and
    // the closing !done is what remains.
    EXPECT_EQ(WordsOf(block), (std::vector<Words>{{"!done"}}));
}

// The router goes away after the login: every later call ends at once.
TEST(ApiConnection, RouterClosingAfterLoginOrInsideAReply) {
    const struct {
        const char* name;
        std::vector<std::string> faults;
    } cases[] = {
        {"close after login", {"--close-after-login"}},
        {"close inside the reply", {"--close-reply-at", "3:500"}},
        {"close inside the reply, byte at a time", {"--close-reply-at", "3:77", "--byte-at-a-time"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RouterSimulator sim;
        std::vector<std::string> args = {"--version", "6.40", "--many-users", "50"};
        args.insert(args.end(), c.faults.begin(), c.faults.end());
        ASSERT_TRUE(sim.Start(args));
        TraceCapture trace;
        std::unique_ptr<ApiConnection> connection;
        ASSERT_EQ(Connect(connection, sim.Port(), "admin", ""), ApiError::kNone);
        Sentence print;
        print.szSentence.push_back("/ip/hotspot/user/print");
        connection->WriteSentence(print);  // may still go into the socket buffer
        Block block;
        EXPECT_FALSE(connection->ReadBlock(block));
        const ApiError::Kind why = connection->Error().kind;
        // Which of the three it is depends on timing: the close may be met as an orderly end while
        // reading, as a failed receive, or already by the send.
        EXPECT_TRUE(why == ApiError::kPeerClosed || why == ApiError::kReceiveFailed || why == ApiError::kSendFailed)
            << static_cast<int>(why);
        // Sentences that came before the break may be in the block, but none is marked as the end
        // of a reply, so a partial reply cannot pass for a finished one. An empty block passes
        // too.
        for (SentenceView sentence : block) EXPECT_EQ(sentence.returnType, kNone);
        // The failure lasts: after the first one, neither writing nor reading succeeds on this
        // connection again.
        EXPECT_FALSE(connection->WriteSentence(print));
        EXPECT_FALSE(connection->ReadBlock(block));
    }
}

TEST(ApiConnection, RouterAnsweringOneByteAtATime) {
    RouterSimulator sim;
    // Each length and each word comes in pieces, so a read that yields less than was asked for
    // must be continued, not taken for the end.
    ASSERT_TRUE(sim.Start({"--version", "6.49", "--many-users", "20", "--byte-at-a-time"}));
    test::TraceDiscard quiet;
    std::unique_ptr<ApiConnection> connection;
    ASSERT_EQ(Connect(connection, sim.Port(), "admin", ""), ApiError::kNone);
    Sentence print;
    print.szSentence.push_back("/ip/hotspot/user/print");
    ASSERT_TRUE(connection->WriteSentence(print));
    Block block;
    EXPECT_TRUE(connection->ReadBlock(block));
    // The 20 users and the same two further sentences as in the long replies above.
    EXPECT_EQ(block.size(), 22u);
}

}  // namespace
}  // namespace routerapi
}  // namespace mk
