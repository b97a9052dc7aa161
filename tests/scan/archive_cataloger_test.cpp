// The cataloger's enumeration: implied folders, their order and times, and what the find data
// carries, over archives built in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_bytes.h"
#include "module/scan/archive_cataloger.h"
#include "platform/text.h"
#include "platform/time.h"

namespace {

// One line per entry, depth first as the scan walks it: the folder's own entries (files,
// then folders), each folder followed by its contents.
void Walk(CArchiveCataloger& c, const std::u16string& folder, int depth, std::string* out) {
    platform::FindData data;
    std::vector<std::u16string> subfolders;
    // The cursor starts at 0 and FindNext advances it, so one loop visits each entry of the folder
    // once. Each folder's line is printed before its contents.
    for (uint32_t cursor = 0; c.FindNext(folder, &cursor, &data);) {
        *out += std::string(size_t(depth) * 2, ' ') + platform::ToUtf8(data.name) +
                (data.attributes & platform::kAttrDirectory ? "/" : "") + " " +
                std::to_string(data.size) + "\n";
        if (data.attributes & platform::kAttrDirectory) {
            // A child folder is named by appending its name and a backslash; the root is the empty
            // string.
            Walk(c, folder + data.name + u"\\", depth + 1, out);
        }
    }
}

// Returns an empty listing when the open fails, and reports the open's result through opened when
// a pointer is given.
std::string Listing(const Bytes& bytes, uint32_t kind, bool* opened = nullptr) {
    CMemoryArchiveSource source(bytes.data(), bytes.size());
    CArchiveCataloger c;
    const bool ok = c.OpenSource(source, kind);
    if (opened) *opened = ok;
    std::string out;
    if (ok) Walk(c, u"", 0, &out);
    return out;
}

// Splits a stamp as archive_bytes.h packs it, with the date in the high word and the time in the
// low word.
platform::FileTime Stamp(uint32_t dos) {
    platform::FileTime t;
    EXPECT_TRUE(platform::DosDateTimeToFileTime(uint16_t(dos >> 16), uint16_t(dos), &t));
    return t;
}

}  // namespace

TEST(ArchiveCataloger, FilesComeBeforeImpliedFoldersInEachFolder) {
    // The entries are stored in archive order, yet at the root top.txt is listed before the folder
    // a, and inside a the file d.txt is listed before b.
    const Bytes zip = MakeZip({{"a/b/c.txt", 3}, {"top.txt", 1}, {"a/d.txt", 4}});
    EXPECT_EQ(Listing(zip, ARCHIVE_ZIP),
              "top.txt 1\n"
              "a/ 0\n"
              "  d.txt 4\n"
              "  b/ 0\n"
              "    c.txt 3\n");
}

TEST(ArchiveCataloger, ImpliedFolderTakesTheTimeOfTheFirstFileBelowIt) {
    // The date is 1999-01-02 and the time is 03:00:00, which is earlier than kDosStamp.
    const uint32_t early = (uint32_t((1999 - 1980) << 9 | 1 << 5 | 2) << 16) | (3 << 11);
    const Bytes zip = MakeZip({{"a/b/c.txt", 1, early}, {"a/d.txt", 1}});
    CMemoryArchiveSource source(zip.data(), zip.size());
    CArchiveCataloger c;
    ASSERT_TRUE(c.OpenSource(source, ARCHIVE_ZIP));
    // The list holds the two files followed by the implied folders a\b and a, four entries in all.
    ASSERT_EQ(c.Entries().size(), 4u);
    // Both folders take the time of c.txt, because it is the first file in archive order below a
    // as well as below a\b, even though d.txt lies directly in a.
    for (size_t i = 2; i < 4; ++i) {
        const CArchiveItem& folder = c.Entries()[i];
        EXPECT_EQ(folder.kind, 1u);
        EXPECT_EQ(folder.lastWriteTime.Value(), Stamp(early).Value())
            << platform::ToUtf8(folder.path);
    }
    EXPECT_EQ(c.Entries()[2].path, u"a\\b");
    EXPECT_EQ(c.Entries()[2].depth, 1u);
    // lastSeparator is the index of the backslash in "a\b", which is 1.
    EXPECT_EQ(c.Entries()[2].lastSeparator, 1u);
    EXPECT_EQ(c.Entries()[3].path, u"a");
    EXPECT_EQ(c.Entries()[0].lastWriteTime.Value(), Stamp(early).Value());
    EXPECT_EQ(c.Entries()[1].lastWriteTime.Value(), Stamp(kDosStamp).Value());
}

// A folder stored as an entry of its own makes its folder exist when no file implies it, and
// is never listed twice, in whichever order the archive holds it.
TEST(ArchiveCataloger, FolderEntriesListFoldersNoFileImplies) {
    struct Case {
        const char* what;
        std::vector<ZipEntry> entries;
        const char* listing;
    };
    const Case cases[] = {
        {"empty folder beside files",
         {{"empty/", 0}, {"a/", 0}, {"a/b/", 0}, {"a/f.txt", 3}},
         "a/ 0\n"
         "  f.txt 3\n"
         "  b/ 0\n"
         "empty/ 0\n"},
        {"folder entry after its file", {{"d/f", 1}, {"d/", 0}}, "d/ 0\n  f 1\n"},
        {"folders only", {{"x/", 0}, {"x/y/", 0}, {"z/", 0}}, "x/ 0\n  y/ 0\nz/ 0\n"},
        {"deep folder without its parents", {{"p/q/r/", 0}}, "p/ 0\n  q/ 0\n    r/ 0\n"},
        {"the same folder twice", {{"s/", 0}, {"s\\", 0}, {"s//", 0}}, "s/ 0\n"},
        {"folder entry with a size", {{"sized/", 99}}, "sized/ 0\n"},
    };
    // Each case must both open and produce exactly its listing.
    for (const Case& k : cases) {
        bool opened = false;
        EXPECT_EQ(Listing(MakeZip(k.entries), ARCHIVE_ZIP, &opened), k.listing) << k.what;
        EXPECT_TRUE(opened) << k.what;
    }
}

TEST(ArchiveCataloger, FolderEntryTimeCountsOnlyWhenNoFileImpliesTheFolder) {
    // The date is 1999-01-02 and the time 03:00:00, different from kDosStamp.
    const uint32_t folderStamp = (uint32_t((1999 - 1980) << 9 | 1 << 5 | 2) << 16) | (3 << 11);
    const Bytes zip = MakeZip({{"a/", 0, folderStamp}, {"a/f", 1}, {"e/", 0, folderStamp}});
    CMemoryArchiveSource source(zip.data(), zip.size());
    CArchiveCataloger c;
    ASSERT_TRUE(c.OpenSource(source, ARCHIVE_ZIP));
    ASSERT_EQ(c.Entries().size(), 3u);
    EXPECT_EQ(c.Entries()[1].path, u"a");
    // The file a/f implies a, so a takes that file's time, kDosStamp, rather than the time of its
    // own folder entry.
    EXPECT_EQ(c.Entries()[1].lastWriteTime.Value(), Stamp(kDosStamp).Value());
    EXPECT_EQ(c.Entries()[2].path, u"e");
    // No file lies below e, so the time of its folder entry stands.
    EXPECT_EQ(c.Entries()[2].lastWriteTime.Value(), Stamp(folderStamp).Value());
    EXPECT_EQ(c.Entries()[2].depth, 0u);
    EXPECT_EQ(c.Entries()[2].size, 0u);
}

// Stamps out of range are rolled over as the variant-time conversion does, not dropped to 0.
TEST(ArchiveCataloger, OutOfRangeDosStampsRollOver) {
    // Builds a stamp with minutes and seconds at 0, letting each field go past its usual range.
    const auto dos = [](int y, int mo, int d, int h) {
        return (uint32_t((y - 1980) << 9 | mo << 5 | d) << 16) | uint32_t(h << 11);
    };
    struct Case {
        const char* what;
        uint32_t stamp;
        platform::SystemTime expected;  // year, month, day, hour; 1601-01-01 for time 0
    };
    const auto day = [](int y, int mo, int d, int h) {
        platform::SystemTime st;
        st.wYear = uint16_t(y);
        st.wMonth = uint16_t(mo);
        st.wDay = uint16_t(d);
        st.wHour = uint16_t(h);
        return st;
    };
    // From 1980-01-01, month 0 and day 0 each step back, so a zero stamp gives 1979-11-30. Day 0
    // of March 2004 is 29 February, because 2004 is a leap year. 2107 is the last year the 7-bit
    // field can hold. Hour 24 and month 13 give time 0, which shows as 1601-01-01.
    const Case cases[] = {
        {"zero", 0, day(1979, 11, 30, 0)},
        {"day 0", dos(2004, 3, 0, 5), day(2004, 2, 29, 5)},
        {"February 30", dos(2003, 2, 30, 0), day(2003, 3, 2, 0)},
        {"year 2107", dos(2107, 12, 31, 23), day(2107, 12, 31, 23)},
        {"hour 24", dos(2004, 1, 1, 24), day(1601, 1, 1, 0)},
        {"month 13", dos(2004, 13, 1, 0), day(1601, 1, 1, 0)},
    };
    for (const Case& k : cases) {
        const Bytes zip = MakeZip({{"f", 1, k.stamp}});
        CMemoryArchiveSource source(zip.data(), zip.size());
        CArchiveCataloger c;
        ASSERT_TRUE(c.OpenSource(source, ARCHIVE_ZIP)) << k.what;
        platform::SystemTime got;
        ASSERT_TRUE(platform::FileTimeToSystemTime(c.Entries()[0].lastWriteTime, &got));
        // Packs year, month, day and hour into one number so each case needs a single comparison.
        // For example, 2004-02-29 at hour 5 gives 2004022905, and year 2107 still fits in an int.
        EXPECT_EQ(got.wYear * 1000000 + got.wMonth * 10000 + got.wDay * 100 + got.wHour,
                  k.expected.wYear * 1000000 + k.expected.wMonth * 10000 +
                      k.expected.wDay * 100 + k.expected.wHour)
            << k.what;
    }
}

TEST(ArchiveCataloger, PathsDifferingOnlyInCaseAreSeparateFolders) {
    // Folders are grouped case-sensitively, so Dir and dir list apart.
    const Bytes zip = MakeZip({{"Dir/x", 1}, {"dir/y", 2}});
    EXPECT_EQ(Listing(zip, ARCHIVE_ZIP),
              "Dir/ 0\n"
              "  x 1\n"
              "dir/ 0\n"
              "  y 2\n");
}

TEST(ArchiveCataloger, CursorResumesAfterTheLastEntryFound) {
    // Entries() holds one, sub\two, three and then the folder sub, and after each find the cursor
    // is the index just past the entry found.
    const Bytes zip = MakeZip({{"one", 1}, {"sub/two", 2}, {"three", 3}});
    CMemoryArchiveSource source(zip.data(), zip.size());
    CArchiveCataloger c;
    ASSERT_TRUE(c.OpenSource(source, ARCHIVE_ZIP));
    platform::FindData data;
    uint32_t cursor = 0;
    ASSERT_TRUE(c.FindNext(u"", &cursor, &data));
    EXPECT_EQ(data.name, u"one");
    EXPECT_EQ(cursor, 1u);
    ASSERT_TRUE(c.FindNext(u"", &cursor, &data));
    EXPECT_EQ(data.name, u"three");
    EXPECT_EQ(cursor, 3u);
    ASSERT_TRUE(c.FindNext(u"", &cursor, &data));
    EXPECT_EQ(data.name, u"sub");
    EXPECT_EQ(data.attributes, platform::kAttrDirectory);
    // A cursor of 4 is past the list, and a folder that does not exist finds nothing.
    EXPECT_FALSE(c.FindNext(u"", &cursor, &data));
    EXPECT_FALSE(c.FindNext(u"nowhere\\", &cursor, &data));
}

TEST(ArchiveCataloger, LongNamesAreCutTo259CharactersInTheFindData) {
    const std::string longName(300, 'n');
    const Bytes zip = MakeZip({{"d/" + longName, 1}});
    CMemoryArchiveSource source(zip.data(), zip.size());
    CArchiveCataloger c;
    ASSERT_TRUE(c.OpenSource(source, ARCHIVE_ZIP));
    // The path is "d\" plus the 300 characters.
    EXPECT_EQ(c.Entries()[0].path.size(), 302u);
    platform::FindData data;
    uint32_t cursor = 0;
    ASSERT_TRUE(c.FindNext(u"d\\", &cursor, &data));
    // Only the find data is cut; Entries() keeps the full path.
    EXPECT_EQ(data.name, std::u16string(259, u'n'));
}

TEST(ArchiveCataloger, SizesOf4GiBAndMoreKeepAll64Bits) {
    // 5 GiB is 5368709120, past what 32 bits hold.
    const uint64_t fiveGiB = 5ull << 30;
    // The saturated 32-bit size makes the reader take the real size from the ZIP64 extra field.
    const Bytes zip = MakeZip({{"big.iso", 0xFFFFFFFF, kDosStamp, Zip64Extra(fiveGiB)}});
    CMemoryArchiveSource source(zip.data(), zip.size());
    CArchiveCataloger c;
    ASSERT_TRUE(c.OpenSource(source, ARCHIVE_ZIP));
    platform::FindData data;
    uint32_t cursor = 0;
    ASSERT_TRUE(c.FindNext(u"", &cursor, &data));
    EXPECT_EQ(data.size, fiveGiB);
    EXPECT_EQ(c.Entries()[0].size, fiveGiB);
}

// Odd names are only listed: nothing is ever created from them.
TEST(ArchiveCataloger, HostileNamesAreKeptAsNames) {
    struct Case {
        std::string name;
        std::string listing;
    };
    // Each "../" stays a folder name at its own level, and "C:" becomes a folder. The NUL cuts the
    // name to "cut". A leading slash makes a folder with an empty name, which prints as "/".
    const Case cases[] = {
        {"../../evil.txt", "../\n  ../\n    evil.txt\n"},
        {"C:/Windows/x.dll", "C:/\n  Windows/\n    x.dll\n"},
        {std::string("cut\0hidden", 10), "cut\n"},
        {"/rooted", "/\n  rooted\n"},
    };
    for (const Case& k : cases) {
        const Bytes zip = MakeZip({{k.name, 7}});
        CMemoryArchiveSource source(zip.data(), zip.size());
        CArchiveCataloger c;
        ASSERT_TRUE(c.OpenSource(source, ARCHIVE_ZIP)) << k.name;
        std::string out;
        Walk(c, u"", 0, &out);
        // Drop the sizes: only the shape matters here.
        std::string shape;
        // Drops everything from a space followed by a digit up to the newline, keeping the
        // newline, so "a/ 0\n" becomes "a/\n".
        for (size_t i = 0; i < out.size(); ++i) {
            if (out[i] == ' ' && (i + 1 < out.size()) && isdigit(uint8_t(out[i + 1]))) {
                while (i < out.size() && out[i] != '\n') ++i;
            }
            if (i < out.size()) shape += out[i];
        }
        EXPECT_EQ(shape, k.listing) << k.name;
    }
}

TEST(ArchiveCataloger, NameOf65535BytesIsListed) {
    // 65535 is the longest name the 16-bit length field can hold.
    const std::string name(65535, 'x');
    const Bytes zip = MakeZip({{name, 1}});
    CMemoryArchiveSource source(zip.data(), zip.size());
    CArchiveCataloger c;
    ASSERT_TRUE(c.OpenSource(source, ARCHIVE_ZIP));
    ASSERT_EQ(c.Entries().size(), 1u);
    EXPECT_EQ(c.Entries()[0].path.size(), 65535u);
}

TEST(ArchiveCataloger, NamesAreReadInTheAnsiCodePage) {
    // Byte 0xE9 lies outside ASCII. The expected path converts the same 8 bytes with FromAnsi.
    const Bytes zip = MakeZip({{"caf\xE9.txt", 1}});
    CMemoryArchiveSource source(zip.data(), zip.size());
    CArchiveCataloger c;
    ASSERT_TRUE(c.OpenSource(source, ARCHIVE_ZIP));
    EXPECT_EQ(c.Entries()[0].path, platform::FromAnsi("caf\xE9.txt", 8));
}

TEST(ArchiveCataloger, UnknownKindsAreRefused) {
    const Bytes zip = MakeZip({{"a", 1}});
    // Each of these kinds is refused as NotThisFormat and leaves the list empty.
    for (uint32_t kind : {1u, 4u, 0xFFFFFFFFu}) {
        CMemoryArchiveSource source(zip.data(), zip.size());
        CArchiveCataloger c;
        EXPECT_FALSE(c.OpenSource(source, kind)) << kind;
        EXPECT_EQ(c.Status(), ArchiveStatus::NotThisFormat);
        EXPECT_TRUE(c.Entries().empty());
    }
}

TEST(ArchiveCataloger, CloseEmptiesTheList) {
    const Bytes zip = MakeZip({{"a/b", 1}});
    CMemoryArchiveSource source(zip.data(), zip.size());
    CArchiveCataloger c;
    ASSERT_TRUE(c.OpenSource(source, ARCHIVE_ZIP));
    // After Close, FindNext finds nothing and AddImpliedFolders has no list to work on.
    EXPECT_TRUE(c.Close());
    platform::FindData data;
    uint32_t cursor = 0;
    EXPECT_FALSE(c.FindNext(u"", &cursor, &data));
    EXPECT_FALSE(c.AddImpliedFolders());
}
