// Listings the simulator never sends: only `!re` sentences with an id and a name are entries;
// a trap in a listing or in a removal's answer is not a success.
#include <gtest/gtest.h>

#include "method_harness.h"
#include "scripted_router.h"

using namespace mk::operations;

namespace {

const ScriptReply kDone = {{"!done"}};

struct ScriptedSession {
    explicit ScriptedSession(std::vector<ScriptReply> replies,
                             ScriptedRouter::Login login = ScriptedRouter::Login::kClassic)
        : router(std::move(replies), login) {
        EXPECT_TRUE(harness.Init(router.Port()).boolResult);
        harness.TakeEvents();
    }
    bool Call(uint32_t method, const std::u16string& name) {
        Args args;
        args.Text(name);
        return harness.Call(method, args).boolResult;
    }
    ScriptedRouter router;
    MethodHarness harness;
};

}  // namespace

TEST(Walk, OnlyReSentencesWithAnIdAndANameAreEntries) {
    const ScriptReply listing = {
        {"!re"},
        {"!re", "=.id=*1"},
        {"=.id=*2", "=name=bob", "=password=x"},
        {"!empty"},
        {"!re", "=.id=*3", "=name=bob"},
        {"!re", "=.id", "=bob"},
        {"!done"},
    };
    struct Case {
        const char* what;
        std::u16string name;
        bool found;
    } cases[] = {
        {"a real entry", u"bob", true},
        {"words shorter than their prefix are taken whole", u"=bob", true},
        {"a sentence without its reply word is no entry", u"word=x", false},
        {"the reply word itself is no name", u"!re", false},
        {"an empty name matches no sentence without one", u"", false},
    };
    for (const Case& c : cases) {
        ScriptedSession session({listing});
        EXPECT_EQ(session.Call(kMethodIsUser, c.name), c.found) << c.what;
    }
    ScriptedSession remove({listing, kDone, {{"!done"}}});
    EXPECT_TRUE(remove.Call(kMethodRemoveUser, u"bob"));
    EXPECT_EQ(remove.router.Commands(),
              (std::vector<ScriptWords>{
                  {"/ip/hotspot/user/print"}, {"/ip/hotspot/user/remove", "=.id=*3"}, {"/ip/hotspot/cookie/print"}}));
    ScriptedSession whole({listing, kDone, {{"!done"}}});
    EXPECT_TRUE(whole.Call(kMethodRemoveUser, u"=bob"));
    EXPECT_EQ(whole.router.Commands()[1], (ScriptWords{"/ip/hotspot/user/remove", "=.id==.id"}));
}

// A name word at each edge of the length prefix's forms (1 to 4 bytes) is listed and found whole.
TEST(Walk, NameWordsAtThePrefixEdgesAreFound) {
    const size_t lengths[] = {0x7F, 0x80, 0x3FFF, 0x4000, 0x1FFFFF, 0x200000};
    for (size_t length : lengths) {
        const std::string name(length - 6, 'n');  // "=name=" and the name make a word of `length`
        ScriptedSession session({{{"!re", "=.id=*1", "=name=" + name}, {"!done"}}, {{"!done"}}});
        session.harness.DiscardTrace();
        EXPECT_TRUE(session.Call(kMethodIsUser, std::u16string(name.begin(), name.end()))) << length;
        EXPECT_FALSE(session.Call(kMethodIsUser, u"n")) << length << ": the next reply is read in step";
        EXPECT_TRUE(session.harness.Connected()) << length;
    }
}

// A current router refuses the classic response and takes the password; the walk is the same.
TEST(Walk, AfterTheCurrentLogin) {
    ScriptedSession session({{{"!re", "=.id=*1", "=name=bob"}, {"!done"}}}, ScriptedRouter::Login::kCurrent);
    EXPECT_TRUE(session.harness.Connected());
    EXPECT_TRUE(session.Call(kMethodIsUser, u"bob"));
    EXPECT_EQ(session.router.Commands(), (std::vector<ScriptWords>{{"/ip/hotspot/user/print"}}));
}

TEST(Walk, TrapsAreNotSuccess) {
    const ScriptReply bobListed = {{"!re", "=.id=*1", "=name=bob"}, {"!done"}};
    const ScriptReply trapped = {{"!trap", "=message=not enough permissions (9)"}, {"!done"}};
    const ScriptReply trappedListing = {{"!re", "=.id=*1", "=name=bob"}, {"!trap", "=message=interrupted"}, {"!done"}};
    struct Case {
        const char* what;
        uint32_t method;
        std::vector<ScriptReply> replies;
        bool result;
        size_t commands;
    } cases[] = {
        {"user removal refused", kMethodRemoveUser, {bobListed, trapped, kDone}, false, 3},
        {"cookie removal refused", kMethodRemoveUser, {kDone, bobListed, trapped}, false, 3},
        {"user removal answered", kMethodRemoveUser, {bobListed, kDone, kDone}, true, 3},
        {"user listing refused: no removal, cookies still walked",
         kMethodRemoveUser,
         {trappedListing, bobListed, kDone},
         false,
         3},
        {"user listing refused", kMethodIsUser, {trappedListing}, false, 1},
        {"add refused for want of rights", kMethodAddUser, {trapped}, false, 1},
    };
    for (const Case& c : cases) {
        ScriptedSession session(c.replies);
        Args args;
        args.Text(u"bob").Text(u"pw");
        EXPECT_EQ(session.harness.Call(c.method, args).boolResult, c.result) << c.what;
        EXPECT_EQ(session.router.Commands().size(), c.commands) << c.what;
    }
}
