// The extension description as a host reads it: names, numbers, counts, defaults, properties.
#include <cstring>

#include "addin_fixture.h"
#include "core/variant.h"

namespace mktest {
namespace {

using mkhost::Variant;

// Checks what the component tells a host about itself: method numbers by name, names by number,
// parameter counts, defaults, the lack of properties and the name it registers under. The fixture
// gives the object a memory manager because names come back in blocks taken from it, and the
// manager's counts show how often memory was asked for. Tables mix the valid method numbers 0 to 6
// with numbers outside that range. The registration test stands apart from the fixture, since it
// has to choose whether a manager is set at all.
class Description : public AddInTest {
protected:
    void SetUp() override {
        AddInTest::SetUp();
        ASSERT_TRUE(InitDone()->setMemManager(static_cast<mkhost::IMemoryManager*>(&memory)));
    }
};

// Both languages share one numbering, so `Init` and `Инициализация` give 0. The -1 rows show that
// the match is exact: case is not folded, blanks are not trimmed, and neither the prefix `Ini` nor
// the longer `InitX` is accepted.
TEST_F(Description, FindMethodIsExactEnglishThenRussian) {
    const struct {
        const char* name;
        long number;
    } cases[] = {
        {"Init", 0},
        {"Close", 1},
        {"SetCOMPort", 2},
        {"SendMessage", 3},
        {"AddUser", 4},
        {"RemoveUser", 5},
        {"IsUser", 6},
        {"Инициализация", 0},
        {"Закрыть", 1},
        {"УстановитьКомПорт", 2},
        {"ОтправитьСообщение", 3},
        {"ДобавитьПользователя", 4},
        {"УдалитьПользователя", 5},
        {"ПользовательСуществует", 6},
        // letter case, blanks, empty, prefixes and longer names
        {"isuser", -1},
        {"ISUSER", -1},
        {"init", -1},
        {"setcomport", -1},
        {"пользовательсуществует", -1},
        {"ИНИЦИАЛИЗАЦИЯ", -1},
        {"Init ", -1},
        {" Init", -1},
        {"In it", -1},
        {"Инициализация ", -1},
        {"", -1},
        {" ", -1},
        {"Ini", -1},
        {"InitX", -1},
        {"IsUsers", -1},
        {"Close\t", -1},
        {"MK", -1},
        {"CAddInNative", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Extender()->FindMethod(U16(c.name).c_str()), c.number) << '"' << c.name << '"';
    }
}

// Alias 0 asks for the English name and 1 for the Russian one; aliases 2 and -1 yield null, as
// does a method number out of range.
TEST_F(Description, GetMethodNameHandsOverABlockOfLengthPlusOneUnits) {
    const struct {
        long number;
        long alias;
        const char* name;  // null: no name
    } cases[] = {
        {0, 0, "Init"},        {0, 1, "Инициализация"},
        {1, 0, "Close"},       {1, 1, "Закрыть"},
        {2, 0, "SetCOMPort"},  {2, 1, "УстановитьКомПорт"},
        {3, 0, "SendMessage"}, {3, 1, "ОтправитьСообщение"},
        {4, 0, "AddUser"},     {4, 1, "ДобавитьПользователя"},
        {5, 0, "RemoveUser"},  {5, 1, "УдалитьПользователя"},
        {6, 0, "IsUser"},      {6, 1, "ПользовательСуществует"},
        {0, 2, nullptr},       {0, -1, nullptr},
        {7, 0, nullptr},       {7, 1, nullptr},
        {-1, 0, nullptr},      {100, 1, nullptr},
    };
    for (const auto& c : cases) {
        // The manager's count grows over the whole test, so only the difference across this call
        // tells whether it asked for memory.
        unsigned long requestsBefore = memory.Snapshot().requests;
        long bytes = 0;
        std::string name = TakeHostText(Extender()->GetMethodName(c.number, c.alias), &bytes);
        if (!c.name) {
            EXPECT_EQ(name, "(null)") << c.number << "/" << c.alias;
            EXPECT_EQ(memory.Snapshot().requests, requestsBefore) << "nothing is asked for a name that is not there";
            continue;
        }
        EXPECT_EQ(name, c.name) << c.number << "/" << c.alias;
        // The size is counted in UTF-16 units, not UTF-8 bytes: `Закрыть` has 7 units, so with the
        // terminator its block is 8 units, or 16 bytes.
        EXPECT_EQ(static_cast<size_t>(bytes), (U16(c.name).size() + 1) * sizeof(HChar)) << c.name;
    }
}

// A count of 0 does not by itself mean an unknown method: number 1 takes no parameters but returns
// a value, while 7 has neither.
TEST_F(Description, ParameterCountsAndReturnValues) {
    const struct {
        long number;
        long params;
        bool returns;
    } cases[] = {
        {0, 4, true}, {1, 0, true}, {2, 2, true},  {3, 2, true},   {4, 2, true},
        {5, 1, true}, {6, 1, true}, {7, 0, false}, {-1, 0, false}, {1000, 0, false},
    };
    EXPECT_EQ(Extender()->GetNMethods(), 7);
    for (const auto& c : cases) {
        EXPECT_EQ(Extender()->GetNParams(c.number), c.params) << c.number;
        EXPECT_EQ(Extender()->HasRetVal(c.number), c.returns) << c.number;
    }
}

TEST_F(Description, NoParameterHasADefaultAndOnlyTheTypeIsWritten) {
    // Real parameters such as 0/3 and impossible ones such as 2/9 must get the same answer.
    const long cases[][2] = {{0, 0}, {0, 3}, {4, 1}, {6, 0}, {7, 0}, {-1, -1}, {2, 9}};
    for (const auto& c : cases) {
        Variant value;
        mkhost::FillSentinel(&value);
        // The expected copy differs from the sentinel in `vt` alone, so the comparison of the
        // whole variant catches a write to the value as well.
        Variant expected = value;
        expected.vt = mkhost::kEmpty;
        EXPECT_FALSE(Extender()->GetParamDefValue(c[0], c[1], &value)) << c[0] << "/" << c[1];
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof(Variant)), 0) << c[0] << "/" << c[1];
    }
}

TEST_F(Description, NoProperties) {
    EXPECT_EQ(Extender()->GetNProps(), 0);
    for (const char* name : {"Init", "", "MK", "Свойство"}) {
        EXPECT_EQ(Extender()->FindProp(U16(name).c_str()), -1) << name;
    }
    for (long number : {0L, 1L, -1L, 7L}) {
        EXPECT_EQ(Extender()->GetPropName(number, 0), nullptr);
        EXPECT_EQ(Extender()->GetPropName(number, 1), nullptr);
        EXPECT_FALSE(Extender()->IsPropReadable(number));
        EXPECT_FALSE(Extender()->IsPropWritable(number));
        Variant value;
        mkhost::FillSentinel(&value);
        // Reading and writing both answer true although no such property exists, so a host cannot
        // take true as a sign that a value was moved.
        EXPECT_TRUE(Extender()->GetPropVal(number, &value));
        EXPECT_TRUE(mkhost::IsSentinel(value)) << "GetPropVal leaves the value alone";
        EXPECT_TRUE(Extender()->SetPropVal(number, &value));
        EXPECT_TRUE(mkhost::IsSentinel(value)) << "SetPropVal ignores the value";
    }
    // The manager is new for each test, so zero here covers all the calls above, GetPropName
    // included.
    EXPECT_EQ(memory.Snapshot().requests, 0u);
}

// RegisterExtensionAs without, with and with a refusing memory manager.
TEST(RegisterExtension, DependsOnTheMemoryManagerOnly) {
    // With a refusing manager the answer is still true but the name stays null, so the answer
    // alone does not tell a host that it got a name.
    enum Manager { kNone, kGranting, kRefusing };
    const struct {
        Manager manager;
        bool answer;
        const char* name;
        unsigned long requests;
    } cases[] = {
        {kNone, false, "(null)", 0},
        {kGranting, true, "MK", 1},
        {kRefusing, true, "(null)", 1},
    };
    mkhost::AddInLibrary& library = TestLibrary();
    for (const auto& c : cases) {
        // A new manager in each round starts its request count at zero, which lets the table hold
        // absolute numbers.
        mkhost::CountingMemoryManager memory;
        memory.SetRefusing(c.manager == kRefusing);
        mkhost::IComponentBase* object = nullptr;
        ASSERT_NE(library.getClassObject(U16("CAddInNative").c_str(), &object), 0);
        if (c.manager != kNone) {
            EXPECT_TRUE(object->setMemManager(static_cast<mkhost::IMemoryManager*>(&memory)));
        }
        HChar* name = nullptr;
        EXPECT_EQ(object->RegisterExtensionAs(&name), c.answer) << c.manager;
        EXPECT_EQ(Utf8(name), c.name) << c.manager;
        mkhost::CountingMemoryManager::Counts counts = memory.Snapshot();
        EXPECT_EQ(counts.requests, c.requests) << c.manager;
        if (name) {
            EXPECT_EQ(memory.BlockSize(name), 6) << "three units: M, K and the terminator";
            memory.Release(name);
        }
        // The object goes while the manager is still in scope, because it was given a pointer to
        // it.
        EXPECT_EQ(library.destroyObject(&object), 0);
    }
}

}  // namespace
}  // namespace mktest
