// The readers over archives written by real archivers and by the tools on the build machine,
// read from files through the file layer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "module/scan/archive_cataloger.h"
#include "platform/file.h"
#include "platform/text.h"
#include "platform/time.h"

namespace {

// A path of the build machine as the file layer takes it: backslashes, and under Wine the
// drive that maps the Unix root.
std::u16string NativePath(const std::string& unixPath) {
    std::u16string path = platform::FromUtf8(unixPath);
    for (char16_t& c : path) {
        if (c == u'/') c = u'\\';
    }
#ifdef _WIN32
    path = u"Z:" + path;
#endif
    return path;
}

std::u16string DataFile(const std::string& name) {
    return NativePath(std::string(VORNIC_TEST_DATA) + "/archives/" + name);
}

// Every entry as "kind depth size YYYY-MM-DD HH:MM:SS path", in list order.
std::string Dump(const CArchiveCataloger& c) {
    std::string out;
    for (const CArchiveItem& e : c.Entries()) {
        platform::SystemTime st;
        platform::FileTimeToSystemTime(e.lastWriteTime, &st);
        char line[96];
        std::snprintf(line, sizeof line, "%u %u %llu %04u-%02u-%02u %02u:%02u:%02u ", e.kind,
                      e.depth, static_cast<unsigned long long>(e.size), st.wYear, st.wMonth,
                      st.wDay, st.wHour, st.wMinute, st.wSecond);
        out += line + platform::ToUtf8(e.path) + "\n";
    }
    return out;
}

}  // namespace

TEST(ArchiveFixtures, ListsArchivesOfRealArchivers) {
    struct Case {
        const char* file;
        uint32_t kind;
        const char* listing;
    };
    const Case cases[] = {
        {"zip.zip", ARCHIVE_ZIP,
         "0 0 18 2007-05-19 12:51:30 file1\n"
         "0 0 18 2007-05-19 13:18:52 file2\n"
         "1 0 0 2007-05-19 12:50:50 dir\n"},
        {"zip_comment_stored_1.zip", ARCHIVE_ZIP,
         "0 0 0 2012-11-06 16:07:02 file0\n"
         "0 0 23 2012-11-06 15:29:56 build.sh\n"},
        {"zip_msdos.zip", ARCHIVE_ZIP,
         "0 0 0 2016-04-02 18:16:32 abc\n"
         "0 0 0 2016-04-02 18:39:32 def\n"
         "0 1 0 2016-04-02 18:39:30 def\\foo\n"
         "0 0 0 2016-04-02 18:40:42 jkl\n"
         "1 0 0 2016-04-02 18:39:30 def\n"
         "1 0 0 2016-04-02 18:16:44 ghi\n"
         "1 0 0 2016-04-02 18:16:44 mno\n"},
        {"zip_zip64a.zip", ARCHIVE_ZIP, "0 0 6 2013-11-24 15:10:30 -\n"},
        {"tool_zip_tree.zip", ARCHIVE_ZIP,
         "0 1 6 2021-03-04 05:06:08 tree\\readme.txt\n"
         "0 2 1000 2021-03-04 05:06:08 tree\\docs\\notes.txt\n"
         "0 3 4 2021-03-04 05:06:08 tree\\docs\\old\\a.txt\n"
         "1 0 0 2021-03-04 05:06:08 tree\n"
         "1 1 0 2021-03-04 05:06:08 tree\\docs\n"
         "1 2 0 2021-03-04 05:06:08 tree\\docs\\old\n"
         "1 1 0 2021-03-04 05:06:08 tree\\empty\n"},
        {"tool_zip_folders.zip", ARCHIVE_ZIP,
         "0 1 5 2021-03-04 05:06:08 a\\note.txt\n"
         "1 0 0 2021-03-04 05:06:08 a\n"
         "1 0 0 2021-03-04 05:06:08 empty\n"
         "1 1 0 2021-03-04 05:06:08 a\\b\n"},
        {"tool_zip_only_folders.zip", ARCHIVE_ZIP,
         "1 0 0 2021-03-04 05:06:08 x\n"
         "1 1 0 2021-03-04 05:06:08 x\\y\n"
         "1 0 0 2021-03-04 05:06:08 z\n"},
        {"tool_python_zip64.zip", ARCHIVE_ZIP,
         "0 1 30 2020-01-02 03:04:06 big\\forced64.bin\n"
         "0 0 4 2019-12-31 23:59:58 small.txt\n"
         "1 0 0 2020-01-02 03:04:06 big\n"},
        {"rar.rar", ARCHIVE_RAR,
         "0 0 20 2011-06-26 14:53:46 test.txt\n"
         "0 0 8 2011-06-24 09:38:34 testlink\n"
         "0 1 20 2011-06-26 14:59:06 testdir\\test.txt\n"
         "1 0 0 2011-06-26 14:59:06 testdir\n"
         "1 0 0 2011-06-21 21:28:58 testemptydir\n"},
        {"rar_windows.rar", ARCHIVE_RAR,
         "0 1 16 2011-08-18 12:11:24 testdir\\test.txt\n"
         "0 0 16 2011-08-18 12:11:24 test.txt\n"
         "0 0 441 2011-08-18 12:14:14 testshortcut.lnk\n"
         "1 0 0 2011-08-18 12:11:24 testdir\n"
         "1 0 0 2011-08-18 12:11:50 testemptydir\n"},
        {"rar_subblock.rar", ARCHIVE_RAR, "0 0 20 2011-06-26 14:53:46 test.txt\n"},
        // Levels 0 and 1 hold folder members, symbolic links stored as -lhd- members named
        // "link|target" (level 1 splits that between folder and name) and files with DOS
        // times. The folder dir2 is implied by the link inside it and takes its time.
        {"lha_header0.lzh", ARCHIVE_LHA,
         "0 1 0 2098-01-03 09:00:02 dir2\\symlink1\n"
         "0 1 0 2098-01-03 09:00:02 dir2\\symlink2\n"
         "0 0 60 2098-01-02 09:00:00 file1\n"
         "0 0 78 2098-01-02 09:00:00 file2\n"
         "1 0 0 2098-01-03 09:00:02 dir2\n"
         "1 0 0 2098-01-02 09:00:00 dir\n"},
        {"lha_header1.lzh", ARCHIVE_LHA,
         "0 1 0 2098-01-03 09:00:02 dir2\\symlink1\n"
         "0 1 0 2098-01-03 09:00:02 dir2\\symlink2\n"
         "0 0 60 2098-01-02 09:00:00 file1\n"
         "0 0 78 2098-01-02 09:00:00 file2\n"
         "1 0 0 2098-01-03 09:00:02 dir2\n"
         "1 0 0 2098-01-02 09:00:00 dir\n"},
    };
    for (const Case& k : cases) {
        CArchiveCataloger c;
        EXPECT_TRUE(c.Open(DataFile(k.file), k.kind)) << k.file;
        EXPECT_EQ(c.Status(), ArchiveStatus::Listed) << k.file;
        EXPECT_EQ(Dump(c), k.listing) << k.file;
    }
}

TEST(ArchiveFixtures, Level2HeadersCarryUnixTimes) {
    CArchiveCataloger c;
    ASSERT_TRUE(c.Open(DataFile("lha_header2.lzh"), ARCHIVE_LHA));
    // The two links of dir2, the two files, then the folders dir2 and dir.
    ASSERT_EQ(c.Entries().size(), 6u);
    EXPECT_EQ(c.Entries()[0].path, u"dir2\\symlink1");
    EXPECT_EQ(c.Entries()[2].path, u"file1");
    EXPECT_EQ(c.Entries()[3].path, u"file2");
    EXPECT_EQ(c.Entries()[3].size, 78u);
    EXPECT_EQ(c.Entries()[5].path, u"dir");
    EXPECT_EQ(c.Entries()[5].kind, 1u);
    // 1970-01-02 00:00:01 UTC, shown as the machine's local time like the DOS times.
    platform::FileTime utc = platform::FileTime::FromValue((11644473600ull + 86401) * 10000000);
    platform::FileTime local;
    ASSERT_TRUE(platform::FileTimeToLocalFileTime(utc, &local));
    EXPECT_EQ(c.Entries()[2].lastWriteTime.Value(), local.Value());
}

TEST(ArchiveFixtures, RefusesWhatItCannotList) {
    struct Case {
        const char* file;
        uint32_t kind;
        ArchiveStatus status;
    };
    const Case cases[] = {
        {"rar5_stored.rar", ARCHIVE_RAR, ArchiveStatus::NotThisFormat},
        {"7zip_copy.7z", ARCHIVE_ZIP, ArchiveStatus::NotThisFormat},
        {"7zip_copy.7z", ARCHIVE_RAR, ArchiveStatus::NotThisFormat},
        {"7zip_copy.7z", ARCHIVE_LHA, ArchiveStatus::NotThisFormat},
        {"rar.rar", ARCHIVE_ZIP, ArchiveStatus::NotThisFormat},
        {"zip.zip", ARCHIVE_LHA, ArchiveStatus::NotThisFormat},
        // Its headers are encrypted: nothing can be listed without the password.
        {"rar4_encrypted_filenames.rar", ARCHIVE_RAR, ArchiveStatus::Listed},
        // Level 3 is not read: the first header already ends the list.
        {"lha_header3.lzh", ARCHIVE_LHA, ArchiveStatus::Damaged},
        {"no such file.zip", ARCHIVE_ZIP, ArchiveStatus::ReadFailed},
    };
    for (const Case& k : cases) {
        CArchiveCataloger c;
        EXPECT_FALSE(c.Open(DataFile(k.file), k.kind)) << k.file;
        EXPECT_EQ(c.Status(), k.status) << k.file;
        EXPECT_TRUE(c.Entries().empty()) << k.file;
    }
}

// Every archive of the shared collection, opened as each kind: listed, refused or cut short,
// never a crash, a hang or a read out of bounds (the sanitizer build checks the last).
TEST(ArchiveFixtures, SurvivesEveryArchiveOfTheSharedCollection) {
    const std::u16string folder = NativePath(VORNIC_SHARED_ARCHIVES);
    platform::FolderListing listing;
    platform::FindData data;
    if (!listing.First(folder, &data)) GTEST_SKIP() << "no shared archive collection here";
    int files = 0;
    int listed = 0;
    do {
        if (data.attributes & platform::kAttrDirectory) continue;
        ++files;
        for (uint32_t kind : {ARCHIVE_ZIP, ARCHIVE_LHA, ARCHIVE_RAR}) {
            CArchiveCataloger c;
            if (c.Open(folder + u"\\" + data.name, kind)) {
                ++listed;
                uint32_t cursor = 0;
                platform::FindData entry;
                while (c.FindNext(u"", &cursor, &entry)) {
                }
            }
            EXPECT_NE(c.Status(), ArchiveStatus::ReadFailed) << platform::ToUtf8(data.name);
        }
    } while (listing.Next(&data));
    EXPECT_GT(files, 100);
    EXPECT_GT(listed, 50);
}
