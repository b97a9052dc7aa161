#include <clocale>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/text.h"

using platform::FromUtf8;
using platform::ToUtf8;

namespace {

// Each unit becomes four upper-case hex digits and a space, so é gives "00E9 "; the buffer of 8
// holds those five characters and the terminator.
std::string Hex(std::u16string_view text) {
    std::string out;
    char buf[8];
    for (char16_t c : text) {
        std::snprintf(buf, sizeof buf, "%04X ", unsigned(c));
        out += buf;
    }
    return out;
}

struct Utf8Case {
    const char* what;
    std::string bytes;
    std::u16string units;
};

}  // namespace

// Each row is checked in both directions, so an escape must turn back into its exact byte: the
// stray 0xFF decodes to U+DC00 + 0xFF = U+DCFF and encodes back to 0xFF.
TEST(Utf8, DecodesAndEscapesAsDocumented) {
    const Utf8Case cases[] = {
        {"ascii", "ab", u"ab"},
        {"two bytes", "\xC3\xA9", u"\u00E9"},
        {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
        {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"stray byte", "a\xFFz", u"a\xDCFFz"},
        {"cut sequence", "\xE2\x82", u"\xDCE2\xDC82"},
        {"overlong slash", "\xC0\xAF", u"\xDCC0\xDCAF"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
        {"lone high surrogate form", "\xED\xA0\x80", u"\xD800"},
        {"escape value in 3-byte form", "\xED\xB2\x80", u"\xDCED\xDCB2\xDC80"},
        {"surrogate pair in 3-byte forms", "\xED\xA0\x80\xED\xB0\x80",
         u"\xDCED\xDCA0\xDC80\xDC00"},
    };
    for (const Utf8Case& c : cases) {
        const std::u16string units = FromUtf8(c.bytes);
        EXPECT_EQ(units, c.units) << c.what << ": got " << Hex(units);
        EXPECT_EQ(ToUtf8(units), c.bytes) << c.what;
    }
}

TEST(Utf8, AnyByteStringSurvivesARoundTrip) {
    std::mt19937 random(7);
    // Bytes drawn mostly from the UTF-8 lead and continuation ranges, where the mistakes are.
    const char pool[] = "\x00\x41\x7F\x80\xBF\xC2\xDF\xE0\xED\xA0\xB0\xEF\xF0\xF4\xF5\xFF\x9F";
    for (int round = 0; round < 20000; ++round) {
        // Lengths run from 0 to 11, so the empty string is covered too.
        std::string bytes(random() % 12, '\0');
        // sizeof pool - 1 skips the literal's terminator, but the pool's own leading zero byte is
        // still drawn, putting NUL bytes inside the strings.
        for (char& b : bytes) b = pool[random() % (sizeof pool - 1)];
        const std::u16string units = FromUtf8(bytes);
        ASSERT_EQ(ToUtf8(units), bytes) << "round " << round << " units " << Hex(units);
    }
}

// Runs opposite to the byte tests: unpaired surrogates, alone, doubled or after a complete pair as
// in the last text, must come back from ToUtf8 then FromUtf8 unchanged.
TEST(Utf8, LoneSurrogatesSurviveARoundTrip) {
    const std::u16string texts[] = {
        u"\xD800", u"x\xDBFFy", u"\xD800\xD801", u"\xD800\xDBFFz", u"\xDE00", u"\xDC7F\xDD00", u"\xD83D\xDE00\xD83D",
    };
    for (const std::u16string& text : texts)
        EXPECT_EQ(FromUtf8(ToUtf8(text)), text) << Hex(text);
}

TEST(TextCase, InitialLocaleFoldsOnlyAsciiLetters) {
    // Needs the program still in its starting C locale; the separator test below changes the
    // locale but restores it.
    ASSERT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
    EXPECT_EQ(platform::ToLowerLocale(u'A'), u'a');
    EXPECT_EQ(platform::ToLowerLocale(u'Z'), u'z');
    EXPECT_EQ(platform::ToLowerLocale(u'['), u'[');
    EXPECT_EQ(platform::ToLowerLocale(u'\u00C4'), u'\u00C4');

    struct Case {
        const char16_t* a;
        const char16_t* b;
        int sign;
    } cases[] = {
        {u"Readme.TXT", u"readme.txt", 0}, {u"abc", u"ABD", -1}, {u"abc", u"ab", 1},
        {u"", u"", 0},                     {u"_", u"a", -1},     // '_' sorts before letters
        {u"\u00C4", u"\u00E4", -1},
    };
    // Only the sign counts. '_' (0x5F) before 'a' (0x61) shows letters fold to lower case, since
    // folding up to 'A' (0x41) would put the letter first; Ä against ä stays unequal because only
    // ASCII folds.
    for (const Case& c : cases) {
        const int r = platform::CompareNoCase(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << Hex(c.a) << "vs " << Hex(c.b);
        // The pointer and string_view overloads must give the same sign.
        const int v = platform::CompareNoCase(std::u16string_view(c.a), std::u16string_view(c.b));
        EXPECT_EQ((v > 0) - (v < 0), c.sign) << Hex(c.a) << "vs " << Hex(c.b);
    }
}

TEST(TextAnsi, MapsCodePage1252) {
    // 0x80 becomes the euro sign and 0x9F U+0178, while 0x81, unassigned in 1252, passes through
    // as U+0081.
    const char bytes[] = "A\x80\x81\x9F\xE9\xFF";
    EXPECT_EQ(platform::FromAnsi(bytes, 6), u"A\u20AC\u0081\u0178\u00E9\u00FF");
    EXPECT_EQ(platform::FromAnsi("", 0), u"");
    // With an explicit length an embedded NUL is converted like any other byte.
    EXPECT_EQ(platform::FromAnsi("a\0b", 3), std::u16string(u"a\0b", 3));
}

TEST(TextMisc, SeparatorAndLength) {
    EXPECT_EQ(platform::ThousandsSeparator(), u",");
    EXPECT_EQ(platform::Length(u""), 0u);
    EXPECT_EQ(platform::Length(u"abc"), 3u);
}

// Every form of the C locale groups sizes alike.
TEST(TextMisc, EveryCLocaleGivesTheSameSeparator) {
    // The name is copied because the pointer setlocale returns may be overwritten by the next
    // call; it is restored at the end.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "POSIX", "C.UTF-8", "C.utf8"}) {
        if (std::setlocale(LC_ALL, locale) == nullptr) continue;  // not installed here
        EXPECT_EQ(platform::ThousandsSeparator(), u",") << locale;
        if (std::setlocale(LC_NUMERIC, locale) != nullptr) {
            EXPECT_EQ(platform::ThousandsSeparator(), u",") << "LC_NUMERIC " << locale;
        }
    }
    std::setlocale(LC_ALL, before.c_str());
}

// Each forbidden byte maps to U+F000 plus the byte: ':' 0x3A gives U+F03A and '\' 0x5C gives
// U+F05C.
TEST(PosixNames, CharactersWindowsNamesCannotHoldBecomeStandIns) {
    const struct {
        const char* posix;
        std::u16string name;
    } cases[] = {
        {"we\\ird", u"we\uF05Cird"},
        {"a:b*c?d", u"a\uF03Ab\uF02Ac\uF03Fd"},
        {"\"<>|", u"\uF022\uF03C\uF03E\uF07C"},
        {"\x01\x1F", u"\uF001\uF01F"},
        {"caf\xC3\xA9 x.txt", u"caf\u00E9 x.txt"},
        // A stand-in that is really in a name is kept as its bytes.
        {"\xEF\x81\x9C", u"\xDCEF\xDC81\xDC9C"},
        {"\xEF\x80\x81", u"\xDCEF\xDC80\xDC81"},
        // Private-use characters that stand for nothing stay themselves.
        {"\xEF\x80\x80\xEF\x81\x81", u"\uF000\uF041"},
        {"\xFF", u"\xDCFF"},
    };
    for (const auto& c : cases) {
        // Comparing Hex strings prints both sides readably on failure.
        EXPECT_EQ(Hex(platform::NameFromPosix(c.posix)), Hex(c.name)) << c.posix;
        EXPECT_EQ(platform::PathToPosix(c.name), c.posix) << Hex(c.name);
    }
    // '/' separates and becomes '\', while a backslash inside a name becomes U+F05C.
    EXPECT_EQ(platform::PathFromPosix("/tmp/we\\ird/x:y"), u"\\tmp\\we\uF05Cird\\x\uF03Ay");
    EXPECT_EQ(platform::PathToPosix(u"\\tmp\\we\uF05Cird/x\uF03Ay"), "/tmp/we\\ird/x:y");
}

// Any byte string without '/' comes back as it was and never holds a separator on the way.
TEST(PosixNames, AnyNameSurvivesARoundTrip) {
    // The pool mixes forbidden characters, control bytes and bytes from multi-byte UTF-8 forms.
    const char pool[] = "ab\\:?*|<>\"\x01\x1F\xEF\x80\x81\x9C\xBC\xC3\xA9\xED\xA0\xB0";
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string name(1 + random() % 10, ' ');
        for (char& b : name) b = pool[random() % (sizeof pool - 1)];
        const std::u16string units = platform::NameFromPosix(name);
        // No unit may be a separator or another character Windows names forbid.
        ASSERT_EQ(units.find_first_of(u"\\/:*?\"<>|"), std::u16string::npos) << Hex(units);
        ASSERT_EQ(platform::PathToPosix(units), name) << Hex(units);
    }
}
