/*
 * Tests the search criteria: how a typed name becomes a pattern, how MatchCriteria and the walk's
 * CCriteriaMatcher judge names, sizes, types and dates, and what the fallback file types give. The
 * name cases run through both matchers, and plain text also through a padded name, so the matchers
 * must agree on every case.
 */
#include <string>

#include <gtest/gtest.h>

#include "module/search/file_types.h"
#include "module/search/search_criteria.h"
#include "platform/text.h"
#include "platform/time.h"

namespace {

std::string Show(std::u16string_view s) {
    return platform::ToUtf8(s);
}

// From the cases: runs of stars become one star, a '?' beside a star goes into it, a pattern of
// only wildcards becomes empty, letters are lowered unless case matters, and plain is set when no
// wildcard is left.
TEST(PrepareNamePattern, FoldsStarsAndMarksPlainText) {
    struct Case {
        const char16_t* typed;
        bool caseSensitive;
        const char16_t* pattern;
        bool plain;
    } cases[] = {
        {u"*", false, u"", true},  // no name condition
        {u"**", false, u"", true},
        {u"*?*", false, u"", true},
        {u"?*", false, u"", true},
        {u"a?*b", false, u"a*b", false},
        {u"a*?b", false, u"a*b", false},
        {u"a??b", false, u"a??b", false},
        {u"x***y", false, u"x*y", false},
        {u"Report", false, u"report", true},
        {u"Report", true, u"Report", true},
        {u"*.TXT", false, u"*.txt", false},
        {u"", false, u"", true},
    };
    for (const Case& c : cases) {
        // Preset to the wrong answer, so the check proves the function writes it.
        bool plain = !c.plain;
        EXPECT_EQ(Show(PrepareNamePattern(c.typed, c.caseSensitive, &plain)), Show(c.pattern))
            << Show(c.typed);
        EXPECT_EQ(plain, c.plain) << Show(c.typed);
    }
}

TEST(PrepareNamePattern, KeepsAtMost255Characters) {
    const std::u16string typed(300, u'a');
    bool plain = false;
    EXPECT_EQ(PrepareNamePattern(typed, false, &plain).size(), 255u);
    // The cut happens before folding: the star at 255 is gone, the one before stays.
    std::u16string starred(254, u'b');
    // 254 b's and "*?" make 256 characters; the cut keeps 255, ending in the star, so there is
    // nothing beside it to fold.
    starred += u"*?";
    EXPECT_EQ(Show(PrepareNamePattern(starred, false, &plain)),
              Show(std::u16string(254, u'b') + u"*"));
}

SEARCHCRITERIA Named(const char16_t* typed, bool caseSensitive = false) {
    SEARCHCRITERIA c;
    c.caseSensitive = caseSensitive;
    SetNamePattern(&c, typed);
    return c;
}

// Plain text hits as a substring anywhere in the name, while a pattern with wildcards must cover
// the whole name; an empty pattern hits everything.
TEST(MatchCriteria, Names) {
    struct Case {
        const char16_t* typed;
        bool caseSensitive;
        const char16_t* name;
        bool hit;
    } cases[] = {
        {u"report", false, u"annual_report.doc", true},
        {u"report", false, u"REPORTS", true},
        {u"report", true, u"annual_report.doc", true},
        {u"report", true, u"REPORTS", false},
        {u"*.txt", false, u"readme.txt", true},
        {u"*.txt", false, u"readme.txt.bak", false},
        {u"*.txt", false, u"a.txt.txt", true},  // the matcher backtracks
        {u"*.TXT", true, u"a.txt", false},
        {u"a?c", false, u"ABC", true},
        {u"a?c", false, u"ac", false},
        {u"*", false, u"anything", true},
        {u"", false, u"anything", true},
        // A star at the ends of a literal: prefix and suffix must not overlap.
        {u"a*a", false, u"a", false},
        {u"a*a", false, u"Aa", true},
        {u"ab*", false, u"ABc", true},
        {u"ab*", true, u"ABc", false},
        {u"ab*", false, u"a", false},
        {u"*a*", false, u"xAy", true},
        {u"*a*", true, u"xAy", false},
        {u"*xy*", false, u"x", false},
        {u"*.txt", false, u".txt", true},
        {u"*.txt", false, u"txt", false},
        {u"s*3?", false, u"s13x3y", true},  // only the last '3' leaves one character
        // A substring anywhere, once its ends fit somewhere else first.
        {u"remix", false, u"Remax_REMIX", true},
        {u"remix", false, u"remmix", false},
        {u"rex", false, u"reax", false},
        {u"aab", false, u"aaab", true},
        {u"ab", false, u"xAB", true},
        {u"ab", false, u"a", false},
        // Only A-Z fold among ASCII; a name with other characters still folds its letters.
        {u"z", false, u"Z", true},
        {u"`", false, u"@", false},
        {u"{", false, u"[", false},
        {u"bc_", false, u"\u00C4BC_", true},
        {u"*bc", false, u"\u0416BC", true},
    };
    for (const Case& c : cases) {
        const SEARCHCRITERIA criteria = Named(c.typed, c.caseSensitive);
        // The arguments after the name are a size of 0, an empty time and the folder flag clear,
        // so only the name decides.
        EXPECT_EQ(MatchCriteria(criteria, c.name, 0, {}, 0) != 0, c.hit)
            << Show(c.typed) << " vs " << Show(c.name);
        // The walk's matcher, with its own fold table and quicker first tests, as well as
        // with the name padded so the text is looked for eight places at a time.
        const CCriteriaMatcher walk(criteria, true);
        EXPECT_EQ(walk.Match(c.name, 0, {}, 0), c.hit) << Show(c.typed) << " vs " << Show(c.name);
        if (criteria.plainText) {
            // Only plain text is padded, since a pattern with wildcards is matched against the
            // whole name and the padding would change its answer.
            const std::u16string padded = u"________________" + std::u16string(c.name) + u"______";
            EXPECT_EQ(walk.Match(padded, 0, {}, 0), c.hit)
                << Show(c.typed) << " in " << Show(padded);
        }
    }
    // A name is matched whole however long it is.
    std::u16string longName(2000, u'x');
    longName += u".txt";
    EXPECT_TRUE(MatchCriteria(Named(u"*.txt"), longName, 0, {}, 0));
}

TEST(MatchCriteria, CharactersBeyondAsciiThatFoldIntoAscii) {
    // The locale lower-cases a few such characters into ASCII letters (the Kelvin sign into
    // 'k'): a name holding one where the text has that letter is a hit, at whatever place of
    // the text it stands, and however the matcher first rules names out.
    const struct {
        char16_t upper;
        char16_t folded;
    } folds[] = {{u'\u212A', u'k'}, {u'\u0130', u'i'}};
    for (const auto& fold : folds) {
        // Locales that do not fold the character into that letter are skipped, so the test holds
        // on any locale.
        if (platform::ToLowerLocale(fold.upper) != fold.folded)
            continue;
        // The folding letter is tried at each of the five places in "abcde", and each name is
        // tried bare, inside longer text and behind one character; the case-sensitive matcher must
        // miss every one.
        for (size_t at = 0; at < 5; ++at) {
            std::u16string text = u"abcde";
            text[at] = fold.folded;
            std::u16string inName = text;
            inName[at] = fold.upper;
            for (const std::u16string& name :
                 {inName, u"0123456789_" + inName + u"_0123456789", u"x" + inName}) {
                const SEARCHCRITERIA criteria = Named(text.c_str());
                EXPECT_TRUE(MatchCriteria(criteria, name, 0, {}, 0)) << Show(name);
                EXPECT_TRUE(CCriteriaMatcher(criteria, true).Match(name, 0, {}, 0)) << Show(name);
                EXPECT_FALSE(
                    CCriteriaMatcher(Named(text.c_str(), true), true).Match(name, 0, {}, 0))
                    << Show(name);
            }
        }
    }
}

// SizeInKb drops the part below a kilobyte: 1023 bytes give 0 KB, within at most 0, while 1024
// give 1 and miss; 2047 give 1, within at most 1 but under at least 2. A folder misses even at
// least 0.
TEST(MatchCriteria, SizeBoundsRefuseFolders) {
    SEARCHCRITERIA c;
    c.sizeCondition = 1;
    struct Case {
        uint32_t mode, bound, sizeBytes;
        uint8_t folder;
        bool hit;
    } cases[] = {
        {kSizeAtLeast, 0, 0, 0, true},   {kSizeAtLeast, 0, 0, 1, false},
        {kSizeAtMost, 0, 1023, 0, true}, {kSizeAtMost, 0, 1024, 0, false},
        {kSizeAtMost, 1, 2047, 0, true}, {kSizeAtLeast, 2, 2047, 0, false},
        {kSizeAtMost, 0, 0, 1, false},
    };
    for (const Case& k : cases) {
        c.sizeMode = k.mode;
        c.size = k.bound;
        EXPECT_EQ(MatchCriteria(c, u"f", SizeInKb(k.sizeBytes, 0), {}, k.folder) != 0, k.hit)
            << "mode " << k.mode << " bound " << k.bound << " size " << k.sizeBytes;
    }
    // A high word of 1 is 2^32 bytes, 4194304 KB; 0x400 is 2^42 bytes, 2^32 KB, which wraps to 0
    // in 32 bits.
    EXPECT_EQ(SizeInKb(0, 1), 0x400000u);  // 4 GiB
    EXPECT_EQ(SizeInKb(0, 0x400), 0u);     // cut to 32 bits
}

TEST(MatchCriteria, TypeIgnoresCaseAndRefusesFolders) {
    // The name is empty and case-sensitive, yet INDEX.HTM hits ".htm": the extension test ignores
    // case by itself.
    SEARCHCRITERIA c = Named(u"", true);
    c.typeCondition = 1;
    c.extensions = {u".htm", u".html"};
    EXPECT_TRUE(MatchCriteria(c, u"INDEX.HTM", 0, {}, 0));
    EXPECT_TRUE(MatchCriteria(c, u"page.html", 0, {}, 0));
    EXPECT_FALSE(MatchCriteria(c, u"page.htmx", 0, {}, 0));
    EXPECT_FALSE(MatchCriteria(c, u"htm", 0, {}, 0));  // shorter than ".htm"
    EXPECT_FALSE(MatchCriteria(c, u"site.htm", 0, {}, 1));
}

// The range runs from the local day's first millisecond to 23:59:59.999, both turned into UTC;
// 23:59:00 and dateFrom itself are inside, while one unit past either end is outside.
TEST(MatchCriteria, OneLocalDayIncludesItsLastMinute) {
    platform::SystemTime day{2021, 6, 0, 15, 0, 0, 0, 0};
    platform::FileTime localStart, localEnd, localLate;
    ASSERT_TRUE(platform::SystemTimeToFileTime(day, &localStart));
    day.wHour = 23, day.wMinute = 59, day.wSecond = 59, day.wMilliseconds = 999;
    ASSERT_TRUE(platform::SystemTimeToFileTime(day, &localEnd));
    day.wSecond = 0, day.wMilliseconds = 0;
    ASSERT_TRUE(platform::SystemTimeToFileTime(day, &localLate));
    SEARCHCRITERIA c;
    c.dateCondition = 1;
    ASSERT_TRUE(platform::LocalFileTimeToFileTime(localStart, &c.dateFrom));
    ASSERT_TRUE(platform::LocalFileTimeToFileTime(localEnd, &c.dateTo));
    platform::FileTime late;
    ASSERT_TRUE(platform::LocalFileTimeToFileTime(localLate, &late));
    EXPECT_TRUE(MatchCriteria(c, u"x", 0, late, 0));
    EXPECT_TRUE(MatchCriteria(c, u"x", 0, c.dateFrom, 0));
    EXPECT_FALSE(MatchCriteria(c, u"x", 0, platform::FileTime::FromValue(c.dateTo.Value() + 1), 0));
    EXPECT_FALSE(
        MatchCriteria(c, u"x", 0, platform::FileTime::FromValue(c.dateFrom.Value() - 1), 0));
}

// Only the .exe cases get the application icon, whatever their case and however many dots come
// before; a name without a known extension, .txt among them, is Unknown.
TEST(FileTypes, FallbacksAndSharedCacheEntry) {
    CFallbackFileTypes types;
    struct Case {
        const char16_t* name;
        int32_t icon;
        const char16_t* description;
    } cases[] = {
        {u"README", kIconUnknownFile, u"Unknown"},
        {u"Setup.EXE", kIconApplication, u"Application"},
        {u"a.TXT", kIconUnknownFile, u"Unknown"},
        {u"b.txt", kIconUnknownFile, u"Unknown"},
        {u"archive.tar.exe", kIconApplication, u"Application"},
    };
    for (const Case& c : cases) {
        // Preset to -1 so each lookup must write the icon.
        int32_t icon = -1;
        std::u16string description;
        types.Lookup(c.name, &icon, &description);
        EXPECT_EQ(icon, c.icon) << Show(c.name);
        EXPECT_EQ(Show(description), Show(c.description)) << Show(c.name);
    }
}

}  // namespace
