// WideText and TruncateToNarrow: the operations, their edges, and the ANSI code page both ways.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "locale_scope.h"
#include "operations/wide_text.h"

using mk::operations::TruncateToNarrow;
using mk::operations::WideText;

namespace {

// Takes the length from Length() rather than from the terminator, so comparing the result catches
// a wrong stored length as well as wrong units.
std::u16string Units(const WideText& text) { return std::u16string(text.Units(), text.Length()); }

// Length() must equal the number of units before the first zero. Counting them reads through
// Units(), so that pointer has to be non-null and terminated even for an empty, null-built or
// moved-from text.
void ExpectInvariants(const WideText& text) {
    EXPECT_EQ(text.Length(), std::u16string(text.Units()).size());
}

}  // namespace

TEST(WideText, EveryConstructionKnowsItsLength) {
    LocaleScope locale("C");
    WideText empty;
    WideText fromWide(u"bob");
    WideText fromNarrow("alice");
    WideText fromNullWide(static_cast<const WCHAR_T*>(nullptr));
    WideText fromNullNarrow(static_cast<const char*>(nullptr));
    // Only the first 3 of the 5 units are taken. The unit after them in the literal is another b,
    // not a zero, so the text needs a terminator of its own for the count to come out as 3.
    WideText counted(u"bobby", 3);
    WideText copy(fromWide);
    WideText source(u"carol");
    WideText moved(std::move(source));
    // The moved-from source is checked too: it must still be a readable, terminated text.
    for (const WideText* text : {&empty, &fromNullWide, &fromNullNarrow, &copy, &counted, &moved, &source}) {
        ExpectInvariants(*text);
    }
    ExpectInvariants(fromNarrow);
    EXPECT_EQ(Units(fromNarrow), u"alice");
    EXPECT_EQ(Units(copy), u"bob");
    EXPECT_EQ(Units(counted), u"bob");
    EXPECT_EQ(Units(moved), u"carol");
    EXPECT_EQ(empty.Length(), 0u);
}

TEST(WideText, CopyOwnsItsUnits) {
    std::unique_ptr<WideText> original(new WideText(u"bob"));
    WideText copy(*original);
    EXPECT_NE(copy.Units(), original->Units());
    // Frees the units the copy was made from; a copy that shared them would be reading freed
    // memory on the next line.
    original.reset();
    EXPECT_EQ(Units(copy), u"bob");
    WideText assigned;
    assigned = copy;
    // Replacing the copy's text must not show in the object assigned from it earlier, which still
    // reads bob.
    copy = WideText(u"x");
    EXPECT_EQ(Units(assigned), u"bob");
}

// A text moved from reads as empty everywhere, and takes a new text.
TEST(WideText, MovedFromReadsAsEmpty) {
    WideText text(u"bob");
    WideText taker(std::move(text));
    EXPECT_EQ(text.Length(), 0u);
    EXPECT_EQ(Units(text), u"");
    EXPECT_TRUE(text.Equals(WideText()));
    // Starts non-empty so that the check below proves the conversion clears the target even when
    // there is nothing to write.
    std::string bytes = "left";
    EXPECT_TRUE(text.ToExactAnsi(bytes));
    EXPECT_EQ(bytes, "");
    text = WideText(u"alice");
    EXPECT_EQ(Units(text), u"alice");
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
    // Each pair is compared in both orders, so with bob and bo the shorter text is once the object
    // and once the argument; a comparison that stopped at the end of either one would call them
    // equal.
    for (const Case& c : cases) {
        EXPECT_EQ(WideText(c.a).Equals(WideText(c.b)), c.equal);
        EXPECT_EQ(WideText(c.b).Equals(WideText(c.a)), c.equal);
    }
}

TEST(WideText, ExactAnsiFormLeavesTheUnitsAlone) {
    LocaleScope locale("en_US.UTF-8");
    WideText text(u"caf\u00E9");
    std::string first = "left";
    std::string second;
    EXPECT_TRUE(text.ToExactAnsi(first));
    EXPECT_TRUE(text.ToExactAnsi(second));
    EXPECT_EQ(first, "caf\xE9");
    EXPECT_EQ(first, second);
    EXPECT_EQ(Units(text), u"caf\u00E9");
    // On refusal the target ends up empty: neither the old text nor a partly converted one is left
    // for a caller to send by mistake.
    std::string refused = "left";
    EXPECT_FALSE(WideText(u"\u0418\u0432\u0430\u043D").ToExactAnsi(refused));  // Иван under 1252
    EXPECT_EQ(refused, "");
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
        // Set before the text is built, because the narrow constructor already converts through
        // the current code page.
        LocaleScope locale(c.locale);
        WideText fromNarrow(c.ansi);
        EXPECT_EQ(Units(fromNarrow), c.wide) << c.locale;
        std::string back;
        EXPECT_TRUE(fromNarrow.ToExactAnsi(back)) << c.locale;
        EXPECT_EQ(back, c.ansi) << c.locale;
        // The target still holds the bytes of the first conversion, so this one has to replace
        // them; appending would give plainplain for the last case.
        EXPECT_TRUE(WideText(c.wide).ToExactAnsi(back)) << c.locale;
        EXPECT_EQ(back, c.ansi) << c.locale;
    }
}

// No code page takes part and nothing is refused: U+0141 becomes 0x41, the letter A. A unit such
// as U+0100 becomes a zero byte and the text goes on after it, so a, U+0100, b gives three bytes.
// A null pointer gives an empty string.
TEST(TruncateToNarrow, KeepsTheLowEightBitsOfEachUnit) {
    struct Case {
        const char16_t* wide;
        // A std::string rather than a char pointer, so that expected values can hold zero bytes
        // and be compared at full length.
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
