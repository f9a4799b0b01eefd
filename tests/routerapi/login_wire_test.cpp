// Login on a scripted router: the exact bytes sent, each way a reply can refuse, the trace.
#include <gtest/gtest.h>

#include "routerapi/api_connection.h"
#include "streams.h"

namespace mk {
namespace routerapi {
namespace {

using test::Frame;
using test::Frames;
using test::ScriptedStream;
using test::TraceCapture;
using test::Words;

const std::string kChallenge = "0123456789abcdef0123456789abcdef";
// MD5(00 "secret" challenge-bytes), from python's hashlib
const std::string kSecretResponse = "=response=00ebbe7c3df6b3d902bfd1f355c6e63289";
const std::string kFirstRequest = std::string("\x06/login\x00", 8);

std::string Challenge(const std::string& hex = kChallenge) { return Frame({"!done", "=ret=" + hex}); }
std::string Refused(const std::string& message) { return Frames({{"!trap", "=message=" + message}, {"!done"}}); }

struct LoginCase {
    const char* name;
    std::string replies;
    bool accepted;
    std::vector<Words> sentAfterFirst;  // the sentences sent after the bare "/login"
};

TEST(LoginOnWire, EachWayTheRouterAnswers) {
    const Words classic = {"/login", "=name=admin", kSecretResponse};
    const Words current = {"/login", "=name=admin", "=password=secret"};
    const std::vector<LoginCase> cases = {
        {"classic accepted", Challenge() + Frame({"!done"}), true, {classic}},
        {"classic refused, current accepted (6.45.1+)",
         Challenge() + Refused("invalid user name or password (6)") + Frame({"!done"}),
         true,
         {classic, current}},
        {"wrong password, current method too",
         Challenge() + Refused("invalid user name or password (6)") + Refused("invalid user name or password (6)"),
         false,
         {classic, current}},
        {"wrong password on a router before 6.43 (answers the current method with a challenge)",
         Challenge() + Refused("cannot log in") + Challenge("ffffffffffffffffffffffffffffffff"),
         false,
         {classic, current}},
        {"second reply neither done nor trap", Challenge() + Frame({"!re", "=x=y"}), false, {classic}},
        {"no challenge: a trap, then the current method accepted",
         Refused("not now") + Frame({"!done"}),
         true,
         {current}},
        {"no challenge: a trap, then a wrong password",
         Refused("not now") + Refused("invalid user name or password (6)"),
         false,
         {current}},
        {"no challenge: done alone, then the current method accepted",
         Frame({"!done"}) + Frame({"!done"}),
         true,
         {current}},
        {"no challenge: done alone, then a wrong password",
         Frame({"!done"}) + Refused("invalid user name or password (6)"),
         false,
         {current}},
        {"no challenge: done with another attribute",
         Frame({"!done", "=message=x"}) + Frame({"!done"}),
         true,
         {current}},
        {"no challenge, then a challenge: not logged in", Frame({"!done"}) + Challenge(), false, {current}},
        {"no challenge, closed before the answer", Frame({"!done"}), false, {current}},
        {"first reply fatal: the password is never sent",
         Frame({"!fatal", "session terminated on request"}),
         false,
         {}},
        {"first reply not done", Frame({"!re", "=ret=" + kChallenge}), false, {}},
        {"challenge word without a second token", Frame({"!done", "=ret="}), false, {}},
        {"challenge of 31 digits", Challenge(kChallenge.substr(1)), false, {}},
        {"challenge of 33 digits", Challenge(kChallenge + "0"), false, {}},
        {"closed before the first reply", "", false, {}},
        {"closed inside the first reply", Challenge().substr(0, 20), false, {}},
        {"closed before the second reply", Challenge(), false, {classic}},
        {"closed after the refusal",
         Challenge() + Refused("invalid user name or password (6)"),
         false,
         {classic, current}},
    };
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedStream stream(c.replies);
        ApiWire wire(stream);
        TraceCapture trace(wire);
        EXPECT_EQ(LoginOnWire(wire, "admin", "secret"), c.accepted);
        std::string expectedSent = kFirstRequest + Frames(c.sentAfterFirst);
        EXPECT_EQ(stream.sent, expectedSent);
        EXPECT_EQ(stream.sendSizes.size(), 1 + c.sentAfterFirst.size());  // one send per sentence
        std::string text = trace.Text();
        EXPECT_EQ(text.find("secret"), std::string::npos);
        EXPECT_EQ(text.find("ebbe7c3df6b3d902bfd1f355c6e63289"), std::string::npos);
    }
}

// The challenge is the =ret= word wherever it stands, its value read like strtok's second token;
// a word of another name is no challenge.
TEST(LoginOnWire, ChallengeIsTheRetWord) {
    const Words classic = {"/login", "=name=admin", kSecretResponse};
    const Words current = {"/login", "=name=admin", "=password=secret"};
    const struct {
        Words reply;
        Words sent;
    } cases[] = {
        {{"!done", "=ret=" + kChallenge}, classic},      {{"!done", "=ret=" + kChallenge + "=ignored"}, classic},
        {{"!done", "=ret==" + kChallenge}, classic},     {{"!done", "=message=hello", "=ret=" + kChallenge}, classic},
        {{"!done", "ret=" + kChallenge}, current},       {{"!done", "==ret==" + kChallenge}, current},
        {{"!done", "=anything=" + kChallenge}, current},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply[1]);
        ScriptedStream stream(Frame(c.reply) + Frame({"!done"}));
        ApiWire wire(stream);
        TraceCapture trace(wire);
        EXPECT_TRUE(LoginOnWire(wire, "admin", "secret"));
        EXPECT_EQ(stream.sent, kFirstRequest + Frame(c.sent));
    }
}

TEST(LoginOnWire, EmptyNameAndPasswordAndChallengeOfZeroBytes) {
    const struct {
        std::string name, password, challenge, response;
    } cases[] = {
        {"", "", "00000000000000000000000000000000", "f3c8bdb6b9df478f227af2ce61c8a5a1"},
        {"guest", "p\xe4ss", "00ff0000a5a5000000000000000000ff", "7982d1106eed8eec6868a98aa5c52ab4"},
        {"guest", std::string("p\xe4ss\0tail", 9), "00ff0000a5a5000000000000000000ff",
         "7982d1106eed8eec6868a98aa5c52ab4"},  // the password ends at its first zero byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + "/" + c.challenge);
        ScriptedStream stream(Challenge(c.challenge) + Frame({"!done"}));
        ApiWire wire(stream);
        TraceCapture trace(wire);
        EXPECT_TRUE(LoginOnWire(wire, c.name, c.password));
        EXPECT_EQ(stream.sent, kFirstRequest + Frame({"/login", "=name=" + c.name, "=response=00" + c.response}));
    }
}

// The response goes out whole and shows in the trace as its name alone, with the length of that.
TEST(LoginOnWire, ClassicLoginTracesTheResponseBare) {
    const std::string challenge = "00ff0000a5a5000000000000000000ff";
    const std::string digest = "064640826461e46593a080da21d82191";  // MD5(00 "secret" challenge-bytes), hashlib
    ScriptedStream stream(Challenge(challenge) + Frame({"!done"}));
    ApiWire wire(stream);
    TraceCapture trace(wire);
    EXPECT_TRUE(LoginOnWire(wire, "admin", "secret"));
    EXPECT_EQ(stream.sent, kFirstRequest + Frame({"/login", "=name=admin", "=response=00" + digest}));
    EXPECT_EQ(stream.sendSizes.size(), 2u);
    const std::string text = trace.Text();
    EXPECT_EQ(text.find(digest), std::string::npos);
    EXPECT_NE(text.find("\n=name=admin\n=response=\n\n"), std::string::npos);  // as the sentence is printed
    EXPECT_NE(text.find("Word to write is =response=\nLength of word is 10\n"), std::string::npos);
    // The login's own lines come in order with the wire's, after the challenge as it was printed.
    EXPECT_NE(text.find("\n=ret=" + challenge + "\n\nMD5 of challenge = " + challenge + "\nbinWork = 00\n0\n"),
              std::string::npos);
}

}  // namespace
}  // namespace routerapi
}  // namespace mk
