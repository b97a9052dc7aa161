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
    for (uint32_t cursor = 0; c.FindNext(folder, &cursor, &data);) {
        *out += std::string(size_t(depth) * 2, ' ') + platform::ToUtf8(data.name) +
                (data.attributes & platform::kAttrDirectory ? "/" : "") + " " +
                std::to_string(data.size) + "\n";
        if (data.attributes & platform::kAttrDirectory) {
            Walk(c, folder + data.name + u"\\", depth + 1, out);
        }
    }
}

std::string Listing(const Bytes& bytes, uint32_t kind, bool* opened = nullptr) {
    CMemoryArchiveSource source(bytes.data(), bytes.size());
    CArchiveCataloger c;
    const bool ok = c.OpenSource(source, kind);
    if (opened) *opened = ok;
    std::string out;
    if (ok) Walk(c, u"", 0, &out);
    return out;
}

platform::FileTime Stamp(uint32_t dos) {
    platform::FileTime t;
    EXPECT_TRUE(platform::DosDateTimeToFileTime(uint16_t(dos >> 16), uint16_t(dos), &t));
    return t;
}

}  // namespace

TEST(ArchiveCataloger, FilesComeBeforeImpliedFoldersInEachFolder) {
    const Bytes zip = MakeZip({{"a/b/c.txt", 3}, {"top.txt", 1}, {"a/d.txt", 4}});
    EXPECT_EQ(Listing(zip, ARCHIVE_ZIP),
              "top.txt 1\n"
              "a/ 0\n"
              "  d.txt 4\n"
              "  b/ 0\n"
              "    c.txt 3\n");
}

TEST(ArchiveCataloger, ImpliedFolderTakesTheTimeOfTheFirstFileBelowIt) {
    const uint32_t early = (uint32_t((1999 - 1980) << 9 | 1 << 5 | 2) << 16) | (3 << 11);
    const Bytes zip = MakeZip({{"a/b/c.txt", 1, early}, {"a/d.txt", 1}});
    CMemoryArchiveSource source(zip.data(), zip.size());
    CArchiveCataloger c;
    ASSERT_TRUE(c.OpenSource(source, ARCHIVE_ZIP));
    ASSERT_EQ(c.Entries().size(), 4u);
    for (size_t i = 2; i < 4; ++i) {
        const CArchiveItem& folder = c.Entries()[i];
        EXPECT_EQ(folder.kind, 1u);
        EXPECT_EQ(folder.lastWriteTime.Value(), Stamp(early).Value())
            << platform::ToUtf8(folder.path);
    }
    EXPECT_EQ(c.Entries()[2].path, u"a\\b");
    EXPECT_EQ(c.Entries()[2].depth, 1u);
    EXPECT_EQ(c.Entries()[2].lastSeparator, 1u);
    EXPECT_EQ(c.Entries()[3].path, u"a");
    EXPECT_EQ(c.Entries()[0].lastWriteTime.Value(), Stamp(early).Value());
    EXPECT_EQ(c.Entries()[1].lastWriteTime.Value(), Stamp(kDosStamp).Value());
}

TEST(ArchiveCataloger, PathsDifferingOnlyInCaseAreSeparateFolders) {
    const Bytes zip = MakeZip({{"Dir/x", 1}, {"dir/y", 2}});
    EXPECT_EQ(Listing(zip, ARCHIVE_ZIP),
              "Dir/ 0\n"
              "  x 1\n"
              "dir/ 0\n"
              "  y 2\n");
}

TEST(ArchiveCataloger, CursorResumesAfterTheLastEntryFound) {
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
    EXPECT_FALSE(c.FindNext(u"", &cursor, &data));
    EXPECT_FALSE(c.FindNext(u"nowhere\\", &cursor, &data));
}

TEST(ArchiveCataloger, LongNamesAreCutTo259CharactersInTheFindData) {
    const std::string longName(300, 'n');
    const Bytes zip = MakeZip({{"d/" + longName, 1}});
    CMemoryArchiveSource source(zip.data(), zip.size());
    CArchiveCataloger c;
    ASSERT_TRUE(c.OpenSource(source, ARCHIVE_ZIP));
    EXPECT_EQ(c.Entries()[0].path.size(), 302u);
    platform::FindData data;
    uint32_t cursor = 0;
    ASSERT_TRUE(c.FindNext(u"d\\", &cursor, &data));
    EXPECT_EQ(data.name, std::u16string(259, u'n'));
}

TEST(ArchiveCataloger, SizesOf4GiBAndMoreKeepAll64Bits) {
    const uint64_t fiveGiB = 5ull << 30;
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
    const std::string name(65535, 'x');
    const Bytes zip = MakeZip({{name, 1}});
    CMemoryArchiveSource source(zip.data(), zip.size());
    CArchiveCataloger c;
    ASSERT_TRUE(c.OpenSource(source, ARCHIVE_ZIP));
    ASSERT_EQ(c.Entries().size(), 1u);
    EXPECT_EQ(c.Entries()[0].path.size(), 65535u);
}

TEST(ArchiveCataloger, NamesAreReadInTheAnsiCodePage) {
    const Bytes zip = MakeZip({{"caf\xE9.txt", 1}});
    CMemoryArchiveSource source(zip.data(), zip.size());
    CArchiveCataloger c;
    ASSERT_TRUE(c.OpenSource(source, ARCHIVE_ZIP));
    EXPECT_EQ(c.Entries()[0].path, platform::FromAnsi("caf\xE9.txt", 8));
}

TEST(ArchiveCataloger, UnknownKindsAreRefused) {
    const Bytes zip = MakeZip({{"a", 1}});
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
    EXPECT_TRUE(c.Close());
    platform::FindData data;
    uint32_t cursor = 0;
    EXPECT_FALSE(c.FindNext(u"", &cursor, &data));
    EXPECT_FALSE(c.AddImpliedFolders());
}
