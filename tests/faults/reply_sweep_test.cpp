// Every method against a router that closes the connection after each byte of each of its
// replies in turn, or answers with garbage: the call returns, answers False (or what the whole
// reply gives when the cut comes after its last byte), sends nothing a whole reply would not
// have led to, and the next Init on the same object works.
#include <gtest/gtest.h>

#include <cstdio>

#include "component_driver.h"
#include "reply_sweep.h"

namespace {

void ExpectSurvives(const SweepCase& sweep) {
    SweepReport report = SweepReplies(sweep);
    ASSERT_FALSE(report.replies.empty()) << sweep.name;
    std::string sizes;
    for (const Reply& reply : report.replies)
        sizes += " " + std::to_string(reply.sentence) + ":" + std::to_string(reply.bytes);
    std::printf("%s: replies (sentence:bytes)%s; %zu runs\n", sweep.name.c_str(), sizes.c_str(), report.cuts);
    EXPECT_GT(report.cuts, report.replies.size()) << sweep.name;
    std::string failures;
    for (size_t i = 0; i < report.failures.size() && i < 20; ++i) failures += "\n  " + report.failures[i];
    EXPECT_TRUE(report.failures.empty()) << report.failures.size() << " of " << report.cuts
                                         << " runs failed:" << failures;
}

const std::vector<std::string> kOneUser = {"--no-default-trial", "--user", "bob:pw"};

}  // namespace

TEST(ReplySweep, InitClassicLogin) {
    ExpectSurvives(
        {"Init before 6.43: the current login answered with a challenge", {"--version", "6.40"}, kInit, {}, true});
}

TEST(ReplySweep, InitCurrentLogin) {
    ExpectSurvives({"Init, the current login", {"--version", "6.49"}, kInit, {}, true});
}

// A refusal cut anywhere is a refusal too, and nothing more is sent after it.
TEST(ReplySweep, InitWithAWrongPassword) {
    for (const char* version : {"6.40", "7.18"}) {
        ExpectSurvives({std::string("Init with a wrong password on ") + version,
                        {"--version", version},
                        kInit,
                        {},
                        false,
                        false,
                        u"wrong"});
    }
}

TEST(ReplySweep, AddUser) {
    ExpectSurvives({"AddUser of a new name", {"--version", "6.40"}, kAddUser, {u"new", u"pw"}, true});
    std::vector<std::string> args = {"--version", "6.40"};
    args.insert(args.end(), kOneUser.begin(), kOneUser.end());
    ExpectSurvives({"AddUser of a name the router has", args, kAddUser, {u"bob", u"pw"}, false});
}

TEST(ReplySweep, IsUser) {
    std::vector<std::string> args = {"--version", "6.40"};
    args.insert(args.end(), kOneUser.begin(), kOneUser.end());
    ExpectSurvives({"IsUser of a listed name", args, kIsUser, {u"bob"}, true});
}

TEST(ReplySweep, RemoveUserWithACookieAndASession) {
    std::vector<std::string> args = {"--version", "6.40", "--cookie", "bob", "--session", "bob"};
    args.insert(args.end(), kOneUser.begin(), kOneUser.end());
    ExpectSurvives({"RemoveUser of a user with a cookie and a session", args, kRemoveUser, {u"bob"}, true});
}

// The same over api-ssl: the wire under TLS must meet a cut or garbage exactly as on plain TCP.
TEST(ReplySweep, OverTls) {
    ExpectSurvives({"TLS: Init, the current login", {"--version", "6.49"}, kInit, {}, true, true});
    std::vector<std::string> args = {"--version", "6.49", "--cookie", "bob"};
    args.insert(args.end(), kOneUser.begin(), kOneUser.end());
    ExpectSurvives({"TLS: RemoveUser of a user with a cookie", args, kRemoveUser, {u"bob"}, true, true});
}
