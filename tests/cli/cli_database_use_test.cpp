// vornic-cli on databases that cannot simply be used: a mistyped or unreadable --db, tables
// another program holds (with and without --wait), a read-only database, a name pattern that is
// too long, names that would break the output, and --json. Real processes throughout; the
// holding "other program" is this test process, which keeps tables open for writing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "module/catalog/catalog_database.h"
#include "module/tablestore/data_table.h"
#include "platform/text.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/cli/run_process.h"

#ifdef _WIN32
#include <windows.h>
#undef DeleteFile  // the platform layer's own name
#else
#include <sys/stat.h>
#endif

namespace {

// The path as a user of this platform would type it.
std::string NativePath(const std::u16string& path) {
    // Only builds other than Windows turn backslashes into slashes; on Windows the path is used as
    // stored.
    std::string text = platform::ToUtf8(path);
#ifndef _WIN32
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
#endif
    return text;
}

// Runs vornic-cli on the database in path; whatever this process holds open stays open.
PROCESSRESULT CliOn(const std::u16string& path, std::vector<std::string> args) {
    // --db goes before every other argument, so each command can add its own options after it.
    args.insert(args.begin(), {"--db", NativePath(path)});
    return RunProcess(HostPath(VORNIC_CLI_PATH), args, {"VORNIC_DB"});
}

std::string Joined(const std::vector<std::string>& args) {
    std::string text;
    // The arguments are joined with single spaces, with no quoting, and the result only appears in
    // failure messages.
    for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
    return text;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Groups 1 "Backups" and 2 "Fotos"; disk 1 "Summer" in group 2 holding docs\a.txt.
struct SMALLDATABASE {
    SMALLDATABASE() {
        EXPECT_EQ(db.AddGroup(u"Backups"), 1u);
        EXPECT_EQ(db.AddGroup(u"Fotos"), 2u);
        EXPECT_EQ(db.AddDisk(u"Summer", 2, kDiskHard, 0, &file), 1u);
        EXPECT_TRUE(db.AddItem(file, 1, 0, kItemFolder, u"docs"));
        EXPECT_TRUE(db.AddItem(file, 2, 1, kItemFile, u"a.txt", 10));
        // Closing all tables leaves the rows on disk and nothing held open by this process when
        // the CLI runs in its own process.
        TheCatalogDatabase().Tables().CloseAll();
    }
    CCatalogFixture db;
    std::u16string file;
};

// The read-only commands with what each prints on the database when nothing is in the way.
struct READCASE {
    std::vector<std::string> args;
    PROCESSRESULT expected;
};
// Runs each read command once while nothing is in the way and keeps its output as the expected
// result, which later runs under a holder or a read-only folder must repeat.
std::vector<READCASE> ReadCommands(const std::u16string& path) {
    std::vector<READCASE> cases;
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"groups"}, {"disks", "--json"}, {"ls", "1"}, {"tree", "1"}, {"search", "a.txt"},
             {"state"}}) {
        cases.push_back({args, CliOn(path, args)});
        // Each baseline must succeed and print something; otherwise the later comparisons would
        // show nothing.
        EXPECT_EQ(cases.back().expected.status, 0) << Joined(args);
        EXPECT_NE(cases.back().expected.out, "") << Joined(args);
    }
    return cases;
}

// ---------------------------------------------------------------------------------------------
// Causes

TEST(CliCauses, EachUnusableDatabaseFolderIsNamedForWhatItIs) {
    CTempFolder temp;
    // A plain file stands where the database folder should be.
    const std::u16string file = temp.Path() + u"\\plain.txt";
    { std::ofstream(NativePath(file)) << "x"; }
    const std::u16string empty = temp.Path() + u"\\empty";
    ASSERT_TRUE(platform::CreateDirectoryTree(empty));
    const struct {
        const char* what;
        std::u16string path;
        const char* cause;
    } cases[] = {
        {"a file", file, "not a database folder"},
        {"a missing folder", temp.Path() + u"\\none", "no such folder"},
        {"a folder without tables", empty, "not a database folder"},
    };
    // Read and write commands alike must report the same cause for each folder.
    const std::vector<std::vector<std::string>> commands = {
        {"groups"}, {"disks"}, {"ls", "1"}, {"search", "x"}, {"group-create"},
        {"rename", "disk", "1", "x"}, {"move", "1", "--to", "0"}, {"repair"}, {"export", "x.vnx"},
    };
    for (const auto& c : cases) {
        for (const auto& args : commands) {
            const PROCESSRESULT r = CliOn(c.path, args);
            EXPECT_EQ(r.status, 1) << c.what << ": " << Joined(args) << "\n" << r.err;
            EXPECT_TRUE(Contains(r.err, c.cause)) << c.what << ": " << Joined(args) << "\n"
                                                  << r.err;
            // No error may contain this text, for any folder or command.
            EXPECT_FALSE(Contains(r.err, "Vezu Daru")) << c.what << ": " << Joined(args);
            // A failure prints nothing on stdout.
            EXPECT_EQ(r.out, "") << c.what << ": " << Joined(args);
        }
    }
}

#ifndef _WIN32
// A folder the user may not look into: the tests run as root, so the program is run as the
// unprivileged "nobody" (setpriv), which root's private folder turns away.
TEST(CliCauses, AFolderWithoutPermissionIsNamed) {
    SMALLDATABASE s;
    // A trial run of /bin/true as nobody decides whether to skip, so a machine where setpriv
    // cannot switch users does not fail the test.
    if (RunProcess("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                        "/bin/true"}).status != 0)
        GTEST_SKIP() << "setpriv cannot run a program as nobody here";
    const std::string path = NativePath(s.db.Path());
    // Mode 0700 shuts out every user but the owner, which is root here.
    ASSERT_EQ(::chmod(path.c_str(), 0700), 0);
    for (const auto& args : std::vector<std::vector<std::string>>{{"disks"}, {"group-create"}}) {
        std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                        VORNIC_CLI_PATH, "--db", path};
        all.insert(all.end(), args.begin(), args.end());
        // setpriv switches to uid and gid 65534 with no extra groups and then runs the CLI with
        // --db on the shut folder.
        const PROCESSRESULT r = RunProcess("/usr/bin/setpriv", all, {"VORNIC_DB"});
        EXPECT_EQ(r.status, 1) << Joined(args);
        EXPECT_TRUE(Contains(r.err, "permission denied")) << Joined(args) << ": " << r.err;
    }
    ::chmod(path.c_str(), 0755);
}
#endif

// A damaged catalog list is a table that needs repair, not a missing disk.
TEST(CliCauses, ATableThatNeedsRepairIsNotReportedAsAMissingRow) {
    SMALLDATABASE s;
    // Staling the disks table's indexes means every command that reads disk rows meets a table
    // needing repair.
    ASSERT_TRUE(s.db.MakeIndexesStale(kDisksTable));
    // Nothing stays open in this process while the CLI runs.
    TheCatalogDatabase().Tables().CloseAll();
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"rename", "disk", "1", "x"}, {"move", "1", "--to", "1"}, {"ls", "1"}}) {
        const PROCESSRESULT r = CliOn(s.db.Path(), args);
        EXPECT_EQ(r.status, 1) << Joined(args);
        EXPECT_TRUE(Contains(r.err, "needs repair")) << Joined(args) << ": " << r.err;
        EXPECT_FALSE(Contains(r.err, "no disk")) << Joined(args) << ": " << r.err;
    }
    // After repair the same rename succeeds, which ties the earlier failures to the damage.
    EXPECT_EQ(CliOn(s.db.Path(), {"repair"}).status, 0);
    EXPECT_EQ(CliOn(s.db.Path(), {"rename", "disk", "1", "x"}).status, 0);
}

// ---------------------------------------------------------------------------------------------
// Another program holds the database

// Holds the two fixed tables open for writing, as a program in the middle of a change does.
class CHolder {
public:
    // Tables obtained through the manager stay open as long as these pointers live.
    CHolder() {
        EXPECT_TRUE(TheCatalogDatabase().GetTable(kGroupsTable, m_groups));
        EXPECT_TRUE(TheCatalogDatabase().GetTable(kDisksTable, m_disks));
    }
    ~CHolder() { Release(); }
    // Both pointers are dropped before CloseAll so the manager can close the tables. Tests call
    // this early, and the destructor calls it again.
    void Release() {
        m_groups.Release();
        m_disks.Release();
        TheCatalogDatabase().Tables().CloseAll();
    }

private:
    tablestore::CDataTablePtr m_groups;
    tablestore::CDataTablePtr m_disks;
};

TEST(CliInUse, WritersAreToldTheDatabaseIsInUseAndReadersGoOn) {
    SMALLDATABASE s;
    // The baselines are taken before the holder opens the tables.
    const std::vector<READCASE> reads = ReadCommands(s.db.Path());
    CHolder holder;
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"group-create"}, {"rename", "group", "1", "x"}, {"move", "1", "--to", "1"},
             {"delete", "group", "1", "--yes"}}) {
        const PROCESSRESULT r = CliOn(s.db.Path(), args);
        EXPECT_EQ(r.status, 1) << Joined(args);
        EXPECT_TRUE(Contains(r.err, "the database is in use by another program"))
            << Joined(args) << ": " << r.err;
        EXPECT_EQ(r.out, "") << Joined(args);
    }
    // A short wait that runs out ends the same way.
    const PROCESSRESULT waited = CliOn(s.db.Path(), {"--wait", "1", "group-create"});
    EXPECT_EQ(waited.status, 1);
    EXPECT_TRUE(Contains(waited.err, "in use by another program")) << waited.err;
    // Readers under the holder must print exactly what they printed before it.
    for (const READCASE& c : reads) {
        const PROCESSRESULT r = CliOn(s.db.Path(), c.args);
        EXPECT_EQ(r.status, 0) << Joined(c.args) << ": " << r.err;
        EXPECT_EQ(r.out, c.expected.out) << Joined(c.args);
    }
    holder.Release();
    // After the release the groups list is unchanged, so none of the refused writes took effect.
    EXPECT_EQ(CliOn(s.db.Path(), {"groups"}).out, "1\tBackups\n2\tFotos\n");
}

TEST(CliInUse, WaitingWritersGoOnOnceTheHolderLetsGo) {
    SMALLDATABASE s;
    CHolder holder;
    PROCESSRESULT waited;
    // The waiter runs on another thread so that this thread can let go while the CLI waits for up
    // to 30 seconds.
    std::thread waiter([&] { waited = CliOn(s.db.Path(), {"--wait", "30", "group-create"}); });
    // The sleep gives the CLI time to start waiting before the release; a CLI that starts later
    // would simply find the tables free.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    holder.Release();
    waiter.join();
    EXPECT_EQ(waited.status, 0) << waited.err;
    // The new group gets id 3, after Backups and Fotos, together with the default name.
    EXPECT_EQ(waited.out, "3\tNew Group\n");
}

TEST(CliInUse, ParallelWaitingGroupCreatesGetDistinctIds) {
    CCatalogFixture db;
    // Closing all tables leaves the fresh database free for the six CLI processes.
    TheCatalogDatabase().Tables().CloseAll();
    constexpr int kProcesses = 6;
    std::vector<PROCESSRESULT> results(kProcesses);
    std::vector<std::thread> threads;
    for (int i = 0; i < kProcesses; ++i) {
        threads.emplace_back([&, i] {
            results[i] = CliOn(db.Path(), {"--wait", "60", "group-create", "--name",
                                           "G" + std::to_string(i)});
        });
    }
    for (std::thread& t : threads) t.join();
    std::set<std::string> ids;
    for (int i = 0; i < kProcesses; ++i) {
        EXPECT_EQ(results[i].status, 0) << i << ": " << results[i].err;
        // Each output's id is the text before the first tab; ids 1 through 6 with none repeated
        // show that no two creates got the same id.
        ids.insert(results[i].out.substr(0, results[i].out.find('\t')));
    }
    EXPECT_EQ(ids, (std::set<std::string>{"1", "2", "3", "4", "5", "6"}));
    const PROCESSRESULT groups = CliOn(db.Path(), {"groups"});
    // Six lines in the groups listing show that every create was stored.
    EXPECT_EQ(std::count(groups.out.begin(), groups.out.end(), '\n'), kProcesses) << groups.out;
}

// ---------------------------------------------------------------------------------------------
// A read-only database

// Runs the listed commands on the database in path as a read-only folder: natively a read-only
// bind mount in a private mount namespace; on Windows the read-only attribute on every table
// file. Empty when this machine cannot make the folder read-only (the reason in *skip).
std::vector<PROCESSRESULT> RunReadOnly(const std::u16string& path,
                                       const std::vector<std::vector<std::string>>& commands,
                                       std::string* skip) {
    std::vector<PROCESSRESULT> results;
#ifdef _WIN32
    // Every file in the tables folder, but no subfolder, gets the read-only attribute.
    const std::u16string tables = path + u"\\Ferranes\\";
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW found;
    const std::wstring pattern(tables.begin(), tables.end());
    HANDLE find = FindFirstFileW((pattern + L"*.*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        *skip = "no table files";
        return results;
    }
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files.push_back(pattern + found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    for (const std::wstring& file : files)
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
    // Wine keeps the attribute as the file's write permission, which a root user passes by.
    const HANDLE probe = CreateFileW(files.front().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // If a write handle still opens, the attribute does not protect the files, so no command runs
    // and results stays empty.
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        *skip = "the read-only attribute does not stop writing here (Wine run by root)";
    } else {
        for (const auto& args : commands) results.push_back(CliOn(path, args));
    }
    // The attributes are restored in both branches so the fixture can delete the files.
    for (const std::wstring& file : files) SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
#else
    const std::string folder = NativePath(path);
    // A trial mount in a private namespace checks that the machine allows one before any command
    // runs.
    if (RunProcess("/usr/bin/unshare",
                   {"-m", "sh", "-c",
                    "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" \"$0\"",
                    folder})
            .status != 0) {
        *skip = "a read-only bind mount needs a private mount namespace, which is refused here";
        return results;
    }
    for (const auto& args : commands) {
        // $0 is the folder and $1 the CLI. The folder is bound onto itself and remounted
        // read-only, then the CLI is execed inside that namespace, so the read-only view never
        // reaches this process.
        std::string line = "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" \"$0\" "
                           "&& exec \"$1\" --db \"$0\"";
        // Slot 3 is filled with the script once the references to the command arguments have been
        // appended.
        std::vector<std::string> all = {"-m", "sh", "-c", "", folder, VORNIC_CLI_PATH};
        for (size_t i = 0; i < args.size(); ++i) {
            // Command argument i becomes positional parameter i + 2, after the folder and the CLI;
            // ls 1, for example, appends "$2" "$3" to the script and ls and 1 to all.
            line += " \"$" + std::to_string(i + 2) + "\"";
            all.push_back(args[i]);
        }
        all[3] = line;
        results.push_back(RunProcess("/usr/bin/unshare", all, {"VORNIC_DB"}));
    }
#endif
    return results;
}

TEST(CliReadOnly, ReadCommandsWorkAndWritesSayTheDatabaseIsReadOnly) {
    SMALLDATABASE s;
    std::vector<READCASE> reads = ReadCommands(s.db.Path());
    const std::string exported = NativePath(s.db.Path()) + "-out.vnx";
    // export only reads the database and writes its file beside the folder, not inside it, so it
    // counts among the reads; its expected output is fixed rather than taken from a baseline.
    reads.push_back({{"export", exported}, {0, "Exported 1 disk(s)\n", ""}});
    const std::vector<std::vector<std::string>> writes = {
        {"group-create"}, {"rename", "disk", "1", "x"}, {"move", "1", "--to", "1"},
        {"delete", "group", "1", "--yes"}, {"init"},
    };
    std::vector<std::vector<std::string>> commands;
    for (const READCASE& c : reads) commands.push_back(c.args);
    commands.insert(commands.end(), writes.begin(), writes.end());
    // The groups table's bytes are compared before and after to show that no write got through.
    const std::string before = ReadFileBytes(s.db.TablesFolder() + kGroupsTable + u".tbl");

    std::string skip;
    const std::vector<PROCESSRESULT> results = RunReadOnly(s.db.Path(), commands, &skip);
    // An empty result means this machine could not make the folder read-only.
    if (results.empty()) GTEST_SKIP() << skip;
    // results holds the reads first and then the writes, in the order commands was built.
    for (size_t i = 0; i < reads.size(); ++i) {
        EXPECT_EQ(results[i].status, 0) << Joined(reads[i].args) << ": " << results[i].err;
        EXPECT_EQ(results[i].out, reads[i].expected.out) << Joined(reads[i].args);
    }
    std::remove(exported.c_str());
    for (size_t i = 0; i < writes.size(); ++i) {
        const PROCESSRESULT& r = results[reads.size() + i];
        EXPECT_EQ(r.status, 1) << Joined(writes[i]);
        EXPECT_TRUE(Contains(r.err, "the database is read-only")) << Joined(writes[i]) << ": "
                                                                  << r.err;
    }
    EXPECT_EQ(ReadFileBytes(s.db.TablesFolder() + kGroupsTable + u".tbl"), before);
}

// ---------------------------------------------------------------------------------------------
// Command line and output

TEST(CliOptions, MistakesInTheNewOptionsAreUsageErrors) {
    SMALLDATABASE s;
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--wait"}, "option '--wait' needs a number of seconds"},
        {{"--wait", "soon", "groups"}, "option '--wait' needs a number of seconds"},
        {{"--wait", "-1", "groups"}, "option '--wait' needs a number of seconds"},
        {{"--wait", "86401", "groups"}, "option '--wait' needs a number of seconds"},
        {{"--json", "rename", "group", "1", "x"}, "--json does not apply"},
        {{"group-create", "--json"}, "--json does not apply"},
        {{"search", std::string(256, 'a')}, "at most 255"},
        {{"search", std::string(200, '*') + std::string(56, 'x')}, "at most 255"},
    };
    // Going by these cases, --wait rejects a missing, non-numeric or negative value as well as
    // 86401, and a pattern may hold at most 255 characters, wildcards included.
    for (const auto& c : cases) {
        const PROCESSRESULT r = CliOn(s.db.Path(), c.args);
        // Usage errors exit with 2, apart from the 1 used for database problems.
        EXPECT_EQ(r.status, 2) << Joined(c.args);
        EXPECT_TRUE(Contains(r.err, c.message)) << Joined(c.args) << ": " << r.err;
        EXPECT_EQ(r.out, "") << Joined(c.args);
    }
    // The longest pattern allowed is searched, and a search without hits prints nothing.
    const PROCESSRESULT longest = CliOn(s.db.Path(), {"search", std::string(255, 'a')});
    EXPECT_EQ(longest.status, 0) << longest.err;
    EXPECT_EQ(longest.out, "");
    // The --wait=0 form with an equals sign is accepted, and so is --json after the command.
    const PROCESSRESULT waitZero = CliOn(s.db.Path(), {"--wait=0", "groups", "--json"});
    EXPECT_EQ(waitZero.status, 0) << waitZero.err;
}

// A plain name's text as it shows in a path: backslashes not doubled.
std::string PathText(std::string plain) {
    // Erasing one backslash of each doubled pair and stepping past the other turns the plain text
    // back\\slash into back\slash.
    for (size_t at = 0; (at = plain.find("\\\\", at)) != std::string::npos; ++at)
        plain.erase(at, 1);
    return plain;
}

// Names that would break a line or a terminal: each as plain output and as JSON shows it.
TEST(CliOutput, NamesAreEscapedInPlainOutputAndExactInJson) {
    const struct {
        std::u16string name;
        std::string plain;
        std::string json;
    } cases[] = {
        {u"a\tb", "a\\tb", "\"a\\tb\""},
        {u"a b", "a b", "\"a b\""},
        {u"line\nbreak\r", "line\\nbreak\\r", "\"line\\nbreak\\r\""},
        {u"\x1b[31mred", "\\x1b[31mred", "\"\\u001b[31mred\""},
        {u"del\x7f", "del\\x7f", "\"del\\u007f\""},
        {u"c1\x85", "c1\\u0085", "\"c1\\u0085\""},
        {u"back\\slash", "back\\\\slash", "\"back\\\\slash\""},
        {u"a\\tb", "a\\\\tb", "\"a\\\\tb\""},
        {u"say \"hi\"", "say \"hi\"", "\"say \\\"hi\\\"\""},
        {u"lone\xD800", "lone\xEF\xBF\xBD", "\"lone\\ud800\""},
        {u"\xDC80low", "\xEF\xBF\xBDlow", "\"\\udc80low\""},
        {u"pair\xD83D\xDE00", "pair\xF0\x9F\x98\x80", "\"pair\xF0\x9F\x98\x80\""},
        {u"\u00e9t\u00e9", "\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\""},
    };
    CCatalogFixture db;
    std::u16string file;
    // The disk name holds a tab, which is checked in the disks JSON at the end.
    ASSERT_EQ(db.AddDisk(u"D\tisk", 0, kDiskHard, 0, &file), 1u);
    std::string plain, json, ls, lsJson;
    uint32_t id = 1;
    for (const auto& c : cases) {
        // Group ids and item ids both run 1, 2 and on in case order, and each item's size equals
        // its id.
        ASSERT_EQ(db.AddGroup(c.name), id);
        ASSERT_TRUE(db.AddItem(file, id, 0, kItemFile, c.name, id));
        plain += std::to_string(id) + "\t" + c.plain + "\n";
        json += "{\"id\":" + std::to_string(id) + ",\"name\":" + c.json + "}\n";
        ++id;
    }
    // Closing all tables leaves the rows on disk before the CLI reads them.
    TheCatalogDatabase().Tables().CloseAll();
    const PROCESSRESULT groups = CliOn(db.Path(), {"groups"});
    EXPECT_EQ(groups.status, 0) << groups.err;
    EXPECT_EQ(groups.out, plain);
    const PROCESSRESULT groupsJson = CliOn(db.Path(), {"--json", "groups"});
    EXPECT_EQ(groupsJson.status, 0) << groupsJson.err;
    EXPECT_EQ(groupsJson.out, json);

    // The same names as items: every listing escapes them alike, one record a line.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"ls", "1"}, {"tree", "1"}, {"search", "--disk", "1"}}) {
        for (bool asJson : {false, true}) {
            std::vector<std::string> all = args;
            if (asJson) all.push_back("--json");
            const PROCESSRESULT r = CliOn(db.Path(), all);
            EXPECT_EQ(r.status, 0) << Joined(all) << ": " << r.err;
            std::vector<std::string> names;
            size_t start = 0;
            // Lines are split at each newline; a trailing piece without one is dropped.
            for (size_t end; (end = r.out.find('\n', start)) != std::string::npos;
                 start = end + 1) {
                const std::string line = r.out.substr(start, end - start);
                if (asJson) {
                    // tree's JSON carries the text under path and the other commands under name.
                    // The value runs from after the colon to just before the closing brace.
                    const size_t key = line.find(args[0] == "tree" ? ",\"path\":" : ",\"name\":");
                    names.push_back(key == std::string::npos
                                        ? "malformed"
                                        : line.substr(line.find(':', key) + 1,
                                                      line.size() - 1 - line.find(':', key) - 1));
                } else {
                    // In plain output the name follows the last tab; a tab inside a name is
                    // printed escaped as \t, so rfind still finds the separator.
                    names.push_back(line.substr(line.rfind('\t') + 1));
                }
            }
            // Both sides are sorted, since the listings need not follow id order.
            std::sort(names.begin(), names.end());
            std::vector<std::string> want;
            for (const auto& c : cases) {
                // In a path the backslash is the separator and is not escaped.
                const bool path = args[0] == "tree" && !asJson;
                want.push_back(asJson ? c.json : path ? PathText(c.plain) : c.plain);
            }
            std::sort(want.begin(), want.end());
            EXPECT_EQ(names, want) << Joined(all) << "\n" << r.out;
        }
    }

    const PROCESSRESULT disks = CliOn(db.Path(), {"disks", "--json"});
    // A zero FileTime shows as the start of 1601, and the tab in the disk name is escaped.
    EXPECT_EQ(disks.out, "{\"id\":1,\"group\":0,\"type\":" + std::to_string(kDiskHard) +
                             ",\"date\":\"1601-01-01 "
                             "00:00:00\",\"date_filetime\":0,\"name\":\"D\\tisk\",\"table\":\"" +
                             platform::ToUtf8(file) + "\"}\n");
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// check, repair and search on a database with damage

void WriteBytes(const std::u16string& path, const std::string& bytes) {
    // Truncation makes the bytes replace the whole file.
    std::ofstream out(NativePath(path), std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Disks 1 "Good" and 2 "Other" with a file a.txt each; each test damages the database its own
// way and follows what check, repair, search and delete make of it.
class CCliDamageTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char16_t* names[] = {u"Good", u"Other"};
        for (uint32_t i = 0; i < 2; ++i) {
            ASSERT_EQ(m_db.AddDisk(names[i], 0, kDiskHard, 0, &m_files[i]), i + 1);
            ASSERT_TRUE(m_db.AddItem(m_files[i], 1, 0, kItemFile, u"a.txt", 5));
        }
        TheCatalogDatabase().Tables().CloseAll();
    }
    // Every CLI run is preceded by CloseAll, so this process holds nothing open.
    PROCESSRESULT Cli(std::vector<std::string> args) {
        TheCatalogDatabase().Tables().CloseAll();
        return CliOn(m_db.Path(), std::move(args));
    }
    std::u16string Table(uint32_t disk, const char16_t* extension) {
        // Disks are counted from 1, so disk 1 maps to m_files[0].
        return m_db.TablesFolder() + m_files[disk - 1] + extension;
    }
    // check's problems, one a line, and its status; nothing else on stdout.
    void ExpectCheck(int status, const std::vector<std::string>& parts) {
        const PROCESSRESULT r = Cli({"check"});
        EXPECT_EQ(r.status, status) << r.out << r.err;
        for (const std::string& part : parts)
            EXPECT_TRUE(Contains(r.out, part)) << part << "\n" << r.out;
        // A clean check must print nothing at all.
        if (status == 0) {
            EXPECT_EQ(r.out, "");
        }
    }

    CCatalogFixture m_db;
    std::u16string m_files[2];
};

TEST_F(CCliDamageTest, ASoundDatabaseChecksCleanInBothForms) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"check"}, {"check", "--json"}}) {
        const PROCESSRESULT r = Cli(args);
        EXPECT_EQ(r.status, 0) << Joined(args) << ": " << r.err;
        EXPECT_EQ(r.out, "") << Joined(args);
        EXPECT_EQ(r.err, "") << Joined(args);
    }
    // An extra argument to check is a usage error.
    EXPECT_EQ(Cli({"check", "extra"}).status, 2);
}

TEST_F(CCliDamageTest, ACatalogThatNeedsRepairIsNamedBySearchAndCheckUntilRepaired) {
    ASSERT_TRUE(m_db.MakeIndexesStale(m_files[1]));
    const std::string table = platform::ToUtf8(m_files[1]);
    // Each problem line begins with the table name, the disk id and the catalog name, separated by
    // tabs.
    ExpectCheck(1, {table + "\t2\tOther\t"});
    const PROCESSRESULT json = Cli({"check", "--json"});
    EXPECT_EQ(json.status, 1);
    EXPECT_TRUE(Contains(
        json.out, "{\"table\":\"" + table + "\",\"disk\":2,\"catalog\":\"Other\",\"problem\":\""))
        << json.out;

    const PROCESSRESULT search = Cli({"search", "a.txt"});
    // Status 3 marks a search that ran but skipped a catalog; the sound catalog's hit is still
    // printed.
    EXPECT_EQ(search.status, 3) << search.err;
    EXPECT_TRUE(Contains(search.err, "not searched: disk 2 \"Other\"")) << search.err;
    EXPECT_TRUE(Contains(search.err, "incomplete")) << search.err;
    EXPECT_TRUE(Contains(search.out, "\ta.txt\n")) << "the sound catalog's hit is printed";
    EXPECT_EQ(std::count(search.out.begin(), search.out.end(), '\n'), 1) << search.out;

    const PROCESSRESULT repair = Cli({"repair"});
    EXPECT_EQ(repair.status, 0) << repair.err;
    ExpectCheck(0, {});
    const PROCESSRESULT after = Cli({"search", "a.txt"});
    EXPECT_EQ(after.status, 0) << after.err;
    // After repair both catalogs' a.txt are found.
    EXPECT_EQ(std::count(after.out.begin(), after.out.end(), '\n'), 2) << after.out;
}

TEST_F(CCliDamageTest, ARowWithoutItsTableIsReportedAndDeleteDiskRemovesIt) {
    // Deleting both files of disk 2's table leaves its row without a table.
    ASSERT_TRUE(platform::DeleteFile(Table(2, u".tbl").c_str()));
    ASSERT_TRUE(platform::DeleteFile(Table(2, u".idx").c_str()));
    ExpectCheck(1, {"\t2\tOther\t", "delete disk 2"});
    const PROCESSRESULT repair = Cli({"repair"});
    // repair cannot restore a missing table and names deleting disk 2 as the way out.
    EXPECT_EQ(repair.status, 1) << repair.err;
    EXPECT_TRUE(Contains(repair.err, "not repaired: table " + platform::ToUtf8(m_files[1]) +
                                         " (disk 2 \"Other\")"))
        << repair.err;
    EXPECT_TRUE(Contains(repair.err, "delete disk 2")) << repair.err;
    const PROCESSRESULT remove = Cli({"delete", "disk", "2", "--yes"});
    EXPECT_EQ(remove.status, 0) << remove.err;
    ExpectCheck(0, {});
    EXPECT_EQ(Cli({"repair"}).status, 0);
    // Only disk 1 is left, and its listing starts with id 1, group 0 and type 7.
    EXPECT_EQ(Cli({"disks"}).out.substr(0, 7), "1\t0\t7\t1");
}

TEST_F(CCliDamageTest, ATableWithoutItsRowIsReportedUntilItsFilesGo) {
    const std::u16string stray = m_db.TablesFolder() + u"0badc0de-0000-4000-8000-000000000001";
    // A copy of disk 1's files under a name that no disk row uses is a table without a row; check
    // reports it with disk 0 and an empty catalog name.
    WriteBytes(stray + u".tbl", ReadFileBytes(Table(1, u".tbl")));
    WriteBytes(stray + u".idx", ReadFileBytes(Table(1, u".idx")));
    ExpectCheck(1, {"0badc0de-0000-4000-8000-000000000001\t0\t\t"});
    const PROCESSRESULT repair = Cli({"repair"});
    EXPECT_EQ(repair.status, 1) << repair.err;
    // repair names the stray files and leaves them in place, so it keeps failing until they are
    // deleted.
    EXPECT_TRUE(Contains(repair.err, "0badc0de-0000-4000-8000-000000000001.tbl")) << repair.err;
    ASSERT_TRUE(platform::DeleteFile((stray + u".tbl").c_str()));
    ASSERT_TRUE(platform::DeleteFile((stray + u".idx").c_str()));
    ExpectCheck(0, {});
    EXPECT_EQ(Cli({"repair"}).status, 0);
}

TEST_F(CCliDamageTest, ATableRepairCannotMendIsNamedAndFailsTheRepair) {
    // Overwriting disk 2's table with 64 identical bytes leaves a file that repair cannot mend.
    WriteBytes(Table(2, u".tbl"), std::string(64, '\xA5'));
    const PROCESSRESULT repair = Cli({"repair"});
    EXPECT_EQ(repair.status, 1) << repair.err;
    EXPECT_TRUE(Contains(repair.err, "not repaired: table " + platform::ToUtf8(m_files[1])))
        << repair.err;
    // The damaged table is still reported after the failed repair.
    ExpectCheck(1, {"\t2\tOther\t"});
    const PROCESSRESULT search = Cli({"search", "a.txt"});
    EXPECT_EQ(search.status, 3) << search.err;
    EXPECT_TRUE(Contains(search.err, "not searched: disk 2 \"Other\"")) << search.err;
}

}  // namespace

#ifndef _WIN32
namespace {

// A change onto a full disk: a small memory file system of its own, in a private mount
// namespace, filled to the last block after a group was made; the rename and the new group that
// no longer fit say so, and the database stays as it was.
TEST(CliDiskFull, ChangesThatDoNotFitSayTheDiskIsFullAndLeaveTheDatabaseSound) {
    CTempFolder mount;
    const std::string cli = VORNIC_CLI_PATH;
    // A 3000-character name makes both the rename and the new group need more room than the full
    // disk has.
    const std::string longName(3000, 'x');
    // The script exits with 100 when tmpfs cannot be mounted and with 101 when the database cannot
    // be set up; dd then fills the remaining space.
    const std::string script =
        "mount -t tmpfs -o size=256k tmpfs \"$0\" || exit 100\n"
        "\"$1\" --db \"$0/db\" init && \"$1\" --db \"$0/db\" group-create --name G >/dev/null "
        "|| exit 101\n"
        "dd if=/dev/zero of=\"$0/fill\" bs=4k 2>/dev/null\n"
        "\"$1\" --db \"$0/db\" rename group 1 \"$2\"; echo \"rename $?\"\n"
        "\"$1\" --db \"$0/db\" group-create --name \"$2\"; echo \"create $?\"\n"
        "\"$1\" --db \"$0/db\" groups\n"
        "\"$1\" --db \"$0/db\" check; echo \"check $?\"\n";
    const PROCESSRESULT r = RunProcess(
        "/usr/bin/unshare", {"-m", "sh", "-c", script, NativePath(mount.Path()), cli, longName},
        {"VORNIC_DB"});
    // Both 100 and 1 lead to a skip rather than a failure.
    if (r.status == 100 || r.status == 1) GTEST_SKIP() << "no private mount namespace: " << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    // Both changes exit with 1, the group keeps its name G, and check finds nothing wrong.
    EXPECT_EQ(r.out, "rename 1\ncreate 1\n1\tG\ncheck 0\n");
    const std::string cause = "disk full: the database in '" + NativePath(mount.Path()) +
                              "/db' cannot grow";
    EXPECT_TRUE(Contains(r.err, "cannot rename: " + cause)) << r.err;
    EXPECT_TRUE(Contains(r.err, "cannot create the group: " + cause)) << r.err;
}

}  // namespace
#endif

namespace {

// The value of the last key of a JSON line written by the record writer, unquoted; of the
// escapes only that of the backslash is undone (the texts compared here hold no other).
std::string LastJsonText(const std::string& line) {
    // rfind finds the start of the last string value, and the text runs up to the closing quote
    // and brace; the line {"a":"xy"} gives colon 3 and substr(6, 2), which is xy.
    const size_t colon = line.rfind("\":\"");
    if (colon == std::string::npos || line.size() < colon + 5) return "malformed: " + line;
    std::string text = line.substr(colon + 3, line.size() - colon - 5);
    // Each doubled backslash is made single, the same way PathText does it.
    for (size_t at = 0; (at = text.find("\\\\", at)) != std::string::npos; ++at)
        text.erase(at, 1);
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// inspect and list-archive write the same records in both forms, the JSON ones keyed.
TEST(CliOutput, InspectAndListArchiveWriteTheSameRecordsAsJson) {
    SMALLDATABASE s;
    const std::string exported = NativePath(s.db.Path()) + "-json.vnx";
    ASSERT_EQ(CliOn(s.db.Path(), {"export", exported}).status, 0);
    const PROCESSRESULT plain = CliOn(s.db.Path(), {"inspect", exported});
    const PROCESSRESULT json = CliOn(s.db.Path(), {"inspect", exported, "--json"});
    std::remove(exported.c_str());
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(json.status, 0) << json.err;
    const std::vector<std::string> plainLines = Lines(plain.out);
    const std::vector<std::string> jsonLines = Lines(json.out);
    ASSERT_EQ(plainLines.size(), 4u) << plain.out;  // type, count, date, one disk
    ASSERT_EQ(jsonLines.size(), 2u) << json.out;    // the file, one disk
    EXPECT_EQ(jsonLines[0], "{\"file_type\":\"" + plainLines[0] + "\",\"disks\":1,\"date\":\"" +
                                plainLines[2] + "\"}");
    EXPECT_EQ(jsonLines[1], "{\"index\":0,\"type\":" + std::to_string(kDiskHard) +
                                ",\"group\":\"Fotos\",\"name\":\"Summer\"}");

    for (const char* archive : {"tool_zip_folders.zip", "rar.rar"}) {
        // The archives come from the test data folder and need no database.
        const std::string path = HostPath(std::string(VORNIC_TEST_DATA) + "/archives/" + archive);
        const PROCESSRESULT list = RunProcess(HostPath(VORNIC_CLI_PATH), {"list-archive", path});
        const PROCESSRESULT listJson =
            RunProcess(HostPath(VORNIC_CLI_PATH), {"--json", "list-archive", path});
        EXPECT_EQ(list.status, 0) << archive << ": " << list.err;
        EXPECT_EQ(listJson.status, 0) << archive << ": " << listJson.err;
        const std::vector<std::string> rows = Lines(list.out);
        const std::vector<std::string> jsonRows = Lines(listJson.out);
        ASSERT_EQ(rows.size(), jsonRows.size()) << archive;
        EXPECT_FALSE(rows.empty()) << archive;
        for (size_t i = 0; i < rows.size(); ++i) {
            // rfind at position 0 checks that the JSON row starts with its depth, the plain row's
            // first field.
            EXPECT_EQ(jsonRows[i].rfind("{\"depth\":" + rows[i].substr(0, rows[i].find('\t')), 0),
                      0u)
                << jsonRows[i];
            // The plain row's last field must equal the JSON row's last string value.
            EXPECT_EQ(LastJsonText(jsonRows[i]), rows[i].substr(rows[i].rfind('\t') + 1))
                << archive;
        }
    }
}

}  // namespace
