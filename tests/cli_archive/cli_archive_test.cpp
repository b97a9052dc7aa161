// vornic-cli list-archive end to end: the built program over archives written by the real
// archivers, archives made here to show one rule each, and damaged copies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/text.h"
#include "tests/catalog/temp_folder.h"
#include "tests/cli/run_process.h"
#include "tests/scan/archive_bytes.h"

namespace {

std::string Fixture(const std::string& name) {
    return HostPath(std::string(VORNIC_TEST_DATA) + "/archives/" + name);
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(std::filesystem::path(platform::FromUtf8(path)), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder for the archives a test writes.
class CArchiveFolder {
public:
    // Writes bytes to name in the folder and returns the file's path as a user would type it.
    std::string Write(const std::string& name, const Bytes& bytes) {
        std::string path = platform::ToUtf8(m_folder.Path()) + "\\" + name;
#ifndef _WIN32
        for (char& c : path) {
            if (c == '\\') c = '/';
        }
#endif
        std::ofstream out(std::filesystem::path(platform::FromUtf8(path)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

private:
    CTempFolder m_folder;
};

PROCESSRESULT ListArchive(std::vector<std::string> args) {
    args.insert(args.begin(), "list-archive");
    return RunProcess(HostPath(VORNIC_CLI_PATH), args);
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(CliListArchive, RealArchivesListDepthFirst) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> lines;
    } cases[] = {
        // Info-ZIP with stored folder entries and files at three levels: only the empty folder
        // comes from its own entry, after the folders its files imply.
        {{Fixture("tool_zip_tree.zip")},
         {"0\t1\t0\t2021-03-04 05:06:08\ttree",
          "1\t0\t6\t2021-03-04 05:06:08\ttree\\readme.txt",
          "1\t1\t0\t2021-03-04 05:06:08\ttree\\docs",
          "2\t0\t1000\t2021-03-04 05:06:08\ttree\\docs\\notes.txt",
          "2\t1\t0\t2021-03-04 05:06:08\ttree\\docs\\old",
          "3\t0\t4\t2021-03-04 05:06:08\ttree\\docs\\old\\a.txt",
          "1\t1\t0\t2021-03-04 05:06:08\ttree\\empty"}},
        // Info-ZIP: an empty folder, a folder holding only an empty folder, and one file.
        {{Fixture("tool_zip_folders.zip")},
         {"0\t1\t0\t2021-03-04 05:06:08\ta", "1\t0\t5\t2021-03-04 05:06:08\ta\\note.txt",
          "1\t1\t0\t2021-03-04 05:06:08\ta\\b", "0\t1\t0\t2021-03-04 05:06:08\tempty"}},
        // Info-ZIP: nothing but folders.
        {{Fixture("tool_zip_only_folders.zip")},
         {"0\t1\t0\t2021-03-04 05:06:08\tx", "1\t1\t0\t2021-03-04 05:06:08\tx\\y",
          "0\t1\t0\t2021-03-04 05:06:08\tz"}},
        // LHA header level 2, named .lzh, which only --kind opens: two files, two links in
        // dir2 (files of their own name) and the empty folder dir.
        {{Fixture("lha_header2.lzh"), "--kind", "lha"},
         {"0\t0\t60\t1970-01-02 00:00:01\tfile1", "0\t0\t78\t1970-01-02 00:00:01\tfile2",
          "0\t1\t0\t1970-01-03 00:00:02\tdir2", "1\t0\t0\t1970-01-03 00:00:02\tdir2\\symlink1",
          "1\t0\t0\t1970-01-03 00:00:02\tdir2\\symlink2", "0\t1\t0\t1970-01-02 00:00:01\tdir"}},
        // RAR 2.9: files at the root first, then the folder followed by its contents.
        {{"--kind", "rar", Fixture("rar.rar")},
         {"0\t0\t20\t2011-06-26 14:53:46\ttest.txt", "0\t0\t8\t2011-06-24 09:38:34\ttestlink",
          "0\t1\t0\t2011-06-26 14:59:06\ttestdir",
          "1\t0\t20\t2011-06-26 14:59:06\ttestdir\\test.txt",
          "0\t1\t0\t2011-06-21 21:28:58\ttestemptydir"}},
        // ZIP64 member in a folder.
        {{Fixture("tool_python_zip64.zip")},
         {"0\t0\t4\t2019-12-31 23:59:58\tsmall.txt", "0\t1\t0\t2020-01-02 03:04:06\tbig",
          "1\t0\t30\t2020-01-02 03:04:06\tbig\\forced64.bin"}},
    };
    for (const auto& c : cases) {
        const PROCESSRESULT r = ListArchive(c.args);
        EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
        EXPECT_EQ(r.out, Lines(c.lines)) << c.args[0];
        EXPECT_EQ(r.err, "") << c.args[0];
    }
}

TEST(CliListArchive, EachFolderIsFollowedByItsContentsFilesFirst) {
    CArchiveFolder folder;
    const uint32_t later = kDosStamp + 1;  // DOS times count in two-second steps
    const std::string path =
        folder.Write("mixed.zip", MakeZip({{"a/b/c.txt", 1, later},
                                           {"e.txt", 2},
                                           {"a/d.txt", 3},
                                           {"a/b2/f.txt", 4},
                                           {"a/b/", 0},
                                           {"g/h.txt", 0xFFFFFFFF, kDosStamp, Zip64Extra(6000000000ull)}}));
    const PROCESSRESULT r = ListArchive({path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Lines({
                         "0\t0\t2\t2004-05-06 07:08:10\te.txt",
                         // Implied by a\b\c.txt, so both folders carry its time.
                         "0\t1\t0\t2004-05-06 07:08:12\ta",
                         "1\t0\t3\t2004-05-06 07:08:10\ta\\d.txt",
                         "1\t1\t0\t2004-05-06 07:08:12\ta\\b",
                         "2\t0\t1\t2004-05-06 07:08:12\ta\\b\\c.txt",
                         "1\t1\t0\t2004-05-06 07:08:10\ta\\b2",
                         "2\t0\t4\t2004-05-06 07:08:10\ta\\b2\\f.txt",
                         "0\t1\t0\t2004-05-06 07:08:10\tg",
                         "1\t0\t6000000000\t2004-05-06 07:08:10\tg\\h.txt",
                     }));
}

TEST(CliListArchive, KindFromTheExtensionIgnoresCaseAndTheFolderName) {
    CArchiveFolder folder;
    const Bytes zip = ReadBytes(Fixture("zip.zip"));
    const std::string expected = Lines({"0\t0\t18\t2007-05-19 12:51:30\tfile1",
                                        "0\t0\t18\t2007-05-19 13:18:52\tfile2",
                                        "0\t1\t0\t2007-05-19 12:50:50\tdir"});
    for (const char* name : {"UPPER.ZIP", "dots.in.name.Zip"}) {
        const PROCESSRESULT r = ListArchive({folder.Write(name, zip)});
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(r.out, expected) << name;
    }
    // An LHA archive named .lha is opened as LHA without being told.
    const PROCESSRESULT lha = ListArchive({folder.Write("x.LHA", ReadBytes(Fixture("lha_header1.lzh")))});
    EXPECT_EQ(lha.status, 0) << lha.err;
    EXPECT_NE(lha.out, "");
}

TEST(CliListArchive, RefusedOrDamagedArchivesFailWithAMessage) {
    CArchiveFolder folder;
    // The second central directory header of a real ZIP, its name length made to run past
    // the directory.
    Bytes badName = ReadBytes(Fixture("tool_zip_tree.zip"));
    std::vector<size_t> headers;
    for (size_t i = 0; i + 4 <= badName.size(); ++i) {
        if (badName[i] == 'P' && badName[i + 1] == 'K' && badName[i + 2] == 1 &&
            badName[i + 3] == 2) {
            headers.push_back(i);
        }
    }
    ASSERT_GE(headers.size(), 2u);
    badName[headers[1] + 28] = 0xFF;
    badName[headers[1] + 29] = 0xFF;
    const Bytes zip = ReadBytes(Fixture("zip.zip"));
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{folder.Write("bad-name.zip", badName)}, "directory is damaged"},
        {{folder.Write("cut.zip", Bytes(zip.begin(), zip.end() - 30))}, "is not a ZIP archive"},
        {{folder.Write("text.zip", Bytes{'h', 'e', 'l', 'l', 'o', '\n'})}, "is not a ZIP archive"},
        {{Fixture("rar5_stored.rar")}, "is not a RAR archive"},
        {{Fixture("rar.rar"), "--kind", "lha"}, "is not an LHA archive"},
        {{Fixture("7zip_copy.7z"), "--kind", "zip"}, "is not a ZIP archive"},
        {{folder.Write("empty.rar", Bytes{})}, "is not a RAR archive"},
        // Entries whose names are nothing but separators name no folder: nothing to list.
        {{folder.Write("folders.zip", MakeZip({{"/", 0}, {"//", 0}}))}, "holds no entries"},
        {{Fixture("no-such-archive.zip")}, "cannot read"},
    };
    for (const auto& c : cases) {
        const PROCESSRESULT r = ListArchive(c.args);
        EXPECT_EQ(r.status, 1) << c.args[0] << ": " << r.out;
        EXPECT_EQ(r.out, "") << c.args[0];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args[0] << ": " << r.err;
    }
}

TEST(CliListArchive, ADamagedRarListsWhatCameBeforeTheDamage) {
    CArchiveFolder folder;
    // Cut in the middle of the second file header.
    const Bytes rar = ReadBytes(Fixture("rar.rar"));
    const PROCESSRESULT r = ListArchive({folder.Write("cut.rar", Bytes(rar.begin(), rar.begin() + 120))});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Lines({"0\t0\t20\t2011-06-26 14:53:46\ttest.txt"}));
    EXPECT_NE(r.err.find("ends in damage"), std::string::npos) << r.err;
}

TEST(CliListArchive, CommandLineMistakesAreUsageErrors) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "needs the archive to list"},
        {{Fixture("lha_header0.lzh")}, "give --kind zip|rar|lha"},
        {{Fixture("7zip_copy.7z")}, "give --kind zip|rar|lha"},
        {{Fixture("zip.zip"), "--kind"}, "option '--kind' needs zip, rar or lha"},
        {{Fixture("zip.zip"), "--kind", "7z"}, "unknown archive kind '7z'"},
        {{Fixture("zip.zip"), Fixture("rar.rar")}, "takes one file"},
        {{Fixture("zip.zip"), "--deep"}, "unknown option '--deep'"},
    };
    for (const auto& c : cases) {
        const PROCESSRESULT r = ListArchive(c.args);
        const std::string shown = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << shown << ": " << r.err;
    }
}

}  // namespace
