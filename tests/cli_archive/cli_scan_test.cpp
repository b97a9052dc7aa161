// vornic-cli scan end to end where it can go wrong: a source that cannot be read at all, one
// that is empty, archives that hold folders only, and a disk that fills up during the scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/text.h"
#include "tests/catalog/temp_folder.h"
#include "tests/cli/run_process.h"

namespace {

// A folder path as the user would type it on this platform.
std::string Typed(const std::u16string& folder) {
    std::string path = platform::ToUtf8(folder);
#ifndef _WIN32
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
#endif
    return path;
}

std::string Join(const std::string& folder, const std::string& name) {
#ifdef _WIN32
    return folder + "\\" + name;
#else
    return folder + "/" + name;
#endif
}

void CopyFixture(const std::string& name, const std::string& to) {
    const std::string from = std::string(VORNIC_TEST_DATA) + "/archives/" + name;
    std::ifstream in(std::filesystem::path(platform::FromUtf8(from)), std::ios::binary);
    std::ofstream out(std::filesystem::path(platform::FromUtf8(to)), std::ios::binary);
    out << in.rdbuf();
}

class CliScan : public ::testing::Test {
protected:
    void SetUp() override {
        m_db = Join(Typed(m_folder.Path()), "db");
        ASSERT_EQ(Cli({"init"}).status, 0);
    }
    PROCESSRESULT Cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"--db", m_db});
        return RunProcess(HostPath(VORNIC_CLI_PATH), args, {"VORNIC_DB"});
    }

    CTempFolder m_folder;
    std::string m_db;
};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST_F(CliScan, ASourceThatCannotBeReadLeavesNoCatalog) {
    const std::string missing = Join(Typed(m_folder.Path()), "no such folder");
    const PROCESSRESULT r = Cli({"scan", "--name", "Missing", missing});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Contains(r.err, "Error scanning source directory.")) << r.err;
    const PROCESSRESULT disks = Cli({"disks"});
    EXPECT_EQ(disks.status, 0) << disks.err;
    EXPECT_EQ(disks.out, "");
    const PROCESSRESULT check = Cli({"check"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;

    // A folder that exists and holds nothing is a valid, empty catalog.
    const std::string empty = Join(Typed(m_folder.Path()), "empty");
    std::filesystem::create_directory(std::filesystem::path(platform::FromUtf8(empty)));
    const PROCESSRESULT e = Cli({"scan", "--name", "Empty", empty});
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.out, "disk\t1\n");
    EXPECT_EQ(Cli({"tree", "1"}).out, "");
}

TEST_F(CliScan, FoldersStoredInArchivesAreCatalogued) {
    const std::string source = Join(Typed(m_folder.Path()), "src");
    std::filesystem::create_directory(std::filesystem::path(platform::FromUtf8(source)));
    CopyFixture("tool_zip_only_folders.zip", Join(source, "only.zip"));
    CopyFixture("tool_zip_folders.zip", Join(source, "mixed.zip"));
    const PROCESSRESULT r = Cli({"scan", "--name", "Archives", source});
    ASSERT_EQ(r.status, 0) << r.err;
    const PROCESSRESULT tree = Cli({"tree", "1"});
    ASSERT_EQ(tree.status, 0) << tree.err;
    // Paths with their item types: 5 a listed archive, 3 a folder inside it, 4 a file inside.
    std::vector<std::string> typed;
    size_t at = 0;
    while (at < tree.out.size()) {
        size_t end = tree.out.find('\n', at);
        if (end == std::string::npos) end = tree.out.size();
        const std::string line = tree.out.substr(at, end - at);
        at = end + 1;
        std::vector<std::string> fields;
        size_t from = 0;
        for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            fields.push_back(line.substr(from, tab - from));
        fields.push_back(line.substr(from));
        ASSERT_EQ(fields.size(), 6u) << line;
        typed.push_back(fields[2] + " " + fields[5]);
    }
    std::sort(typed.begin(), typed.end());
    EXPECT_EQ(typed, (std::vector<std::string>{"3 mixed.zip\\a", "3 mixed.zip\\a\\b",
                                               "3 mixed.zip\\empty", "3 only.zip\\x",
                                               "3 only.zip\\x\\y", "3 only.zip\\z",
                                               "4 mixed.zip\\a\\note.txt", "5 mixed.zip",
                                               "5 only.zip"}))
        << tree.out;
}

#ifndef _WIN32
// A scan onto a disk that fills up: a small memory file system of its own, in a private mount
// namespace, nearly full before the scan starts. The scan stops at the first item that does
// not fit, says the catalog is incomplete and how many items it holds, and those items read
// back without repair.
TEST(CliScanDiskFull, TheFirstItemThatDoesNotFitEndsTheScan) {
    CTempFolder mount;
    CTempFolder source;
    const std::string src = Typed(source.Path());
    for (int d = 0; d < 20; ++d) {
        const std::string folder = src + "/folder" + std::to_string(d);
        std::filesystem::create_directory(folder);
        for (int f = 0; f < 100; ++f)
            std::ofstream(folder + "/a file with a rather long name " + std::to_string(f));
    }
    const std::string script =
        "mount -t tmpfs -o size=256k tmpfs \"$0\" || exit 100\n"
        "\"$1\" --db \"$0/db\" init || exit 101\n"
        "dd if=/dev/zero of=\"$0/fill\" bs=4k count=40 2>/dev/null\n"
        "\"$1\" --db \"$0/db\" scan --name Big \"$2\"; echo \"scan $?\"\n"
        "\"$1\" --db \"$0/db\" tree 1 | wc -l; echo \"tree $?\"\n"
        "\"$1\" --db \"$0/db\" check; echo \"check $?\"\n";
    const PROCESSRESULT r =
        RunProcess("/usr/bin/unshare",
                   {"-m", "sh", "-c", script, Typed(mount.Path()), VORNIC_CLI_PATH, src},
                   {"VORNIC_DB"});
    if (r.status == 100 || r.status == 1) GTEST_SKIP() << "no private mount namespace: " << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string prefix = "vornic-cli: disk full: the catalog \"Big\" is incomplete (";
    const size_t at = r.err.find(prefix);
    ASSERT_NE(at, std::string::npos) << r.err;
    const unsigned long written = std::stoul(r.err.substr(at + prefix.size()));
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, 2020u);
    EXPECT_TRUE(Contains(r.err, "items written); delete it and scan again once there is room"))
        << r.err;
    EXPECT_EQ(r.out, "disk\t1\nscan 1\n" + std::to_string(written) + "\ntree 0\ncheck 0\n");
}
#endif
