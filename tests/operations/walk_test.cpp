// Listings the simulator never sends: only `!re` sentences with an id and a name are entries;
// a trap in a listing or in a removal's answer is not a success.
#include <gtest/gtest.h>

#include <cstdio>

#include "locale_scope.h"
#include "method_harness.h"
#include "platform/platform.h"
#include "scripted_router.h"

using namespace mk::operations;

namespace {

// Stands for a listing without entries as well as for the plain success of a removal.
const ScriptReply kDone = {{"!done"}};

// Members are destroyed in reverse order, so the harness goes before the router, whose destructor
// waits for its thread to be done with the connection. Keep the two in this order.
struct ScriptedSession {
    explicit ScriptedSession(std::vector<ScriptReply> replies,
                             ScriptedRouter::Login login = ScriptedRouter::Login::kClassic)
        : router(std::move(replies), login) {
        // A constructor cannot use the ASSERT forms, so a failed login is recorded here and the
        // test runs on.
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

// What IsUser of a name answers against one listing, each in a session of its own.
struct NameCase {
    const char* what;
    std::u16string name;
    bool found;
};
// The script of a session holds one listing and the router closes after it, so each name needs a
// new session.
void ExpectAnswers(const ScriptReply& listing, const std::vector<NameCase>& cases) {
    for (const NameCase& c : cases) {
        ScriptedSession session({listing});
        EXPECT_EQ(session.Call(kMethodIsUser, c.name), c.found) << c.what;
    }
}

}  // namespace

// Three sentences here count as entries: *3, *6 and *7. The others lack the reply word, the id or
// a =name= word with its second equals sign, and each carries a text that a looser reading would
// take for a name.
TEST(Walk, OnlyReSentencesWithAnIdAndANameAreEntries) {
    const ScriptReply listing = {
        {"!re"},
        {"!re", "=.id=*1"},
        {"=.id=*2", "=name=bob", "=password=x"},
        {"!empty"},
        {"!re", "=.id=*3", "=name=bob"},
        {"!re", "=.id", "=bob"},
        {"!re", "=name=carol"},
        {"!re", "=.id=*5", "=comment=dave", "=server=erin", "=user=frank", "=name"},
        {"!re", "=disabled=no", "=name=gina", "=profile=default", "=.id=*6"},
        {"!re", "=.id=*7", "=name=", "=name=hal"},
        {"!done"},
    };
    ExpectAnswers(listing, {
                               {"an id, then the name", u"bob", true},
                               {"the name before the id, behind a flag", u"gina", true},
                               {"words without an attribute name are no name", u"=bob", false},
                               {"a data sentence without its reply word is no entry", u"word=x", false},
                               {"an entry without an id is passed over", u"carol", false},
                               {"a comment is no name", u"dave", false},
                               {"a server is no name", u"erin", false},
                               {"a user entry's name is never its =user=", u"frank", false},
                               {"the reply word itself is no name", u"!re", false},
                               {"the first =name= word counts", u"", true},
                               {"a later =name= word does not", u"hal", false},
                           });
    // The four replies answer, in order, the user listing, the removal, the cookie listing and the
    // session listing. Sentence *2 names bob too but has no reply word, so the removal must carry
    // *3.
    ScriptedSession remove({listing, kDone, kDone, kDone});
    EXPECT_TRUE(remove.Call(kMethodRemoveUser, u"bob"));
    EXPECT_EQ(remove.router.Commands(), (std::vector<ScriptWords>{{"/ip/hotspot/user/print"},
                                                                  {"/ip/hotspot/user/remove", "=.id=*3"},
                                                                  {"/ip/hotspot/cookie/print"},
                                                                  {"/ip/hotspot/active/print"}}));
    // In gina's sentence the id is the last word, after the name, so the id cannot be taken from a
    // fixed position or from the words before the match.
    ScriptedSession flagFirst({listing, kDone, kDone, kDone});
    EXPECT_TRUE(flagFirst.Call(kMethodRemoveUser, u"gina"));
    // Index 0 is the user listing. Had no entry matched, index 1 would be the cookie listing
    // instead of a removal.
    EXPECT_EQ(flagFirst.router.Commands()[1], (ScriptWords{"/ip/hotspot/user/remove", "=.id=*6"}));
}

// A name matches unit for unit as the code page reads the router's bytes, whether ASCII, not, or
// both, and whichever side goes on past the other.
TEST(Walk, NamesMatchUnitForUnitThroughTheCodePage) {
    // The locale has to be set before the sessions start, because it selects the code page through
    // which the listing's bytes are read: under 1251 the byte C8 is U+0418.
    LocaleScope locale("ru_RU.UTF-8");  // code page 1251
    const ScriptReply listing = {
        {"!re", "=.id=*1", "=name=bob\xC8"},  // bobИ
        {"!re", "=.id=*2", "=name=\xC8\xE2\xE0\xED"},  // Иван
        {"!re", "=.id=*3", "=name=carol"},
        {"!re", "=.id=*4", "=name=d\xE0n"},  // dаn, a Cyrillic а inside
        {"!done"},
    };
    // A common beginning is not enough in either direction: bob has three units against the four
    // of the first entry, and carols has six against the five of carol. Letters that look alike
    // differ as units, U+0430 against U+0061.
    ExpectAnswers(listing, {
                               {"ASCII then Cyrillic", u"bob\u0418", true},
                               {"the ASCII part alone", u"bob", false},
                               {"Cyrillic alone", u"\u0418\u0432\u0430\u043D", true},
                               {"another case is another name", u"\u0438\u0432\u0430\u043D", false},
                               {"ASCII", u"carol", true},
                               {"ASCII, shorter", u"caro", false},
                               {"ASCII, longer", u"carols", false},
                               {"ASCII going on in Cyrillic", u"carol\u0418", false},
                               {"a Cyrillic letter among ASCII", u"d\u0430n", true},
                               {"its Latin look-alike", u"dan", false},
                           });
}

// A listed name is the wanted one exactly when the code page reads its bytes as the wanted
// text: for every byte of both code pages, RemoveUser of the text the code page reads "x" and
// that byte as removes that entry and no other (1252 leaves 81, 8D, 8F, 90 and 9D undefined,
// 1251 leaves 98: each reads as the unit of its own value).
TEST(Walk, EveryByteOfTheCodePageNamesOneEntry) {
    for (const char* name : {"ru_RU.UTF-8", "C.UTF-8"}) {
        LocaleScope locale(name);
        ScriptReply listing;
        std::vector<std::u16string> texts;
        for (int byte = 1; byte < 256; ++byte) {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "*%X", byte);
            const char bytes[] = {'x', static_cast<char>(byte), 0};
            listing.push_back({"!re", std::string("=.id=") + hex, std::string("=name=") + bytes});
            WCHAR_T units[3] = {};
            ASSERT_EQ(mk::platform::AnsiToWide(bytes, units, 3), 3) << name << " " << hex;
            texts.push_back(std::u16string(units));
        }
        listing.push_back({"!done"});
        std::vector<ScriptReply> replies;
        for (size_t i = 0; i < texts.size(); ++i) {
            replies.insert(replies.end(), {listing, kDone, kDone, kDone});
        }
        ScriptedSession session(replies);
        session.harness.DiscardTrace();
        for (size_t i = 0; i < texts.size(); ++i) {
            ASSERT_TRUE(session.Call(kMethodRemoveUser, texts[i])) << name << " byte " << i + 1;
        }
        const std::vector<ScriptWords> commands = session.router.Commands();
        ASSERT_EQ(commands.size(), 4 * texts.size()) << name;
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(commands[4 * i + 1], (ScriptWords{"/ip/hotspot/user/remove", listing[i][1]})) << name;
        }
    }
}

// An id goes back to the router as the listing's bytes were, whatever the code page makes of
// them: 1252 has no character for 81, and reads C8 as U+00C8.
TEST(Walk, IdsGoBackByteForByte) {
    LocaleScope locale("C.UTF-8");  // code page 1252
    const ScriptReply listing = {
        {"!re", "=.id=*1A", "=name=bob"},
        {"!re", "=.id=", "=name=bob"},
        {"!re", "=.id=*\xC8\x81", "=name=bob"},
        {"!re", "=.id=*2", "=name=carol"},
        {"!done"},
    };
    ScriptedSession session({listing, kDone, kDone, kDone, kDone, kDone});
    EXPECT_TRUE(session.Call(kMethodRemoveUser, u"bob"));
    EXPECT_EQ(session.router.Commands(), (std::vector<ScriptWords>{{"/ip/hotspot/user/print"},
                                                                   {"/ip/hotspot/user/remove", "=.id=*1A"},
                                                                   {"/ip/hotspot/user/remove", "=.id="},
                                                                   {"/ip/hotspot/user/remove", "=.id=*\xC8\x81"},
                                                                   {"/ip/hotspot/cookie/print"},
                                                                   {"/ip/hotspot/active/print"}}));
}

// Cookies and active sessions belong to the user their =user= word names; their =name=,
// =domain= or =server= never counts.
TEST(Walk, CookiesAndSessionsAreFoundByTheirUserWord) {
    // Entry *1 has bob as its name and *2 has him as its domain while its user is alice, so *3 is
    // the one cookie to remove. The words stand in a different order in each entry, so position
    // must not matter.
    const ScriptReply cookies = {
        {"!re", "=.id=*1", "=name=bob", "=mac-address=02:00:00:00:00:01"},
        {"!re", "=domain=bob", "=.id=*2", "=user=alice"},
        {"!re", "=mac-address=02:00:00:00:00:03", "=user=bob", "=domain=hotel.lan", "=.id=*3"},
        {"!done"},
    };
    // The same trap for sessions: *A has bob as its server, *C as its name, and *B alone has him
    // as its user.
    const ScriptReply sessions = {
        {"!re", "=.id=*A", "=server=bob", "=user=carol", "=address=10.5.50.10"},
        {"!re", "=user=bob", "=address=10.5.50.11", "=.id=*B", "=server=hotspot1"},
        {"!re", "=.id=*C", "=name=bob", "=address=10.5.50.12"},
        {"!done"},
    };
    // The replies are an empty user listing, the cookies, the answer to one removal, the sessions,
    // and the answer to another. The call still succeeds although no user was listed, so finding
    // no entry is not a failure and does not stop the walk.
    ScriptedSession session({kDone, cookies, kDone, sessions, kDone});
    EXPECT_TRUE(session.Call(kMethodRemoveUser, u"bob"));
    EXPECT_EQ(session.router.Commands(), (std::vector<ScriptWords>{{"/ip/hotspot/user/print"},
                                                                   {"/ip/hotspot/cookie/print"},
                                                                   {"/ip/hotspot/cookie/remove", "=.id=*3"},
                                                                   {"/ip/hotspot/active/print"},
                                                                   {"/ip/hotspot/active/remove", "=.id=*B"}}));
}

// A name word at each edge of the length prefix's forms (1 to 4 bytes) is listed and found whole.
TEST(Walk, NameWordsAtThePrefixEdgesAreFound) {
    // The lengths come in pairs, the last of one form and the first of the next: 0x7F is sent with
    // a one-byte prefix and 0x80 with two, 0x1FFFFF with three and 0x200000 with four. For 0x7F
    // the name has 121 letters, and with the six of =name= the word has 127.
    const size_t lengths[] = {0x7F, 0x80, 0x3FFF, 0x4000, 0x1FFFFF, 0x200000};
    for (size_t length : lengths) {
        const std::string name(length - 6, 'n');  // "=name=" and the name make a word of `length`
        ScriptedSession session({{{"!re", "=.id=*1", "=name=" + name}, {"!done"}}, {{"!done"}}});
        session.harness.DiscardTrace();
        EXPECT_TRUE(session.Call(kMethodIsUser, std::u16string(name.begin(), name.end()))) << length;
        // The second reply is a bare !done, so no name can be found in it. Bytes of the long word
        // left unread would be taken for the start of this reply.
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

// Each case lists the replies after the login, the expected result and the number of requests
// answered. The count shows that a refusal does not end the walk: after a refused user removal the
// cookies and sessions are still listed, which makes four requests and a false result.
TEST(Walk, TrapsAreNotSuccess) {
    const ScriptReply bobListed = {{"!re", "=.id=*1", "=name=bob"}, {"!done"}};
    const ScriptReply bobsCookie = {{"!re", "=.id=*1", "=user=bob"}, {"!done"}};
    const ScriptReply bobsSession = {{"!re", "=.id=*1", "=server=hotspot1", "=user=bob"}, {"!done"}};
    // A refused request also ends in !done, so reaching that word does not prove success; the
    // !trap before it has to be remembered.
    const ScriptReply trapped = {{"!trap", "=message=not enough permissions (9)"}, {"!done"}};
    // Bob's entry arrives before the trap. Acting on it at once would send a removal or answer
    // IsUser with true, while the table expects neither.
    const ScriptReply trappedListing = {{"!re", "=.id=*1", "=name=bob"}, {"!trap", "=message=interrupted"}, {"!done"}};
    struct Case {
        const char* what;
        uint32_t method;
        std::vector<ScriptReply> replies;
        bool result;
        // Requests the router took and answered. In the case that is cut short, the three replies
        // cover the user listing, the removal and the cookie listing; the router then closes
        // without reading the session listing, so the count is 3.
        size_t commands;
    } cases[] = {
        {"user removal refused", kMethodRemoveUser, {bobListed, trapped, kDone, kDone}, false, 4},
        {"cookie removal refused", kMethodRemoveUser, {kDone, bobsCookie, trapped, kDone}, false, 4},
        {"session removal refused", kMethodRemoveUser, {kDone, kDone, bobsSession, trapped}, false, 4},
        {"user removal answered", kMethodRemoveUser, {bobListed, kDone, kDone, kDone}, true, 4},
        {"session removal answered", kMethodRemoveUser, {kDone, kDone, bobsSession, kDone}, true, 4},
        {"user listing refused: no removal, cookies and sessions still walked",
         kMethodRemoveUser,
         {trappedListing, bobsCookie, kDone, kDone},
         false,
         4},
        {"session listing refused after a removed user",
         kMethodRemoveUser,
         {bobListed, kDone, kDone, trapped},
         false,
         4},
        {"session listing cut short: the router closed", kMethodRemoveUser, {bobListed, kDone, kDone}, false, 3},
        {"user listing refused", kMethodIsUser, {trappedListing}, false, 1},
        {"add refused for want of rights", kMethodAddUser, {trapped}, false, 1},
    };
    for (const Case& c : cases) {
        ScriptedSession session(c.replies);
        // All three methods get the name and the password, though elsewhere in these tests IsUser
        // and RemoveUser are called with the name alone. The spare argument must not change their
        // answers.
        Args args;
        args.Text(u"bob").Text(u"pw");
        EXPECT_EQ(session.harness.Call(c.method, args).boolResult, c.result) << c.what;
        EXPECT_EQ(session.router.Commands().size(), c.commands) << c.what;
    }
}
