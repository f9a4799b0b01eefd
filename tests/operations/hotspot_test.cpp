// AddUser, IsUser and RemoveUser against the router simulator: the sentences word by word,
// the results, and each wait with the lock held or free.
#include <gtest/gtest.h>

#include "locale_scope.h"
#include "router_fixture.h"

using namespace mk::operations;

namespace {

// These sentences carry no query word, so the router sends the whole table and the component has
// to pick out the name itself. That is why exact comparison is tested on this side.
const Words kUserPrint = {"/ip/hotspot/user/print"};
const Words kCookiePrint = {"/ip/hotspot/cookie/print"};
const Words kActivePrint = {"/ip/hotspot/active/print"};

}  // namespace

// The wait after an add is kept with the lock held, so no other thread can use the connection
// until it is over. The lock must be free again once the call has returned.
TEST_F(RouterTest, AddUserSendsThreeWordsAndWaitsWithTheLockHeld) {
    StartLoggedIn();
    Outcome outcome = Call(kMethodAddUser, {u"guest1", u"s3cret"});
    EXPECT_TRUE(outcome.answer);
    EXPECT_TRUE(outcome.boolResult);
    EXPECT_EQ(Commands(), (std::vector<Words>{{"/ip/hotspot/user/add", "=name=guest1", "=password=s3cret"}}));
    EXPECT_EQ(harness.TakeEvents(), (std::vector<HookEvent>{{"wait 100", true}}));
    EXPECT_TRUE(LockFreeForOthers(harness.lock));
    // Asks the router again, so that the True of the add is backed by an entry that is really
    // listed.
    EXPECT_TRUE(Call(kMethodIsUser, {u"guest1"}).boolResult);
}

// Odd texts must reach the router unchanged: an empty one still sends its word with nothing after
// the second equals sign, blanks are not trimmed, and a password character up to U+00FF becomes
// the one byte of the same value, such as U+00E4 to E4.
TEST_F(RouterTest, AddUserWordsForUnusualTexts) {
    struct Case {
        const char* what;
        std::u16string name;
        std::u16string password;
        Words sent;
    } cases[] = {
        {"empty name and password", u"", u"", {"/ip/hotspot/user/add", "=name=", "=password="}},
        {"password up to U+00FF byte for byte",
         u"guest2",
         u"p\u00E4ss\u00E9\u00FF",
         {"/ip/hotspot/user/add", "=name=guest2", "=password=p\xE4ss\xE9\xFF"}},
        {"blanks kept", u" guest3 ", u" x ", {"/ip/hotspot/user/add", "=name= guest3 ", "=password= x "}},
    };
    StartLoggedIn();
    // Commands() returns everything sent so far, not just the latest call. Expecting seen + 1
    // shows that each AddUser sends exactly one sentence.
    size_t seen = 0;
    for (const Case& c : cases) {
        EXPECT_TRUE(Call(kMethodAddUser, {c.name, c.password}).boolResult) << c.what;
        std::vector<Words> commands = Commands();
        ASSERT_EQ(commands.size(), seen + 1) << c.what;
        EXPECT_EQ(commands.back(), c.sent) << c.what;
        seen = commands.size();
    }
}

// The call ran, so it answers true, but the result is False because the router already has guest1.
// The wait is kept after a refusal as well.
TEST_F(RouterTest, RefusedAddIsNotASuccess) {
    StartLoggedIn({"--user", "guest1:old"});
    Outcome outcome = Call(kMethodAddUser, {u"guest1", u"new"});
    EXPECT_TRUE(outcome.answer);
    EXPECT_FALSE(outcome.boolResult);
    EXPECT_EQ(harness.TakeEvents(), (std::vector<HookEvent>{{"wait 100", true}}));
    // The router's own message has to reach the trace, as the False alone does not tell why the
    // add failed. It is searched for as a part, so other trace text does not matter.
    EXPECT_NE(harness.TakeTrace().find("=message=failure: already have user with this name for this server"),
              std::string::npos);
}

// Names must match in full: a different case, a blank at either end or a mere beginning of a
// listed name is not a match. The name default-trial is found without a --user option because the
// simulator lists it unless told not to.
TEST_F(RouterTest, IsUserComparesNamesExactly) {
    struct Case {
        std::u16string name;
        bool found;
    } cases[] = {{u"bob", true}, {u"Bob", false},  {u"BOB", false},          {u"bob ", false}, {u" bob", false},
                 {u"bo", false}, {u"carol", true}, {u"default-trial", true}, {u"", false},     {u"nobody", false}};
    StartLoggedIn({"--user", "alice", "--user", "bob", "--user", "carol", "--user", "dave"});
    for (const Case& c : cases) {
        Outcome outcome = Call(kMethodIsUser, {c.name});
        EXPECT_TRUE(outcome.answer);
        EXPECT_EQ(outcome.boolResult, c.found) << std::string(c.name.begin(), c.name.end());
        // The wait is the same whether or not the name is found, and it comes without the lock, so
        // a polling script does not hold up other calls.
        EXPECT_EQ(harness.TakeEvents(), (std::vector<HookEvent>{{"wait 1000", false}}));
    }
    // The name is never sent, not even the empty one: each question is the same bare listing.
    for (const Words& command : Commands()) {
        EXPECT_EQ(command, kUserPrint);
    }
}

// An empty table is reported differently by version: 7.18 sends an !empty reply and 6.40 does not.
// Both must be read as a listing without entries, so the result is False and not an error.
TEST_F(RouterTest, IsUserWithNoEntries) {
    struct Case {
        const char* version;
    } cases[] = {{"6.40"}, {"7.18"}};
    for (const Case& c : cases) {
        // Each version gets its own simulator and harness, because the version is fixed when the
        // router starts.
        RouterSimulator emptyRouter;
        ASSERT_TRUE(emptyRouter.Start({"--version", c.version, "--no-default-trial"}));
        MethodHarness local;
        ASSERT_TRUE(local.Init(emptyRouter.Port()).boolResult) << c.version;
        Args args;
        args.Text(u"default-trial");
        EXPECT_FALSE(local.Call(kMethodIsUser, args).boolResult) << c.version;
        std::string trace = local.TakeTrace();
        // Both sides are Booleans, so this demands !empty in the trace for 7.18 and its absence
        // for 6.40. Without it the two cases could pass while testing the same reply.
        EXPECT_EQ(std::string(c.version) == "7.18", trace.find("!empty") != std::string::npos) << c.version;
    }
}

// Ids count from 1 within each table, in the order of the options. The users are bob *1, alice *2,
// bob *3, Bob *4 and bob *5, so *1, *3 and *5 must go. Of the cookies *2 and *3 are bob's, and of
// the sessions *1.
TEST_F(RouterTest, RemoveUserRemovesEveryEntryOfTheNameInListingOrder) {
    StartLoggedIn({"--user",   "bob:1",  "--user",    "alice",    "--user",    "bob:2",    "--user",
                   "Bob",      "--user", "bob:3",     "--cookie", "alice",     "--cookie", "bob",
                   "--cookie", "bob",    "--session", "bob",      "--session", "Bob"});
    Outcome outcome = Call(kMethodRemoveUser, {u"bob"});
    EXPECT_TRUE(outcome.answer);
    EXPECT_TRUE(outcome.boolResult);
    // Each table is listed once, and its removals follow before the next table is listed. The
    // order is users, cookies, sessions, so the entry and the cookies are gone before the device
    // is cut off.
    EXPECT_EQ(Commands(), (std::vector<Words>{kUserPrint,
                                              {"/ip/hotspot/user/remove", "=.id=*1"},
                                              {"/ip/hotspot/user/remove", "=.id=*3"},
                                              {"/ip/hotspot/user/remove", "=.id=*5"},
                                              kCookiePrint,
                                              {"/ip/hotspot/cookie/remove", "=.id=*2"},
                                              {"/ip/hotspot/cookie/remove", "=.id=*3"},
                                              kActivePrint,
                                              {"/ip/hotspot/active/remove", "=.id=*1"}}));
    // Three users, two cookies and one session make six removals, each followed by a wait with the
    // lock held. The seventh wait is the method's fixed one and comes after the lock is released.
    std::vector<HookEvent> waits(6, HookEvent{"wait 100", true});
    waits.push_back(HookEvent{"wait 100", false});
    EXPECT_EQ(harness.TakeEvents(), waits);
    // Removal is as exact as the search: bob is gone, while Bob and alice, listed between his
    // entries, are still there.
    EXPECT_FALSE(Call(kMethodIsUser, {u"bob"}).boolResult);
    EXPECT_TRUE(Call(kMethodIsUser, {u"Bob"}).boolResult);
    EXPECT_TRUE(Call(kMethodIsUser, {u"alice"}).boolResult);
}

// A guest whose entry is gone may still have cookies or devices online: each is taken off on
// its own, and a removal the router refuses is no success.
TEST_F(RouterTest, RemoveUserWithCookiesOrSessionsOnlyOrNothing) {
    // Makes the simulator refuse every session removal while the listings still work.
    const Words refuse = {"--refuse", "/ip/hotspot/active/remove"};
    const Words activeRemove1 = {"/ip/hotspot/active/remove", "=.id=*1"};
    const Words activeRemove3 = {"/ip/hotspot/active/remove", "=.id=*3"};
    // All cases start from the same tables: user alice *1, cookie carol *1, and sessions dave *1,
    // erin *2, dave *3 and alice *4. The result is True where a removal went through, and False
    // where nothing matched or the router refused the removals.
    struct Case {
        const char* what;
        std::u16string name;
        Words extraArgs;
        bool result;
        std::vector<Words> sent;
        // One wait per removal sent, whether the router accepted it or not, which is why the
        // refused case has 2 as well.
        size_t heldWaits;
    } cases[] = {
        {"cookies but no user",
         u"carol",
         {},
         true,
         {kUserPrint, kCookiePrint, {"/ip/hotspot/cookie/remove", "=.id=*1"}, kActivePrint},
         1},
        {"two devices online, no entry: both ended, the other user's kept",
         u"dave",
         {},
         true,
         {kUserPrint, kCookiePrint, kActivePrint, activeRemove1, activeRemove3},
         2},
        {"a user and its device",
         u"alice",
         {},
         true,
         {kUserPrint,
          {"/ip/hotspot/user/remove", "=.id=*1"},
          kCookiePrint,
          kActivePrint,
          {"/ip/hotspot/active/remove", "=.id=*4"}},
         2},
        {"session removals refused",
         u"dave",
         refuse,
         false,
         {kUserPrint, kCookiePrint, kActivePrint, activeRemove1, activeRemove3},
         2},
        {"neither", u"nobody", {}, false, {kUserPrint, kCookiePrint, kActivePrint}, 0},
        {"name differing in case", u"Carol", {}, false, {kUserPrint, kCookiePrint, kActivePrint}, 0},
        {"name differing by a blank", u"alice ", {}, false, {kUserPrint, kCookiePrint, kActivePrint}, 0},
    };
    for (const Case& c : cases) {
        // A fresh router for each case, since a removal changes the tables and the ids expected by
        // the next case would no longer fit.
        RouterSimulator local;
        Words args = {"--version", "6.40",      "--user", "alice",     "--cookie", "carol",     "--session",
                      "dave",      "--session", "erin",   "--session", "dave",     "--session", "alice"};
        args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
        ASSERT_TRUE(local.Start(args));
        MethodHarness h;
        ASSERT_TRUE(h.Init(local.Port()).boolResult);
        // Drops whatever Init recorded, so that the comparison below sees the waits of RemoveUser
        // alone.
        h.TakeEvents();
        Args name;
        name.Text(c.name);
        EXPECT_EQ(h.Call(kMethodRemoveUser, name).boolResult, c.result) << c.what;
        std::vector<Words> commands;
        for (const Words& words : local.Received()) {
            // The simulator's record includes the login, which is no part of what RemoveUser
            // sends.
            if (words[0] != "/login") commands.push_back(words);
        }
        EXPECT_EQ(commands, c.sent) << c.what;
        // With heldWaits = 2 this gives two waits under the lock and then the fixed one without
        // it. With 0 only the fixed one is left.
        std::vector<HookEvent> waits(c.heldWaits, HookEvent{"wait 100", true});
        waits.push_back(HookEvent{"wait 100", false});
        EXPECT_EQ(h.TakeEvents(), waits) << c.what;
        // A second call on the same connection shows that the first one read all its replies. A
        // reply left unread would be taken for the answer to the next sentence, and erin's session
        // would not be found.
        Args erin;
        erin.Text(u"erin");
        // The refusal stays in force for the life of the router, so erin's removal fails in the
        // one case with extra arguments and succeeds in the others. The sentence for *2 is sent
        // either way.
        EXPECT_EQ(h.Call(kMethodRemoveUser, erin).boolResult, !c.extraArgs.size()) << c.what << ": in step after";
        EXPECT_EQ(local.Received().back(), (Words{"/ip/hotspot/active/remove", "=.id=*2"})) << c.what;
    }
}

// The connection's listing block keeps the room of a call's longest listing through the shorter
// ones of the same call (RemoveUser's three), and gives it back after a call whose listings are
// all much shorter.
TEST_F(RouterTest, TheListingBlockGivesBackWhatALaterCallDoesNotNeed) {
    StartLoggedIn({"--no-default-trial", "--many-users", "1", "--many-cookies", "20000"});
    harness.DiscardTrace();
    // A reference into the current connection, valid only while that connection object exists, so
    // this test must not call Init again between the checks.
    const mk::routerapi::Block& block = harness.connection->ListingBlock();
    EXPECT_FALSE(Call(kMethodRemoveUser, {u"nobody"}).boolResult);  // one user, 20,000 cookies, no session
    // The listings had 1, 20,000 and 0 entries. The size is still that of the second after the
    // empty third, so a short listing within a call does not shrink the block.
    EXPECT_GT(block.StoredBytes(), 1000000u);
    EXPECT_TRUE(Call(kMethodIsUser, {u"guest-000001"}).boolResult);
    // This call had a single listing with one user, so the room for 20,000 cookies is no longer
    // justified and the block must fall below 65,536 bytes.
    EXPECT_LT(block.StoredBytes(), 64u * 1024);
    EXPECT_FALSE(Call(kMethodRemoveUser, {u"nobody"}).boolResult);
    // Growing again after the shrink shows that the block stays usable and is not left at its
    // small size.
    EXPECT_GT(block.StoredBytes(), 1000000u);
}

// Under this locale names are converted to code page 1251, one byte per letter: U+0418 becomes C8,
// U+0432 E2, U+0430 E0 and U+043D ED. Adding, finding and removing must all use the same
// conversion, or a user once added could not be found again.
TEST_F(RouterTest, CyrillicNameTravelsInCodePage1251) {
    LocaleScope locale("ru_RU.UTF-8");
    StartLoggedIn();
    const std::u16string name = u"\u0418\u0432\u0430\u043D";  // Иван
    const std::string sent = "=name=\xC8\xE2\xE0\xED";
    EXPECT_TRUE(Call(kMethodAddUser, {name, u"pw"}).boolResult);
    EXPECT_TRUE(Call(kMethodIsUser, {name}).boolResult);
    // The same name with a small first letter, U+0438, is a different byte in 1251, so it must not
    // match. Case is not folded for Cyrillic either.
    EXPECT_FALSE(Call(kMethodIsUser, {u"\u0438\u0432\u0430\u043D"}).boolResult);
    EXPECT_TRUE(Call(kMethodRemoveUser, {name}).boolResult);
    EXPECT_FALSE(Call(kMethodIsUser, {name}).boolResult);
    std::vector<Words> commands = Commands();
    ASSERT_GE(commands.size(), 1u);
    // Only the first sentence is compared, as it is the one that carries the converted name. The
    // later calls send listings and a removal by id.
    EXPECT_EQ(commands[0], (Words{"/ip/hotspot/user/add", sent, "=password=pw"}));
}

// What the router would not get as the script wrote it is refused before anything is sent:
// False, one trace line saying why, the method's fixed wait (IsUser, RemoveUser) after the lock,
// and the connection still there for the next call.
TEST_F(RouterTest, TextsTheRouterWouldNotGetAsWrittenAreRefused) {
    LocaleScope locale("C.UTF-8");  // code page 1252
    // The length is given because a constructor without it would stop at U+0000. The 14 units are
    // "alice", the zero and "anything". Cut at the zero, the text would name alice, who exists,
    // and RemoveUser would take away the wrong guest.
    const std::u16string zeroInName(u"alice\0anything", 14);
    const std::u16string cyrillic = u"\u0418\u0432\u0430\u043D";  // Иван
    const char* const kZero = "parameter 1 (the user name) holds U+0000";
    // The password does not go through the code page as the name does: each character must fit one
    // byte, so the limit is U+00FF under every locale and the message names no code page.
    const char* const kPasswordRange = "AddUser refused: the password has a character above U+00FF";
    // U+0100, U+FF00 and U+3000 in the Init cases all have a low byte of zero. Cut to eight bits
    // they would end the text there and leave a correct address, name or empty password, so a
    // login that should be refused would succeed.
    struct Case {
        const char* what;
        uint32_t method;
        // For Init the second text is only a placeholder that keeps the positions right. The loop
        // puts the port there.
        std::vector<std::u16string> texts;
        std::string traced;
    } cases[] = {
        {"AddUser, U+0000 in the name", kMethodAddUser, {zeroInName, u"pw"}, std::string("AddUser refused: ") + kZero},
        {"AddUser, U+0000 in the password",
         kMethodAddUser,
         {u"guest", std::u16string(u"pw\0x", 4)},
         "AddUser refused: parameter 2 (the password) holds U+0000"},
        {"IsUser, U+0000 in the name", kMethodIsUser, {zeroInName}, std::string("IsUser refused: ") + kZero},
        {"RemoveUser, U+0000 in the name",
         kMethodRemoveUser,
         {zeroInName},
         std::string("RemoveUser refused: ") + kZero},
        {"AddUser, Cyrillic under 1252",
         kMethodAddUser,
         {cyrillic, u"pw"},
         "AddUser refused: code page 1252 cannot hold the user name exactly"},
        {"AddUser, a look-alike is no exact form",
         kMethodAddUser,
         {u"\u0141\u00F3d\u017A", u"pw"},
         "AddUser refused: code page 1252 cannot hold the user name exactly"},
        {"AddUser, an unpaired surrogate",
         kMethodAddUser,
         {u"a\xD800"
          u"b",
          u"pw"},
         "AddUser refused: code page 1252 cannot hold the user name exactly"},
        {"IsUser, Cyrillic under 1252",
         kMethodIsUser,
         {cyrillic},
         "IsUser refused: code page 1252 cannot hold the user name exactly"},
        {"RemoveUser, Cyrillic under 1252",
         kMethodRemoveUser,
         {cyrillic},
         "RemoveUser refused: code page 1252 cannot hold the user name exactly"},
        {"AddUser, password above U+00FF", kMethodAddUser, {u"guest", u"p\u0141ss"}, kPasswordRange},
        {"AddUser, Cyrillic password", kMethodAddUser, {u"guest", u"\u0441\u0435\u043A"}, kPasswordRange},
        {"Init, U+0000 in the password",
         kMethodInit,
         {u"127.0.0.1", u"", u"admin", std::u16string(u"\0", 1)},
         "Init refused: parameter 4 (the password) holds U+0000"},
        {"Init, U+0100 in the address",
         kMethodInit,
         {u"127.0.0.1\u0100", u"", u"admin", u""},
         "Init refused: parameter 1 (the address) has a character above U+00FF"},
        {"Init, U+FF00 in the name",
         kMethodInit,
         {u"127.0.0.1", u"", u"admin\uFF00", u""},
         "Init refused: parameter 3 (the user name) has a character above U+00FF"},
        {"Init, U+3000 in the password",
         kMethodInit,
         {u"127.0.0.1", u"", u"admin", u"\u3000junk"},
         "Init refused: parameter 4 (the password) has a character above U+00FF"},
    };
    // Alice has an entry and a cookie, so a name wrongly cut to "alice" would find something to
    // remove.
    StartLoggedIn({"--user", "alice", "--cookie", "alice"});
    for (const Case& c : cases) {
        Args args;
        for (size_t i = 0; i < c.texts.size(); ++i) {
            if (c.method == kMethodInit && i == 1) {
                // The router's real port is used, so nothing but the faulty text stands between
                // these Init calls and a working login.
                args.I4(router.Port());
            } else {
                args.Text(c.texts[i]);
            }
        }
        Outcome outcome = harness.Call(c.method, args);
        EXPECT_TRUE(outcome.answer) << c.what;
        EXPECT_FALSE(outcome.untouched || outcome.boolResult) << c.what;
        EXPECT_EQ(harness.TakeTrace(), c.traced + "\n") << c.what;
        // Stays empty for AddUser and Init, which refuse without a wait.
        std::vector<HookEvent> waits;
        if (c.method == kMethodIsUser) waits = {{"wait 1000", false}};
        if (c.method == kMethodRemoveUser) waits = {{"wait 100", false}};
        EXPECT_EQ(harness.TakeEvents(), waits) << c.what;
        // A refused Init must not drop the connection that is already there, so the texts have to
        // be checked before the old connection is given up.
        EXPECT_TRUE(harness.Connected()) << c.what;
    }
    // Checked after all cases, so one sentence sent by any refused user method is enough to fail.
    EXPECT_TRUE(Commands().empty());
    // Alice is still listed, and the connection still answers in step after the whole row of
    // refusals.
    EXPECT_TRUE(Call(kMethodIsUser, {u"alice"}).boolResult);
    EXPECT_TRUE(Call(kMethodAddUser, {u"caf\u00E9", u"pw"}).boolResult) << "1252 holds é";
    // The limit is what the code page can hold, not ASCII: U+00E9 has an exact form in 1252, the
    // byte E9, and is sent as that.
    EXPECT_EQ(Commands().back(), (Words{"/ip/hotspot/user/add", "=name=caf\xE9", "=password=pw"}));
}
