// CallAsFunc without a router: method numbers, the argument guard, parameters a host could
// send and the lines and waits of their refusal, and the no-connection paths with their waits.
#include <gtest/gtest.h>

#include "method_harness.h"

using namespace mk::operations;

namespace {

// An empty list with the right type for EXPECT_EQ. A match means no wait was recorded since the
// events were last taken.
const std::vector<HookEvent> kNoEvents;

// The fixed wait a method keeps when it refuses what it was given: a script that polls IsUser
// with a wrong value keeps its pace instead of spinning.
std::vector<HookEvent> RefusalWaits(uint32_t method) {
    // The flag beside each wait tells whether the lock was held during it. It is false here
    // because a refusal must not keep other threads from the connection while the script is slowed
    // down.
    if (method == kMethodIsUser) return {{"wait 1000", false}};
    if (method == kMethodRemoveUser) return {{"wait 100", false}};
    return {};
}

}  // namespace

// The result variant must come back exactly as the caller passed it. Writing even False into it
// would break this, which is why untouched is checked and not a value.
TEST(Dispatch, MethodsThatDoNothingLeaveTheResultAsPassed) {
    MethodHarness harness;
    Args two;
    two.Text(u"COM1").I4(9600);
    // The last two numbers are the largest signed 32-bit value and all bits set, so a method
    // number treated as signed or used as an index without a range check would show up here.
    for (uint32_t method : {1u, 2u, 3u, 7u, 8u, 100u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        // Without parameters the answer is still true, so the argument guard must look at the
        // method number first and stop only the methods that need a user name.
        for (bool withParams : {false, true}) {
            Outcome outcome = withParams ? harness.Call(method, two) : harness.CallNoParams(method);
            EXPECT_TRUE(outcome.answer) << method;
            EXPECT_TRUE(outcome.untouched) << method;
        }
    }
    // Taken once after all 16 calls (8 numbers, each with and without parameters), so a wait in
    // one of them is enough to fail.
    EXPECT_EQ(harness.TakeEvents(), kNoEvents);
}

// Parameters can be absent in three ways, and each must be caught before the array is read: no
// parameters at all, a real array with a count of 0, and a null array with a count of 1.
TEST(Dispatch, GuardRefusesUserMethodsWithoutParameters) {
    MethodHarness harness;
    Args one;
    one.Text(u"bob");
    const struct {
        uint32_t method;
        const char* name;
    } methods[] = {{kMethodAddUser, "AddUser"}, {kMethodRemoveUser, "RemoveUser"}, {kMethodIsUser, "IsUser"}};
    for (const auto& m : methods) {
        Outcome none = harness.CallNoParams(m.method);
        EXPECT_FALSE(none.answer) << m.name;
        EXPECT_TRUE(none.untouched) << m.name;
        Outcome countZero = harness.Call(m.method, one, 0);
        EXPECT_FALSE(countZero.answer) << m.name;
        EXPECT_TRUE(countZero.untouched) << m.name;
        // The result starts as VTYPE_EMPTY, so finding the same type after the call shows that the
        // guard returned before any Boolean was stored.
        tVariant result = Args::Blank(VTYPE_EMPTY);
        ConnectionSlot slot{harness.lock, harness.connection};
        EXPECT_FALSE(CallAsFunc(slot, m.method, &result, nullptr, 1)) << m.name;
        EXPECT_EQ(result.vt, VTYPE_EMPTY);
        const std::string line = std::string(m.name) + " refused: parameter 1 (the user name) is missing\n";
        // The trace is read once per method, so three equal lines prove that each of the three
        // calls wrote exactly one.
        EXPECT_EQ(harness.TakeTrace(), line + line + line);
    }
    // The host raises an exception in the script: the call did not run, and no wait follows.
    EXPECT_EQ(harness.TakeEvents(), kNoEvents);
    // The guard's early return must not leave the lock taken, or the next call from another thread
    // would hang.
    EXPECT_TRUE(LockFreeForOthers(harness.lock));
}

// Unlike the guard's refusal, a missing connection is an ordinary result: the call answers true
// and stores False. AddUser has no wait here because its wait belongs to an add that was really
// sent.
TEST(Dispatch, NoConnectionAnswersFalseWithTheWaitsOfEachMethod) {
    MethodHarness harness;
    struct Case {
        uint32_t method;
        std::vector<HookEvent> events;
    } cases[] = {
        {kMethodAddUser, {}},
        {kMethodRemoveUser, {{"wait 100", false}}},
        {kMethodIsUser, {{"wait 1000", false}}},
    };
    for (const Case& c : cases) {
        Args args;
        // All three methods get two texts although IsUser and RemoveUser use one. The empty trace
        // at the end shows that a surplus parameter is no reason for a refusal.
        args.Text(u"bob").Text(u"secret");
        Outcome outcome = harness.Call(c.method, args);
        EXPECT_TRUE(outcome.answer) << c.method;
        EXPECT_FALSE(outcome.untouched) << c.method;
        EXPECT_FALSE(outcome.boolResult) << c.method;
        EXPECT_EQ(harness.TakeEvents(), c.events) << c.method;
        EXPECT_TRUE(LockFreeForOthers(harness.lock)) << c.method;
    }
    EXPECT_EQ(harness.TakeTrace(), "");
}

// What a script can pass that is not what the method declares: False, one trace line naming the
// method, the parameter and what it got, the method's fixed wait (IsUser, RemoveUser) without the
// lock, and the current connection (none here) left as it is.
TEST(Dispatch, ParametersAHostCanSendButTheMethodCannotUse) {
    // The traced text is the whole expected trace of the call, with its newline, so an extra line
    // fails the case as much as a missing one.
    struct Case {
        const char* what;
        uint32_t method;
        Args args;
        std::string traced;
    };
    std::vector<Case> cases;
    // Returns a reference into the vector, so that the parameters can be chained onto the new
    // case. The next push_back may move the elements, so the reference must not be kept beyond its
    // own statement.
    auto add = [&cases](const char* what, uint32_t method, const char* traced) -> Args& {
        cases.push_back(Case{what, method, Args(), std::string(traced) + "\n"});
        return cases.back().args;
    };
    add("AddUser, one parameter", kMethodAddUser, "AddUser refused: parameter 2 (the password) is missing")
        .Text(u"bob");
    add("AddUser, number as name", kMethodAddUser,
        "AddUser refused: parameter 1 (the user name) is a number, not a string")
        .I4(5)
        .Text(u"pw");
    add("AddUser, Undefined password", kMethodAddUser,
        "AddUser refused: parameter 2 (the password) is Undefined, not a string")
        .Text(u"bob")
        .Empty();
    // The pointer is null while the length says 3. Code that trusted the length would read through
    // the null pointer, so this must be refused before the text is touched.
    add("AddUser, null string with a length", kMethodAddUser,
        "AddUser refused: parameter 1 (the user name) is a string with no text behind its length")
        .NullText(3)
        .Text(u"pw");
    add("IsUser, number", kMethodIsUser, "IsUser refused: parameter 1 (the user name) is a number, not a string")
        .R8(1.5);
    add("IsUser, Undefined", kMethodIsUser, "IsUser refused: parameter 1 (the user name) is Undefined, not a string")
        .Empty();
    add("RemoveUser, null string with a length", kMethodRemoveUser,
        "RemoveUser refused: parameter 1 (the user name) is a string with no text behind its length")
        .NullText(1);
    add("Init, three parameters", kMethodInit, "Init refused: parameter 4 (the password) is missing")
        .Text(u"127.0.0.1")
        .I4(8728)
        .Text(u"admin");
    add("Init, port as text", kMethodInit, "Init refused: parameter 2 (the port) is a string, not a number")
        .Text(u"127.0.0.1")
        .Text(u"8728")
        .Text(u"admin")
        .Text(u"");
    // A plain cast would turn 8728.5 into 8728 and connect to a port the script did not name, so
    // the fraction has to be noticed before the conversion.
    add("Init, fractional port", kMethodInit,
        "Init refused: parameter 2 (the port) is a fractional number, not a whole number")
        .Text(u"127.0.0.1")
        .R8(8728.5)
        .Text(u"admin")
        .Text(u"");
    // Converting a double this large to an integer is undefined in C++, so the range must be
    // checked before the cast and not on its result.
    add("Init, port beyond 64 bits", kMethodInit,
        "Init refused: parameter 2 (the port) is a number out of range, not a whole number")
        .Text(u"127.0.0.1")
        .R8(1e300)
        .Text(u"admin")
        .Text(u"");
    add("Init, Undefined password", kMethodInit, "Init refused: parameter 4 (the password) is Undefined, not a string")
        .Text(u"127.0.0.1")
        .I4(8728)
        .Text(u"admin")
        .Empty();
    add("Init, null address with a length", kMethodInit,
        "Init refused: parameter 1 (the address) is a string with no text behind its length")
        .NullText(9)
        .I4(8728)
        .Text(u"admin")
        .Text(u"");
    // Init without parameters is not stopped by the guard as the user methods are: it answers
    // true, stores False and names its first parameter.
    add("Init, none", kMethodInit, "Init refused: parameter 1 (the address) is missing");
    // Parameters 1 and 2 both have the wrong type. Checking runs from left to right and stops at
    // the first fault, so one call gives one line.
    add("Init, two wrong: only the first is said", kMethodInit,
        "Init refused: parameter 1 (the address) is a number, not a string")
        .I4(1)
        .Text(u"8728")
        .Text(u"admin")
        .Text(u"");
    MethodHarness harness;
    // One harness serves all cases. Trace and events are taken after every call, so each
    // comparison sees that call alone.
    for (Case& c : cases) {
        Outcome outcome = harness.Call(c.method, c.args);
        EXPECT_TRUE(outcome.answer) << c.what;
        EXPECT_FALSE(outcome.untouched) << c.what;
        EXPECT_FALSE(outcome.boolResult) << c.what;
        EXPECT_EQ(harness.TakeTrace(), c.traced) << c.what;
        EXPECT_EQ(harness.TakeEvents(), RefusalWaits(c.method)) << c.what;
    }
    EXPECT_TRUE(LockFreeForOthers(harness.lock));
}

// Every parameter of every method, given each type a host can pass in its place: the line
// says which method, which parameter and what it got.
TEST(Dispatch, EveryParameterRefusesEveryTypeItCannotUse) {
    // Only the type matters for these values, as the refusal must come from the type before the
    // content is used.
    auto typed = [](TYPEVAR vt) { return Args::Blank(vt); };
    tVariant five = Args::Blank(VTYPE_I4);
    five.value.lVal = 5;
    tVariant text = Args::Blank(VTYPE_PWSTR);
    // The digits spell a valid port, yet as the port parameter they must be refused as a string
    // and not parsed. The array is static because the variant holds only a pointer to it, and the
    // length of 4 leaves out the closing zero.
    static const WCHAR_T kUnits[] = {'8', '7', '2', '8', 0};
    text.value.wstr.pwstrVal = const_cast<WCHAR_T*>(kUnits);
    text.value.wstr.wstrLen = 4;
    // The 17 kinds hold four numbers and one usable string. A string parameter is thus tried with
    // 16 of them and the port with 13, which over seven string parameters and one port makes 125
    // calls.
    const struct {
        tVariant value;
        const char* got;
    } kinds[] = {
        {typed(VTYPE_EMPTY), "Undefined"},
        {typed(VTYPE_NULL), "Null"},
        {five, "a number"},
        {typed(VTYPE_R8), "a number"},
        {typed(VTYPE_I8), "a number"},
        {typed(VTYPE_UI1), "a number"},
        {typed(VTYPE_DATE), "a date"},
        {typed(VTYPE_TM), "a date"},
        {typed(VTYPE_BOOL), "a Boolean"},
        {text, "a string"},
        {typed(VTYPE_PSTR), "an 8-bit string"},
        {typed(VTYPE_BLOB), "binary data"},
        {typed(VTYPE_INTERFACE), "an object"},
        {typed(VTYPE_ERROR), "a value of another type"},
        {typed(VTYPE_CLSID), "a value of another type"},
        {typed(static_cast<TYPEVAR>(VTYPE_PWSTR | VTYPE_BYREF)), "a reference or an array"},
        {typed(static_cast<TYPEVAR>(VTYPE_I4 | VTYPE_ARRAY)), "a reference or an array"},
    };
    const struct {
        uint32_t method;
        const char* name;
        std::vector<const char*> parameters;  // "the port" wants a number, the others a string
    } methods[] = {
        {kMethodInit, "Init", {"the address", "the port", "the user name", "the password"}},
        {kMethodAddUser, "AddUser", {"the user name", "the password"}},
        {kMethodIsUser, "IsUser", {"the user name"}},
        {kMethodRemoveUser, "RemoveUser", {"the user name"}},
    };
    MethodHarness harness;
    for (const auto& m : methods) {
        for (size_t wrong = 0; wrong < m.parameters.size(); ++wrong) {
            const bool port = std::string(m.parameters[wrong]) == "the port";
            const char* wanted = port ? "a number" : "a string";
            for (const auto& kind : kinds) {
                // The comparison is on the whole phrase, so "an 8-bit string" is not skipped where
                // "a string" is wanted and must be refused.
                if (std::string(kind.got) == wanted) continue;  // what it wants is no refusal
                Args args;
                for (size_t i = 0; i < m.parameters.size(); ++i) {
                    if (i == wrong) {
                        args.Raw(kind.value);
                    } else if (m.method == kMethodInit && i == 1) {
                        // The other parameters get values of the right type, so the refusal can
                        // only come from the one under test.
                        args.I4(8728);
                    } else {
                        args.Text(u"admin");
                    }
                }
                // Messages count parameters from 1 and the loop from 0. AddUser with wrong = 1 and
                // a Null gives "AddUser refused: parameter 2 (the password) is Null, not a
                // string".
                const std::string line = std::string(m.name) + " refused: parameter " + std::to_string(wrong + 1) +
                                         " (" + m.parameters[wrong] + ") is " + kind.got + ", not " + wanted + "\n";
                Outcome outcome = harness.Call(m.method, args);
                EXPECT_TRUE(outcome.answer) << line;
                EXPECT_FALSE(outcome.untouched || outcome.boolResult) << line;
                EXPECT_EQ(harness.TakeTrace(), line);
                EXPECT_EQ(harness.TakeEvents(), RefusalWaits(m.method)) << line;
            }
        }
    }
}

// A caller may pass no place for the result. Both calls would otherwise store False, IsUser for
// want of a connection and Init because its port is missing, so each reaches a write that has to
// be skipped.
TEST(Dispatch, NullResultIsNotWritten) {
    MethodHarness harness;
    ConnectionSlot slot{harness.lock, harness.connection};
    Args args;
    args.Text(u"bob");
    EXPECT_TRUE(CallAsFunc(slot, kMethodIsUser, nullptr, args.Data(), 1));
    EXPECT_TRUE(CallAsFunc(slot, kMethodInit, nullptr, args.Data(), 1));
}
