// The POSIX stand-in for the ANSI code page: chosen by the locale's language, converted both ways.
#include <gtest/gtest.h>

#include <string>

#include "locale_scope.h"
#include "platform/platform.h"

using mk::platform::AnsiCodePage;
using mk::platform::AnsiToWide;
using mk::platform::WideToAnsi;
using mk::platform::WideToAnsiExact;

namespace {

std::u16string ToWide(const std::string& ansi) {
    int units = AnsiToWide(ansi.c_str(), nullptr, 0);
    std::u16string out(static_cast<size_t>(units), u'\0');
    EXPECT_EQ(units, AnsiToWide(ansi.c_str(), &out[0], units));
    out.resize(static_cast<size_t>(units - 1));
    return out;
}

std::string ToAnsi(const std::u16string& wide) {
    int bytes = WideToAnsi(wide.c_str(), nullptr, 0);
    std::string out(static_cast<size_t>(bytes), '\0');
    EXPECT_EQ(bytes, WideToAnsi(wide.c_str(), &out[0], bytes));
    out.resize(static_cast<size_t>(bytes - 1));
    return out;
}

}  // namespace

TEST(CodePage, ChosenByTheLocalesLanguage) {
    struct Case {
        const char* locale;
        unsigned codePage;
    } cases[] = {
        {"ru_RU.UTF-8", 1251}, {"uk_UA.UTF-8", 1251}, {"be_BY.UTF-8", 1251},
        {"bg_BG.UTF-8", 1251}, {"sr_RS@latin", 1251}, {"en_US.UTF-8", 1252},
        {"de_DE", 1252},       {"C", 1252},           {"ro_RO.UTF-8", 1252},
    };
    for (const Case& c : cases) {
        LocaleScope locale(c.locale);
        EXPECT_EQ(c.codePage, AnsiCodePage()) << c.locale;
    }
}

TEST(CodePage, CyrillicRoundTripsThrough1251) {
    LocaleScope locale("ru_RU.UTF-8");
    const std::u16string name = u"Гость-Ёж";
    const std::string ansi = ToAnsi(name);
    EXPECT_EQ(std::string("\xC3\xEE\xF1\xF2\xFC-\xA8\xE6"), ansi);
    EXPECT_EQ(name, ToWide(ansi));
}

TEST(CodePage, WesternRoundTripsThrough1252) {
    LocaleScope locale("en_US.UTF-8");
    EXPECT_EQ(std::string("caf\xE9 \x80"), ToAnsi(u"café €"));
    EXPECT_EQ(std::u16string(u"café €"), ToWide("caf\xE9 \x80"));
    // 0x81 is undefined in 1252 and comes back as U+0081, as Windows gives it.
    EXPECT_EQ(std::u16string(u"\u0081"), ToWide("\x81"));
}

TEST(CodePage, CharactersTheCodePageLacksBecomeQuestionMarks) {
    LocaleScope locale("en_US.UTF-8");
    EXPECT_EQ("a?b", ToAnsi(u"aЖb"));
}

TEST(CodePage, SizesCountTheTerminatorAndShortTargetsFail) {
    LocaleScope locale("en_US.UTF-8");
    EXPECT_EQ(1, AnsiToWide("", nullptr, 0));
    EXPECT_EQ(4, WideToAnsi(u"abc", nullptr, 0));
    char small[3];
    EXPECT_EQ(0, WideToAnsi(u"abc", small, sizeof(small)));
    WCHAR_T units[3];
    EXPECT_EQ(0, AnsiToWide("abc", units, 3));
}

// The exact form tells a text that came through unchanged from one that lost characters, in the
// size query as in the conversion, and converts as WideToAnsi does.
TEST(CodePage, ExactConversionReportsWhatTheCodePageLacks) {
    struct Case {
        const char* locale;
        std::u16string text;
        bool lost;
    } cases[] = {
        {"en_US.UTF-8", u"caf\u00E9 \u20AC", false},
        {"en_US.UTF-8", u"a\u0416b", true},
        {"en_US.UTF-8", u"\u0141", true},  // no look-alike: Ł is not L
        {"en_US.UTF-8", u"\u0081", false},  // undefined in 1252, kept as Windows keeps it
        {"en_US.UTF-8", u"a?b", false},  // a question mark of the text's own is no loss
        {"C.UTF-8", u"\u0418\u0432\u0430\u043D", true},
        {"ru_RU.UTF-8", u"\u0418\u0432\u0430\u043D \u0401", false},
        {"ru_RU.UTF-8", u"caf\u00E9", true},
        {"ru_RU.UTF-8", std::u16string(1, static_cast<char16_t>(0xD800)), true},
        {"ru_RU.UTF-8", u"", false},
    };
    for (const Case& c : cases) {
        LocaleScope locale(c.locale);
        bool lost = !c.lost;
        int bytes = WideToAnsiExact(c.text.c_str(), nullptr, 0, &lost);
        EXPECT_EQ(lost, c.lost) << c.locale << " size query";
        std::string out(static_cast<size_t>(bytes), '\0');
        lost = !c.lost;
        EXPECT_EQ(bytes, WideToAnsiExact(c.text.c_str(), &out[0], bytes, &lost)) << c.locale;
        EXPECT_EQ(lost, c.lost) << c.locale;
        out.resize(static_cast<size_t>(bytes - 1));
        EXPECT_EQ(out, ToAnsi(c.text)) << c.locale;
    }
    bool lost = false;
    char small[2];
    EXPECT_EQ(0, WideToAnsiExact(u"abc", small, sizeof(small), &lost));
    EXPECT_TRUE(lost) << "a failed conversion is a loss";
}
