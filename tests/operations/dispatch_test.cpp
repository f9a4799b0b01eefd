// CallAsFunc without a router: method numbers, the argument guard, parameters a host could
// send, and the no-connection paths with their waits.
#include <gtest/gtest.h>

#include "method_harness.h"

using namespace mk::operations;

namespace {

const std::vector<HookEvent> kNoEvents;

}  // namespace

// The call is answered, yet the result variant stays as it was passed, with or without parameters.
// The last two numbers are the edges of the signed and unsigned 32-bit ranges.
TEST(Dispatch, MethodsThatDoNothingLeaveTheResultAsPassed) {
    MethodHarness harness;
    Args two;
    two.Text(u"COM1").I4(9600);
    for (uint32_t method : {1u, 2u, 3u, 7u, 8u, 100u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        for (bool withParams : {false, true}) {
            Outcome outcome = withParams ? harness.Call(method, two) : harness.CallNoParams(method);
            EXPECT_TRUE(outcome.answer) << method;
            EXPECT_TRUE(outcome.untouched) << method;
        }
    }
    EXPECT_EQ(harness.TakeEvents(), kNoEvents);
}

// Three ways of passing no parameters are tried: the harness call without any, an array with a
// count of 0, and a null array with a count of 1. In all three the call itself is refused and no
// result is written.
TEST(Dispatch, GuardRefusesUserMethodsWithoutParameters) {
    MethodHarness harness;
    Args one;
    one.Text(u"bob");
    for (uint32_t method : {kMethodAddUser, kMethodRemoveUser, kMethodIsUser}) {
        Outcome none = harness.CallNoParams(method);
        EXPECT_FALSE(none.answer) << method;
        EXPECT_TRUE(none.untouched) << method;
        Outcome countZero = harness.Call(method, one, 0);
        EXPECT_FALSE(countZero.answer) << method;
        EXPECT_TRUE(countZero.untouched) << method;
        tVariant result = Args::Blank(VTYPE_EMPTY);
        // The null array is passed to CallAsFunc directly, on the harness's own lock and
        // connection, so the lock check at the end covers this form too.
        ConnectionSlot slot{harness.lock, harness.connection};
        EXPECT_FALSE(CallAsFunc(slot, method, &result, nullptr, 1)) << method;
        EXPECT_EQ(result.vt, VTYPE_EMPTY);
    }
    EXPECT_EQ(harness.TakeEvents(), kNoEvents);
    EXPECT_TRUE(LockFreeForOthers(harness.lock));
}

TEST(Dispatch, NoConnectionAnswersFalseWithTheWaitsOfEachMethod) {
    MethodHarness harness;
    struct Case {
        uint32_t method;
        // The Boolean in an event tells whether the lock was held during the wait; without a
        // connection each wait runs with it free.
        std::vector<HookEvent> events;
    } cases[] = {
        {kMethodAddUser, {}},
        {kMethodRemoveUser, {{"wait 100", false}}},
        {kMethodIsUser, {{"wait 1000", false}}},
    };
    for (const Case& c : cases) {
        Args args;
        // All three methods get two parameters. RemoveUser and IsUser still reach their waits, so
        // a surplus parameter does not count as unusable.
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

// What a script can pass that is not what the method declares: False, no wait, no lock, and
// the current connection (none here) left as it is.
TEST(Dispatch, ParametersAHostCanSendButTheMethodCannotUse) {
    struct Case {
        const char* what;
        uint32_t method;
        Args args;
    };
    std::vector<Case> cases;
    // The reference points into the vector and is good only until the next push_back, which may
    // move the elements; each use below finishes its chain within one statement.
    auto add = [&cases](const char* what, uint32_t method) -> Args& {
        cases.push_back(Case{what, method, Args()});
        return cases.back().args;
    };
    add("AddUser, one parameter", kMethodAddUser).Text(u"bob");
    add("AddUser, number as name", kMethodAddUser).I4(5).Text(u"pw");
    add("AddUser, Undefined password", kMethodAddUser).Text(u"bob").Empty();
    add("AddUser, null string with a length", kMethodAddUser).NullText(3).Text(u"pw");
    add("IsUser, number", kMethodIsUser).R8(1.5);
    add("IsUser, Undefined", kMethodIsUser).Empty();
    add("RemoveUser, null string with a length", kMethodRemoveUser).NullText(1);
    add("Init, three parameters", kMethodInit).Text(u"127.0.0.1").I4(8728).Text(u"admin");
    add("Init, port as text", kMethodInit).Text(u"127.0.0.1").Text(u"8728").Text(u"admin").Text(u"");
    add("Init, fractional port", kMethodInit).Text(u"127.0.0.1").R8(8728.5).Text(u"admin").Text(u"");
    add("Init, Undefined password", kMethodInit).Text(u"127.0.0.1").I4(8728).Text(u"admin").Empty();
    add("Init, null address with a length", kMethodInit).NullText(9).I4(8728).Text(u"admin").Text(u"");
    MethodHarness harness;
    for (Case& c : cases) {
        Outcome outcome = harness.Call(c.method, c.args);
        EXPECT_TRUE(outcome.answer) << c.what;
        // Unlike the guard, which leaves the result alone, these calls write False into it.
        EXPECT_FALSE(outcome.untouched) << c.what;
        EXPECT_FALSE(outcome.boolResult) << c.what;
        EXPECT_EQ(harness.TakeEvents(), kNoEvents) << c.what;
    }
    Args none;
    // Init without parameters is not stopped by the guard that refuses the user methods: the call
    // is answered, with False.
    Outcome initWithout = harness.CallNoParams(kMethodInit);
    EXPECT_TRUE(initWithout.answer);
    EXPECT_FALSE(initWithout.boolResult);
    EXPECT_TRUE(LockFreeForOthers(harness.lock));
    EXPECT_EQ(harness.TakeTrace(), "");
}

// Neither call has a result to fill in, and both must still be answered: IsUser with a usable name
// but no connection, Init with one parameter, too few for it.
TEST(Dispatch, NullResultIsNotWritten) {
    MethodHarness harness;
    ConnectionSlot slot{harness.lock, harness.connection};
    Args args;
    args.Text(u"bob");
    EXPECT_TRUE(CallAsFunc(slot, kMethodIsUser, nullptr, args.Data(), 1));
    EXPECT_TRUE(CallAsFunc(slot, kMethodInit, nullptr, args.Data(), 1));
}
