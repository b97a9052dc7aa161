/*
 * Checks the mask matcher against a table of name and mask pairs, then the case switch of
 * WildcardMatch, very long names, and GetExtension. The table fixes the rules: alternatives split
 * by semicolons with spaces trimmed, a mask without wildcards matching as a substring, an empty or
 * separator-only mask matching every name, and MatchMask ignoring case.
 */
#include <string>

#include <gtest/gtest.h>

#include "module/catalog/wildcard.h"
#include "platform/text.h"

namespace {

// One table row: the name to test, the mask, and whether MatchMask must accept the pair. Both
// pointers refer to string literals, so the table owns nothing.
struct MaskCase {
    const char16_t* name;
    const char16_t* mask;
    bool matches;
};

// Converts UTF-16 to UTF-8 so a failing row's name and mask can be printed through gtest's narrow
// message stream.
std::string Show(const char16_t* s) { return platform::ToUtf8(s); }

TEST(MatchMask, TableOfCases) {
    const MaskCase cases[] = {
        {u"notes.txt", u"*.txt", true},
        {u"NOTES.TXT", u"*.txt", true},
        {u"a.txt.txt", u"*.txt", true},  // needs backtracking past the first ".txt"
        {u"readme.txt.bak", u"*.txt", false},
        {u"banana", u"*a", true},
        {u"banana", u"*n", false},
        {u"xabcx.dat", u"abc", true},  // no wildcard: substring
        {u"MyDocs.txt", u"doc", true},
        {u"report", u"", true},  // empty mask: no condition
        {u"song.mp3", u"*.mp3;*.wav", true},
        {u"song.wav", u"*.mp3;*.wav", true},
        {u"song.ogg", u"*.mp3;*.wav", false},
        {u"song.WAV", u" *.mp3 ; *.wav ", true},
        {u"anything", u";", true},  // separators only: no condition
        {u"a", u"?", true},
        {u"", u"?", false},
        {u"ab", u"?", false},
        {u"", u"*", true},
        {u"abc", u"a*c", true},
        {u"abc", u"a*b", false},
        {u"mississippi", u"m*iss*ppi", true},
        {u"mississippi", u"m*iss*ppx", false},
        {u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", u"*a*a*a*a*a*a*a*a*c", false},
        {u"file.tar.gz", u"*.tar.*", true},
        {u"x.doc", u"*.do?", true},
        {u"x.do", u"*.do?", false},
    };
    // EXPECT rather than ASSERT, so every failing row is reported, each with its own name and
    // mask, instead of stopping at the first.
    for (const auto& c : cases) {
        EXPECT_EQ(MatchMask(c.name, c.mask), c.matches)
            << "name \"" << Show(c.name) << "\" mask \"" << Show(c.mask) << "\"";
    }
}

TEST(WildcardMatch, CaseSensitivityIsTheCallersChoice) {
    // The third argument decides case: false folds it, true compares exactly, so "README.TXT"
    // fails "*.txt" only in the exact mode.
    EXPECT_TRUE(WildcardMatch(u"README.TXT", u"*.txt", false));
    EXPECT_FALSE(WildcardMatch(u"README.TXT", u"*.txt", true));
    EXPECT_TRUE(WildcardMatch(u"README.txt", u"*.txt", true));
}

TEST(WildcardMatch, LongNamesAreNotCut) {
    // Names far longer than any fixed buffer still match on their last characters.
    std::u16string name(5000, u'x');
    // The name is 5004 characters long, and only its last four decide the result.
    name += u".txt";
    EXPECT_TRUE(MatchMask(name, u"*.txt"));
    EXPECT_FALSE(MatchMask(name, u"*.doc"));
}

// The extension is the text after the last dot, lower-cased: "a.b.Rar" gives "rar". A trailing dot
// still succeeds, with an empty extension, while a name with no dot fails.
TEST(GetExtension, LowerCasesTheTextAfterTheLastDot) {
    std::u16string ext;
    ASSERT_TRUE(GetExtension(u"backup.ZIP", &ext));
    EXPECT_EQ(ext, u"zip");
    ASSERT_TRUE(GetExtension(u"a.b.Rar", &ext));
    EXPECT_EQ(ext, u"rar");
    ASSERT_TRUE(GetExtension(u"trailing.", &ext));
    EXPECT_EQ(ext, u"");
    EXPECT_FALSE(GetExtension(u"Makefile", &ext));
}

}  // namespace
