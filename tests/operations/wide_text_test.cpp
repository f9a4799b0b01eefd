// WideText and TruncateToNarrow: the operations, their edges, and the ANSI code page both ways.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "locale_scope.h"
#include "operations/wide_text.h"

using mk::operations::TruncateToNarrow;
using mk::operations::WideText;

namespace {

// Copies by the text's own Length instead of stopping at a zero unit, so a wrong Length shows up
// in the comparisons.
std::u16string Units(const WideText& text) { return std::u16string(text.Units(), text.Length()); }

// UnitCount is compared with the units before the first zero plus one for the terminator. This
// does not fit a released text, whose count is 0, or a text with a zero unit inside.
void ExpectInvariants(const WideText& text) {
    EXPECT_EQ(text.UnitCount(), static_cast<int32_t>(std::u16string(text.Units()).size() + 1));
}

}  // namespace

TEST(WideText, EveryConstructionCountsTheTerminator) {
    LocaleScope locale("C");
    WideText empty;
    WideText fromWide(u"bob");
    WideText fromNarrow("alice");
    // The casts choose between the wide and the narrow constructor, as a bare nullptr would fit
    // both. Either null must give the same as an empty text.
    WideText fromNullWide(static_cast<const WCHAR_T*>(nullptr));
    WideText fromNullNarrow(static_cast<const char*>(nullptr));
    // The conversion comes before the copy and the join, so a conversion that disturbed its source
    // would show in both of them.
    fromWide.ToAnsiString();
    WideText copy(fromWide);
    WideText joined = WideText::Concat(fromWide, fromNarrow);
    WideText right = fromNarrow.Right(3);
    for (const WideText* text : {&empty, &fromNullWide, &fromNullNarrow, &copy, &joined, &right}) {
        ExpectInvariants(*text);
    }
    // Checked after Concat and Right have used it, to show that neither changes its operand.
    ExpectInvariants(fromNarrow);
    EXPECT_EQ(Units(fromNarrow), u"alice");
    EXPECT_EQ(Units(copy), u"bob");
    EXPECT_EQ(Units(joined), u"bobalice");
    EXPECT_EQ(joined.UnitCount(), 9);
    EXPECT_EQ(Units(right), u"ice");
    EXPECT_EQ(empty.UnitCount(), 1);
}

// Each source is released before its copy is read, so a copy that merely shared the units would
// fail, after construction as well as after assignment.
TEST(WideText, CopyOwnsItsUnits) {
    WideText original(u"bob");
    WideText copy(original);
    EXPECT_NE(copy.Units(), original.Units());
    original.Release();
    EXPECT_EQ(Units(copy), u"bob");
    WideText assigned;
    assigned = copy;
    copy.Release();
    EXPECT_EQ(Units(assigned), u"bob");
}

TEST(WideText, Right) {
    struct Case {
        const char16_t* text;
        // The count is unsigned, so 4 - 5 wraps to 4294967295. Like any count beyond the length,
        // it must give the whole text.
        uint32_t count;
        const char16_t* expected;
    } cases[] = {
        {u"=name=bob", 0, u""},
        {u"=name=bob", 3, u"bob"},
        {u"=name=bob", 1, u"b"},
        {u"=name=bob", 9, u"=name=bob"},
        {u"=name=bob", 10, u"=name=bob"},
        {u"", 1, u""},
        {u"", 0, u""},
        {u"=.id", static_cast<uint32_t>(4 - 5), u"=.id"},  // a value computation that went below zero
    };
    for (const Case& c : cases) {
        WideText right = WideText(c.text).Right(c.count);
        EXPECT_EQ(Units(right), c.expected) << "count " << c.count;
        ExpectInvariants(right);
    }
}

TEST(WideText, Concat) {
    struct Case {
        const char16_t* first;
        const char16_t* second;
        const char16_t* expected;
    } cases[] = {
        {u"=.id=", u"*1A", u"=.id=*1A"},
        {u"", u"*1", u"*1"},
        {u"=.id=", u"", u"=.id="},
        {u"", u"", u""},
    };
    for (const Case& c : cases) {
        WideText joined = WideText::Concat(WideText(c.first), WideText(c.second));
        EXPECT_EQ(Units(joined), c.expected);
        // The two terminators become one: "=.id=" and "*1A" give 5 + 3 + 1 = 9, and two empty
        // texts give 1.
        EXPECT_EQ(joined.UnitCount(),
                  static_cast<int32_t>(std::u16string(c.first).size() + std::u16string(c.second).size() + 1));
    }
}

TEST(WideText, EqualsComparesEveryUnitAndTheLength) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool equal;
    } cases[] = {
        {u"", u"", true},
        {u"bob", u"bob", true},
        {u"bob", u"bob ", false},
        {u"bob", u" bob", false},
        {u"bob", u"Bob", false},
        {u"bob", u"bo", false},
        {u"\u0418\u0432\u0430\u043D", u"\u0418\u0432\u0430\u043D", true},
        {u"\u0418\u0432\u0430\u043D", u"\u0438\u0432\u0430\u043D", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WideText(c.a).Equals(WideText(c.b)), c.equal);
        // Asked both ways round, because a comparison that ran over the left text's length alone
        // would find bo equal to bob but not the reverse.
        EXPECT_EQ(WideText(c.b).Equals(WideText(c.a)), c.equal);
    }
}

TEST(WideText, AnsiFormsAreFreshAndLeaveTheUnitsAlone) {
    LocaleScope locale("en_US.UTF-8");
    WideText text(u"caf\u00E9");
    std::string first = text.ToAnsiString();
    std::string second = text.ToAnsiString();
    EXPECT_EQ(first, "caf\xE9");
    EXPECT_EQ(first, second);
    std::unique_ptr<char[]> buffer = text.ToAnsiBuffer();
    std::unique_ptr<char[]> another = text.ToAnsiBuffer();
    EXPECT_STREQ(buffer.get(), "caf\xE9");
    // Both buffers are still held here, so different addresses prove that each call made its own.
    EXPECT_NE(buffer.get(), another.get());
    EXPECT_EQ(Units(text), u"caf\u00E9");
}

// A released text counts 0 units where an empty one counts 1, yet the two must compare equal, and
// every reading call must still give an empty result. The last line releases it a second time,
// which has to be harmless.
TEST(WideText, ReleaseEmptiesTheText) {
    WideText text(u"bob");
    text.Release();
    EXPECT_EQ(text.UnitCount(), 0);
    EXPECT_EQ(text.ToAnsiString(), "");
    EXPECT_EQ(Units(text), u"");
    EXPECT_TRUE(text.Equals(WideText()));
    EXPECT_EQ(Units(text.Right(5)), u"");
    text.Release();
}

TEST(WideText, AnsiCodePageBothWays) {
    struct Case {
        const char* locale;
        const char* ansi;
        const char16_t* wide;
    } cases[] = {
        {"ru_RU.UTF-8", "\xC8\xE2\xE0\xED \xCF\xE5\xF2\xF0\xEE\xE2",
         u"\u0418\u0432\u0430\u043D \u041F\u0435\u0442\u0440\u043E\u0432"},
        {"ru_RU.UTF-8", "\xA8\xB8", u"\u0401\u0451"},
        {"en_US.UTF-8", "caf\xE9 \x80", u"caf\u00E9 \u20AC"},
        {"C", "plain", u"plain"},
    };
    for (const Case& c : cases) {
        // The scope must come before the texts are built, since its locale decides what a byte
        // means: A8 is U+0401 under the Russian one, and 80 is U+20AC under the English one.
        LocaleScope locale(c.locale);
        WideText fromNarrow(c.ansi);
        EXPECT_EQ(Units(fromNarrow), c.wide) << c.locale;
        EXPECT_EQ(fromNarrow.ToAnsiString(), c.ansi) << c.locale;
        EXPECT_STREQ(WideText(c.wide).ToAnsiBuffer().get(), c.ansi) << c.locale;
    }
}

// No code page takes part here: U+0418 becomes the byte 18, whereas ToAnsiString under the Russian
// locale gives C8.
TEST(TruncateToNarrow, KeepsTheLowEightBitsOfEachUnit) {
    struct Case {
        const char16_t* wide;
        // Held as a string with its own length because a unit such as U+0100 turns into a zero
        // byte, which must stay in the result and not cut it short.
        std::string narrow;
    } cases[] = {
        {u"\u0141", "\x41"},
        {u"\u00E9", "\xE9"},
        {u"", ""},
        {u"192.168.88.1", "192.168.88.1"},
        {u"\u0418\u0432", "\x18\x32"},
        {u"\U0001F600", std::string("\x3D\x00", 2)},  // D83D DE00: each half a byte of its own
        {u"a\u0100b", std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TruncateToNarrow(c.wide), c.narrow);
    }
    EXPECT_EQ(TruncateToNarrow(nullptr), "");
}
