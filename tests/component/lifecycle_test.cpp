// The exports and the object's life as a host drives them, and what CallAsFunc answers
// before any method has work to do.
#include <chrono>
#include <cstring>

#include "addin_fixture.h"
#include "core/variant.h"

namespace mktest {
namespace {

using mkhost::IComponentBase;
using mkhost::Variant;

// getClassObject answers nonzero when it makes an object and 0 when the host's pointer is already
// set, which it then leaves alone. destroyObject is the other way round: 0 means success, and it
// also nulls the pointer.
TEST(Exports, ClassObjectsAndClassNames) {
    mkhost::AddInLibrary& library = TestLibrary();
    for (const char* name : {"CAddInNative", "SomethingElse", ""}) {
        IComponentBase* object = nullptr;
        EXPECT_NE(library.getClassObject(U16(name).c_str(), &object), 0) << '"' << name << '"';
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetNMethods(), 7) << "every name yields a CAddInNative";
        IComponentBase* const before = object;
        EXPECT_EQ(library.getClassObject(U16(name).c_str(), &object), 0) << "the host's pointer is already set";
        EXPECT_EQ(object, before);
        EXPECT_EQ(library.destroyObject(&object), 0);
        EXPECT_EQ(object, nullptr);
    }
    IComponentBase* none = nullptr;
    // With no object behind the pointer there is nothing to destroy, and the answer is -1 instead
    // of 0.
    EXPECT_EQ(library.destroyObject(&none), -1);

    const HChar* names = library.getClassNames();
    EXPECT_EQ(Utf8(names), "CAddInNative");
    // This compares the pointers, not the texts: a second call must hand out the very same
    // address.
    EXPECT_EQ(library.getClassNames(), names) << "the same text every time";

    // The answer is 1 whatever the code, negative and large ones included.
    for (int code : {-1, 0, 1, 2, 3, 99}) {
        EXPECT_EQ(library.setPlatformCapabilities(static_cast<mkhost::AppCapabilities>(code)), 1) << code;
    }
}

// Adds nothing to the fixture; it only gives these tests their own group name.
class Lifecycle : public AddInTest {};

// Init's answer tells only whether the connection was non-null, and the wait is the same either
// way. Taking the waits also empties the record, so the second check sees one wait of 100 and not
// two.
TEST_F(Lifecycle, InitWaitsAndAnswersWhetherItGotAConnection) {
    EXPECT_TRUE(InitDone()->Init(static_cast<mkhost::IAddInDefBase*>(&connection)));
    EXPECT_EQ(TakeWaits(), std::vector<unsigned>{100});
    EXPECT_EQ(connection.Calls(), 0u) << "the component calls nothing of the host connection";

    // A second object, so that the null connection is tried on one that was not initialised
    // before. The fixture holds only `object`, so this one is destroyed here.
    IComponentBase* second = nullptr;
    ASSERT_NE(library.getClassObject(U16("CAddInNative").c_str(), &second), 0);
    EXPECT_FALSE(second->Init(nullptr));
    EXPECT_EQ(TakeWaits(), std::vector<unsigned>{100}) << "a null connection goes through every step";
    EXPECT_EQ(library.destroyObject(&second), 0);
}

TEST_F(Lifecycle, InitDoneAndLocale) {
    EXPECT_FALSE(InitDone()->setMemManager(nullptr));
    EXPECT_EQ(InitDone()->GetInfo(), 2000);
    // Done does not end the object's life: the calls after it still go to the same object.
    InitDone()->Done();
    object->SetLocale(U16("C").c_str());
    object->SetLocale(U16("ru_RU").c_str());
    EXPECT_EQ(Extender()->GetNMethods(), 7) << "still answering after Done and SetLocale";
}

// Names are handed over in memory of the host's manager, and this test gives the object none. The
// refusal shows as False with the pointer still null, or as a null name. Methods 0 and 6 are the
// first and last of the seven.
TEST_F(Lifecycle, WithoutAMemoryManagerNothingIsHandedOver) {
    HChar* name = nullptr;
    EXPECT_FALSE(Extender()->RegisterExtensionAs(&name));
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(Extender()->GetMethodName(0, 0), nullptr);
    EXPECT_EQ(Extender()->GetMethodName(6, 1), nullptr);
}

// A statement call answers what CallAsFunc answers (the work itself is seen against the router
// simulator through the host programs) and leaves the parameters as they were.
TEST_F(Lifecycle, CallAsProcAnswersAsCallAsFunc) {
    Variant params[2];
    // The sentinels make a later write to the parameters visible in the check at the end.
    mkhost::FillSentinel(&params[0]);
    mkhost::FillSentinel(&params[1]);
    // 0 to 6 are the seven methods; 7 and -1 lie outside them on either side. Both forms are
    // called in turn, first with two sentinels and then with no array, so a method that waits
    // leaves its wait twice in a row. The calls without an array add none.
    for (long number : {0L, 1L, 2L, 3L, 4L, 5L, 6L, 7L, -1L}) {
        Variant result;
        EXPECT_EQ(Extender()->CallAsProc(number, params, 2), Extender()->CallAsFunc(number, &result, params, 2))
            << number;
        EXPECT_EQ(Extender()->CallAsProc(number, nullptr, 0), Extender()->CallAsFunc(number, &result, nullptr, 0))
            << number;
    }
    // Comparing the two forms alone would also pass if both wrongly said True, so one answer is
    // fixed here.
    EXPECT_FALSE(Extender()->CallAsProc(4, nullptr, 0));
    EXPECT_TRUE(mkhost::IsSentinel(params[0]) && mkhost::IsSentinel(params[1]));
    // RemoveUser and IsUser refuse the sentinels and keep their waits, both ways alike.
    EXPECT_EQ(TakeWaits(), (std::vector<unsigned>{100, 100, 1000, 1000}));
}

// Two answers are told apart: what CallAsFunc itself returns, and what it writes into the result.
// In the row {4, kTwo, true, false} the call returns True while the result becomes a Boolean
// False; without parameters the call returns False and the result is not written.
TEST_F(Lifecycle, CallAsFuncBeforeTheMethodsHaveWork) {
    ASSERT_TRUE(InitDone()->Init(static_cast<mkhost::IAddInDefBase*>(&connection)));
    TakeWaits();
    // kNone is a null array with count 0, kNullArray a null array with count 2, and kTwo two real
    // texts. The middle one shows that the pointer is checked and not only the count.
    enum Params { kNone, kNullArray, kTwo };
    const struct {
        long number;
        Params params;
        bool returned;
        bool resultUntouched;
    } cases[] = {
        // 1-3 and numbers above 6: True, the result as passed
        {1, kNone, true, true},
        {2, kTwo, true, true},
        {3, kTwo, true, true},
        {7, kTwo, true, true},
        {7, kNone, true, true},
        {1000, kTwo, true, true},
        {-1, kTwo, true, true},
        // 4-6 without parameters: False, the result as passed
        {4, kNone, false, true},
        {5, kNone, false, true},
        {6, kNone, false, true},
        {4, kNullArray, false, true},
        {6, kNullArray, false, true},
        // 4-6 with parameters but no router: True, a False result
        {4, kTwo, true, false},
        {5, kTwo, true, false},
        {6, kTwo, true, false},
    };
    std::u16string bob = U16("bob");
    for (const auto& c : cases) {
        // Made anew for each case. Both texts point into `bob`, which outlives the calls, and
        // their length counts UTF-16 units, not bytes: 3 here.
        Variant params[2] = {};
        for (Variant& p : params) {
            p.vt = mkhost::kPwstr;
            p.value.wstr.text = &bob[0];
            p.value.wstr.length = static_cast<uint32_t>(bob.size());
        }
        Variant result;
        // Filled with the sentinel so that an untouched result differs from one set to False.
        mkhost::FillSentinel(&result);
        Variant* array = c.params == kTwo ? params : nullptr;
        long count = c.params == kNullArray ? 2 : (c.params == kTwo ? 2 : 0);
        EXPECT_EQ(Extender()->CallAsFunc(c.number, &result, array, count), c.returned) << c.number;
        EXPECT_EQ(mkhost::IsSentinel(result), c.resultUntouched) << c.number;
        if (!c.resultUntouched) {
            EXPECT_EQ(result.vt, mkhost::kBool) << c.number;
            EXPECT_EQ(result.value.boolByte, 0) << c.number;
        }
    }
}

// Some hosts delete the object through a destructor slot instead of DestroyObject.
TEST(Destruction, ThroughTheDestructorOfEachBase) {
    // Each base has its own destructor slot, and a pointer to a later base may point inside the
    // object, so a delete through it has to find its way back to the whole. Three bases, with and
    // without Init, make six objects. None goes to destroyObject, as the delete has already ended
    // it.
    mkhost::AddInLibrary& library = TestLibrary();
    mkhost::HostConnection connection;
    for (int base = 0; base < 3; ++base) {
        for (bool initialised : {false, true}) {
            IComponentBase* object = nullptr;
            ASSERT_NE(library.getClassObject(U16("CAddInNative").c_str(), &object), 0);
            if (initialised) {
                EXPECT_TRUE(object->Init(static_cast<mkhost::IAddInDefBase*>(&connection)));
            }
            if (base == 0) {
                delete static_cast<mkhost::IInitDoneBase*>(object);
            } else if (base == 1) {
                delete static_cast<mkhost::ILanguageExtenderBase*>(object);
            } else {
                delete static_cast<mkhost::LocaleBase*>(object);
            }
        }
    }
    // The Init calls above left waits in the shared record; left there, they would show up in a
    // later test that expects exactly its own.
    TakeWaits();
}

// The shipped library really waits in Init.
TEST(ShippedLibrary, InitTakesAtLeast100Milliseconds) {
    // Loaded apart from the shared test library, whose hook records waits instead of sleeping.
    mkhost::AddInLibrary library;
    mkhost::Text error;
    ASSERT_TRUE(library.Load(MK_LIBRARY, &error)) << error.Data();
    ASSERT_TRUE(library.Complete());
    EXPECT_EQ(library.setTestHooks, nullptr) << "the shipped library has no test hooks";
    mkhost::HostConnection connection;
    IComponentBase* object = nullptr;
    ASSERT_NE(library.getClassObject(U16("CAddInNative").c_str(), &object), 0);
    // Only Init is timed, not the load or the creation. There is no upper bound, since a busy
    // machine may take longer.
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(object->Init(static_cast<mkhost::IAddInDefBase*>(&connection)));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
    EXPECT_EQ(library.destroyObject(&object), 0);
}

}  // namespace
}  // namespace mktest
