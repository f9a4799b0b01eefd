// Login on a scripted router: the exact bytes sent, each way a reply can accept or refuse, the trace.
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
const Words kCurrent = {"/login", "=name=admin", "=password=secret"};
const Words kClassic = {"/login", "=name=admin", kSecretResponse};

std::string Challenge(const std::string& hex = kChallenge) { return Frame({"!done", "=ret=" + hex}); }
// A refusal is two sentences, and login has to read past the `!done` before it tries again. Were
// that `!done` left over, it would be taken for the answer to the next request, and a wrong
// password would look accepted.
std::string Refused(const std::string& message) { return Frames({{"!trap", "=message=" + message}, {"!done"}}); }

struct LoginCase {
    const char* name;
    std::string replies;
    bool accepted;
    std::vector<Words> sent;  // every sentence sent, the current login first
};

// The current login first; a challenge in its answer gets the classic response; a refusal is
// final. Replies left over in a case show that nothing more was sent.
TEST(LoginOnWire, EachWayTheRouterAnswers) {
    const std::string invalid = "invalid user name or password (6)";
    const std::vector<LoginCase> cases = {
        {"current accepted (6.43 and later)", Frame({"!done"}), true, {kCurrent}},
        {"current accepted with another attribute", Frame({"!done", "=message=x"}), true, {kCurrent}},
        {"wrong password (6.43 and later): no second attempt", Refused(invalid) + Frame({"!done"}), false, {kCurrent}},
        {"a trap of another message", Refused("not now") + Frame({"!done"}), false, {kCurrent}},
        {"a trap answered by a challenge: still refused",
         Frames({{"!trap", "=message=x"}, {"!done", "=ret=" + kChallenge}}),
         false,
         {kCurrent}},
        {"a challenge (before 6.43), the response accepted",
         Challenge() + Frame({"!done"}),
         true,
         {kCurrent, kClassic}},
        {"a challenge, the response refused (a wrong password before 6.43)",
         Challenge() + Refused("cannot log in") + Frame({"!done"}),
         false,
         {kCurrent, kClassic}},
        {"a challenge, the response refused as 6.45.1 does: no third attempt",
         Challenge() + Refused(invalid) + Frame({"!done"}),
         false,
         {kCurrent, kClassic}},
        {"a challenge, then a reply neither done nor trap",
         Challenge() + Frame({"!re", "=x=y"}),
         false,
         {kCurrent, kClassic}},
        {"first reply fatal", Frame({"!fatal", "session terminated on request"}), false, {kCurrent}},
        {"first reply not done", Frame({"!re", "=ret=" + kChallenge}), false, {kCurrent}},
        {"challenge word without a second token", Frame({"!done", "=ret="}), false, {kCurrent}},
        {"challenge of 31 digits", Challenge(kChallenge.substr(1)), false, {kCurrent}},
        {"challenge of 33 digits", Challenge(kChallenge + "0"), false, {kCurrent}},
        {"closed before the first reply", "", false, {kCurrent}},
        {"closed inside the first reply", Challenge().substr(0, 20), false, {kCurrent}},
        {"closed after the trap, before its done", Frame({"!trap", "=message=" + invalid}), false, {kCurrent}},
        {"closed before the response's reply", Challenge(), false, {kCurrent, kClassic}},
    };
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedStream stream(c.replies);
        ApiWire wire(stream);
        TraceCapture trace(wire);
        EXPECT_EQ(LoginOnWire(wire, "admin", "secret"), c.accepted);
        EXPECT_EQ(stream.sent, Frames(c.sent));
        EXPECT_EQ(stream.sendSizes.size(), c.sent.size());  // one send per sentence
        std::string text = trace.Text();
        EXPECT_EQ(text.find("secret"), std::string::npos);
        EXPECT_EQ(text.find("ebbe7c3df6b3d902bfd1f355c6e63289"), std::string::npos);
    }
}

// The challenge is the =ret= word wherever it stands, its value read like strtok's second token;
// a word of another name is no challenge, and the current login's `!done` logged in.
TEST(LoginOnWire, ChallengeIsTheRetWord) {
    const struct {
        Words reply;
        bool challenge;
    } cases[] = {
        {{"!done", "=ret=" + kChallenge}, true},       {{"!done", "=ret=" + kChallenge + "=ignored"}, true},
        {{"!done", "=ret==" + kChallenge}, true},      {{"!done", "=message=hello", "=ret=" + kChallenge}, true},
        {{"!done", "ret=" + kChallenge}, false},       {{"!done", "==ret==" + kChallenge}, false},
        {{"!done", "=anything=" + kChallenge}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply[1]);
        ScriptedStream stream(Frame(c.reply) + Frame({"!done"}));
        ApiWire wire(stream);
        TraceCapture trace(wire);
        EXPECT_TRUE(LoginOnWire(wire, "admin", "secret"));
        EXPECT_EQ(stream.sent, Frame(kCurrent) + (c.challenge ? Frame(kClassic) : std::string()));
    }
}

TEST(LoginOnWire, EmptyNameAndPasswordAndChallengeOfZeroBytes) {
    const struct {
        std::string name, password, challenge, response;
    } cases[] = {
        {"", "", "00000000000000000000000000000000", "f3c8bdb6b9df478f227af2ce61c8a5a1"},
        {"guest", "p\xe4ss", "00ff0000a5a5000000000000000000ff", "7982d1106eed8eec6868a98aa5c52ab4"},
        {"guest", std::string("p\xe4ss\0tail", 9), "00ff0000a5a5000000000000000000ff",
         "7982d1106eed8eec6868a98aa5c52ab4"},  // the password ends at its first zero byte, in both sentences
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + "/" + c.challenge);
        ScriptedStream stream(Challenge(c.challenge) + Frame({"!done"}));
        ApiWire wire(stream);
        TraceCapture trace(wire);
        EXPECT_TRUE(LoginOnWire(wire, c.name, c.password));
        EXPECT_EQ(stream.sent, Frame({"/login", "=name=" + c.name, "=password=" + std::string(c.password.c_str())}) +
                                   Frame({"/login", "=name=" + c.name, "=response=00" + c.response}));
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
    EXPECT_EQ(stream.sent, Frame(kCurrent) + Frame({"/login", "=name=admin", "=response=00" + digest}));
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
