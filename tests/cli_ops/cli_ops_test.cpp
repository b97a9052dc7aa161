// vornic-cli group-create, rename, delete and move as real processes over temporary databases;
// every change is checked through the program's own listings (groups, disks, tree) and the
// table files on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "module/catalog/catalog_database.h"
#include "platform/text.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/cli/run_process.h"

namespace {

// The path as a user of this platform would type it.
std::string NativePath(const std::u16string& path) {
    // Converts to UTF-8 and, off Windows, turns every backslash into a slash, so a fixture path
    // such as "tmp\db" reaches the program as "tmp/db"; on Windows the text passes through
    // unchanged.
    std::string text = platform::ToUtf8(path);
#ifndef _WIN32
    for (char& c : text) {
        if (c == '\\')
            c = '/';
    }
#endif
    return text;
}

// The built vornic-cli with the given standard input, the null device unless told otherwise.
PROCESSRESULT RunCli(const std::vector<std::string>& args, const STDINCHOICE& input = {}) {
    // A default-constructed STDINCHOICE has kind NullDevice, so a call without input gives the
    // child no readable answer; that matters for the delete commands, which ask before deleting.
    return RunProcess(HostPath(VORNIC_CLI_PATH), args, {}, input);
}

// Used only in failure messages to name the command, e.g. {"rename", "disk", "1"} gives "rename
// disk 1"; an empty leading argument adds neither text nor separator.
std::string Joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args)
        text += (text.empty() ? "" : " ") + arg;
    return text;
}

// Groups 1 "Backups", 2 "Fotos", 3 "Empty"; disks 1 "Loose" (no group), 2 "Tape" (group 1),
// 3 "Summer" and 4 "Winter" (group 2). Disk 3 holds docs\a.txt, docs\old\b.txt and top.txt.
class CCliOpsTest : public ::testing::Test {
protected:
    // The database hands out ids in order from 1, so these assertions pin the numbering that the
    // constants and cases below use; a failure here makes every later expectation meaningless.
    void SetUp() override {
        ASSERT_EQ(m_db.AddGroup(u"Backups"), 1u);
        ASSERT_EQ(m_db.AddGroup(u"Fotos"), 2u);
        ASSERT_EQ(m_db.AddGroup(u"Empty"), 3u);
        const struct {
            const char16_t* name;
            uint32_t group;
        } disks[] = {{u"Loose", 0}, {u"Tape", 1}, {u"Summer", 2}, {u"Winter", 2}};
        // Group 0 for "Loose" means no group; m_files[i] receives disk i+1's table base name, so
        // disk numbers 1..4 map to m_files[0..3].
        for (uint32_t i = 0; i < 4; ++i)
            ASSERT_EQ(m_db.AddDisk(disks[i].name, disks[i].group, kDiskHard, 0, &m_files[i]),
                      i + 1);
        // Items go into disk 3's own table; the second argument is the id the tests use (e.g.
        // "rename item 3 3" hits "old") and the third the parent, 0 for the top level.
        const std::u16string& summer = m_files[2];
        ASSERT_TRUE(m_db.AddItem(summer, 1, 0, kItemFolder, u"docs"));
        ASSERT_TRUE(m_db.AddItem(summer, 2, 1, kItemFile, u"a.txt", 10));
        ASSERT_TRUE(m_db.AddItem(summer, 3, 1, kItemFolder, u"old"));
        ASSERT_TRUE(m_db.AddItem(summer, 4, 3, kItemFile, u"b.txt", 20));
        ASSERT_TRUE(m_db.AddItem(summer, 5, 0, kItemFile, u"top.txt", 30));
    }

    // Takes args by value because "--db <path>" is prepended to them, so every command runs
    // against this fixture's database and never a default one.
    PROCESSRESULT Cli(std::vector<std::string> args, const STDINCHOICE& input = {}) {
        // Whatever the test process holds open would block the program's own changes.
        TheCatalogDatabase().Tables().CloseAll();
        // The path is put into native form because it is handed to the child exactly as a user
        // would type it.
        args.insert(args.begin(), {"--db", NativePath(m_db.Path())});
        return RunCli(args, input);
    }

    // Returned verbatim: one "id<TAB>name" line per group, as in kGroupsAtStart.
    std::string Groups() { return Listing({"groups"}); }

    // "id group name" per catalog, without the type, date and table columns.
    std::string Disks() {
        // Keeps fields 0, 1 and 4 of each six-field record, e.g. "3\t2\t…\t…\tSummer\t…" becomes
        // "3 2 Summer"; any other field count becomes "malformed" so a changed layout fails the
        // comparison instead of picking wrong columns.
        std::string result;
        for (const std::vector<std::string>& f : Records(Listing({"disks"})))
            result += f.size() == 6 ? f[0] + " " + f[1] + " " + f[4] + "\n" : "malformed\n";
        return result;
    }

    // The paths of a disk's rows in sorted order (the order of rows with one parent is the
    // table's own and not what these commands are about).
    std::string Tree(uint32_t disk) {
        // Field 5 is the item's path; a record without six fields counts as "malformed" for the
        // same reason as in Disks.
        std::vector<std::string> paths;
        for (const std::vector<std::string>& f : Records(Listing({"tree", std::to_string(disk)})))
            paths.push_back(f.size() == 6 ? f[5] : "malformed");
        // Byte order sorting puts uppercase first, so a renamed "TOP.TXT" is listed before "docs".
        std::sort(paths.begin(), paths.end());
        std::string result;
        for (const std::string& path : paths)
            result += path + "\n";
        return result;
    }

    // Not the negation of TableFilesGone: this needs both .tbl and .idx, the other needs both
    // absent, so a half-removed pair fails both checks.
    bool TableFilesExist(uint32_t disk) {
        const std::u16string base = m_db.TablesFolder() + m_files[disk - 1];
        return FileExists(base + u".tbl") && FileExists(base + u".idx");
    }
    bool TableFilesGone(uint32_t disk) {
        const std::u16string base = m_db.TablesFolder() + m_files[disk - 1];
        return !FileExists(base + u".tbl") && !FileExists(base + u".idx");
    }

    // Everything the commands could change, as one text to compare before and after.
    std::string Snapshot() {
        // One mark per disk 1..4, "+" when both table files exist, e.g. "++-+" after disk 3's
        // files are removed; only disk 3's tree is included because only it holds items.
        std::string files;
        for (uint32_t disk = 1; disk <= 4; ++disk)
            files += TableFilesExist(disk) ? "+" : "-";
        return Groups() + "--\n" + Disks() + "--\n" + Tree(3) + "--\n" + files;
    }

    // Joins the raw contents of the table's .tbl and .idx files with "|"; two empty or absent
    // files give just "|", one byte long.
    std::string TableBytes(const char16_t* table) {
        return ReadFileBytes(m_db.TablesFolder() + table + u".tbl") + "|" +
               ReadFileBytes(m_db.TablesFolder() + table + u".idx");
    }

    CCatalogFixture m_db;
    std::u16string m_files[4];

private:
    // Goes through Cli, so the open tables are closed and --db is added; a failing listing is
    // recorded but its output is still returned, letting the comparison that follows report too.
    std::string Listing(const std::vector<std::string>& args) {
        const PROCESSRESULT r = Cli(args);
        EXPECT_EQ(r.status, 0) << Joined(args) << ": " << r.err;
        return r.out;
    }

    // Splits text into lines on '\n' and each line into fields on '\t', e.g. "a\tb\nc\n" gives
    // {{"a","b"},{"c"}}; empty text gives no records, and a final newline adds no empty record.
    static std::vector<std::vector<std::string>> Records(const std::string& text) {
        std::vector<std::vector<std::string>> records;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::vector<std::string> fields;
            size_t field = start;
            // find returns npos when no tab is left, and npos is never below end, so the search
            // also stops at a tab that belongs to a later line.
            for (size_t tab; (tab = text.find('\t', field)) < end; field = tab + 1)
                fields.push_back(text.substr(field, tab - field));
            fields.push_back(text.substr(field, end - field));
            records.push_back(fields);
            // When the last line has no newline, end equals the size and start moves past it,
            // which ends the loop.
            start = end + 1;
        }
        return records;
    }
};

const char kGroupsAtStart[] = "1\tBackups\n2\tFotos\n3\tEmpty\n";
const char kDisksAtStart[] = "1 0 Loose\n2 1 Tape\n3 2 Summer\n4 2 Winter\n";
// Paths are separated by backslashes on every platform; only arguments are converted by
// NativePath. The entries are in the sorted order that Tree returns.
const char kTreeAtStart[] = "docs\ndocs\\a.txt\ndocs\\old\ndocs\\old\\b.txt\ntop.txt\n";
const char kTableError[] =
    "Error acessing Vezu Daru table. Please check and repair database if needed.";

TEST_F(CCliOpsTest, FixtureListsAsBuilt) {
    EXPECT_EQ(Groups(), kGroupsAtStart);
    EXPECT_EQ(Disks(), kDisksAtStart);
    EXPECT_EQ(Tree(3), kTreeAtStart);
}

// After these renames "New Group", "(1)" and "(3)" are taken regardless of case, so the first
// group-create finds "(2)" free and the second, with "(2)" now taken as well, skips to "(4)".
TEST_F(CCliOpsTest, GroupCreateTakesTheFirstFreeNameIgnoringCase) {
    ASSERT_EQ(Cli({"rename", "group", "1", "New Group"}).status, 0);
    ASSERT_EQ(Cli({"rename", "group", "2", "new group (1)"}).status, 0);
    ASSERT_EQ(Cli({"rename", "group", "3", "NEW GROUP (3)"}).status, 0);
    const struct {
        std::vector<std::string> args;
        const char* printed;
    } steps[] = {
        {{"group-create"}, "4\tNew Group (2)\n"},
        {{"group-create"}, "5\tNew Group (4)\n"},
        {{"group-create", "--name", "F\xc3\xa9rias 2006"}, "6\tF\xc3\xa9rias 2006\n"},
        // A chosen name is not checked for uniqueness, as a rename is not either.
        {{"group-create", "--name", "Fotos"}, "7\tFotos\n"},
    };
    // group-create prints the new group as "id<TAB>name"; ids continue from 4 because the three
    // renamed groups keep theirs.
    for (const auto& step : steps) {
        const PROCESSRESULT r = Cli(step.args);
        EXPECT_EQ(r.status, 0) << Joined(step.args) << ": " << r.err;
        EXPECT_EQ(r.out, step.printed) << Joined(step.args);
    }
    // The renamed groups keep exactly the case they were given; only the free-name search ignores
    // case.
    EXPECT_EQ(Groups(),
              "1\tNew Group\n2\tnew group (1)\n3\tNEW GROUP (3)\n4\tNew Group (2)\n"
              "5\tNew Group (4)\n6\tF\xc3\xa9rias 2006\n7\tFotos\n");
    EXPECT_EQ(Disks(), kDisksAtStart);
}

TEST_F(CCliOpsTest, RenameChangesTheNamedGroupDiskAndItemOnly) {
    const struct {
        std::vector<std::string> args;
    } renames[] = {
        {{"rename", "group", "2", "Photos \xe6\x97\xa5\xe6\x9c\xac"}},
        {{"rename", "disk", "4", "Winter 2005"}},
        {{"rename", "item", "3", "3", "older"}},
        {{"rename", "item", "3", "5", "TOP.TXT"}},
    };
    // A successful rename prints nothing on either stream.
    for (const auto& c : renames) {
        const PROCESSRESULT r = Cli(c.args);
        EXPECT_EQ(r.status, 0) << Joined(c.args) << ": " << r.err;
        EXPECT_EQ(r.out + r.err, "") << Joined(c.args);
    }
    EXPECT_EQ(Groups(), "1\tBackups\n2\tPhotos \xe6\x97\xa5\xe6\x9c\xac\n3\tEmpty\n");
    EXPECT_EQ(Disks(), "1 0 Loose\n2 1 Tape\n3 2 Summer\n4 2 Winter 2005\n");
    // Renaming folder 3 changes its child's path to docs\older\b.txt as well, so paths follow
    // their parent's name.
    EXPECT_EQ(Tree(3), "TOP.TXT\ndocs\ndocs\\a.txt\ndocs\\older\ndocs\\older\\b.txt\n");
}

// Mistakes and objects that do not exist: an error, and the database exactly as it was.
TEST_F(CCliOpsTest, RefusedCommandsChangeNothing) {
    // Status 1 with an exact message is for valid syntax that names a missing object or an empty
    // new name; status 2 is for malformed commands, whose message must point to --help. An empty
    // --name for group-create is status 2, while an empty rename target is status 1.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"rename", "disk", "1", ""}, 1, "vornic-cli: a name cannot be empty\n"},
        {{"rename", "item", "3", "1", ""}, 1, "vornic-cli: a name cannot be empty\n"},
        {{"rename", "group", "9", "X"}, 1, "vornic-cli: no group 9\n"},
        {{"rename", "group", "0", "X"}, 1, "vornic-cli: no group 0\n"},
        {{"rename", "disk", "5", "X"}, 1, "vornic-cli: no disk 5\n"},
        {{"rename", "item", "3", "99", "X"}, 1, "vornic-cli: no item 99 on disk 3\n"},
        {{"rename", "item", "9", "1", "X"}, 1, "vornic-cli: no item 1 on disk 9\n"},
        {{"delete", "group", "9", "--yes"}, 1, "vornic-cli: no group 9\n"},
        {{"delete", "disk", "5", "--yes"}, 1, "vornic-cli: no disk 5\n"},
        {{"delete", "item", "3", "99", "--yes"}, 1, "vornic-cli: no item 99 on disk 3\n"},
        {{"move", "1", "--to", "9"}, 1, "vornic-cli: no group 9\n"},
        // Every disk is looked up before any is moved: disk 1 stays where it is.
        {{"move", "1", "9", "--to", "2"}, 1, "vornic-cli: no disk 9\n"},
        {{"rename", "folder", "1", "X"}, 2, nullptr},
        {{"rename", "disk", "x1", "X"}, 2, nullptr},
        {{"rename", "disk", "1"}, 2, nullptr},
        {{"rename", "disk", "1", "X", "Y"}, 2, nullptr},
        {{"rename", "disk", "4294967296", "X"}, 2, nullptr},
        {{"delete", "disk"}, 2, nullptr},
        {{"delete", "disk", "1", "2", "--yes"}, 2, nullptr},
        {{"delete", "item", "3", "--yes"}, 2, nullptr},
        {{"move", "1", "2"}, 2, nullptr},
        {{"move", "--to", "2"}, 2, nullptr},
        {{"move", "1", "--to", "two"}, 2, nullptr},
        {{"group-create", "--name", ""}, 2, nullptr},
        {{"group-create", "--name"}, 2, nullptr},
        {{"group-create", "Extra"}, 2, nullptr},
    };
    // The baseline is asserted first so that a broken fixture is not mistaken for a command that
    // changed something.
    const std::string before = Snapshot();
    ASSERT_EQ(before, std::string(kGroupsAtStart) + "--\n" + kDisksAtStart + "--\n" + kTreeAtStart +
                          "--\n++++");
    // Each case also checks that nothing was printed to stdout and that groups, disks, disk 3's
    // tree and all eight table files are unchanged.
    for (const auto& c : cases) {
        const PROCESSRESULT r = Cli(c.args);
        EXPECT_EQ(r.status, c.status) << Joined(c.args) << ": " << r.err;
        EXPECT_EQ(r.out, "") << Joined(c.args);
        if (c.message) {
            EXPECT_EQ(r.err, c.message) << Joined(c.args);
        } else {
            EXPECT_NE(r.err.find("vornic-cli --help"), std::string::npos) << Joined(c.args);
        }
        EXPECT_EQ(Snapshot(), before) << Joined(c.args);
    }
}

// An empty temporary folder has no tables at all; even "move 1 --to 0", which takes a group id
// that move otherwise accepts, must fail with status 1.
TEST(CliOpsWithoutTables, FailWithTheRepairMessageAndCreateNothing) {
    CTempFolder folder;
    const std::vector<std::string> commands[] = {
        {"group-create"},
        {"rename", "disk", "1", "X"},
        {"delete", "disk", "1", "--yes"},
        {"move", "1", "--to", "0"},
    };
    // Copied per iteration so the --db prefix is added to a local vector and not to the constant
    // list.
    for (std::vector<std::string> args : commands) {
        args.insert(args.begin(), {"--db", NativePath(folder.Path())});
        const PROCESSRESULT r = RunCli(args);
        EXPECT_EQ(r.status, 1) << Joined(args);
        EXPECT_EQ(r.out, "") << Joined(args);
        EXPECT_FALSE(r.err.empty()) << Joined(args);
        EXPECT_FALSE(FileExists(folder.Path() + u"\\Ferranes\\data_groups.tbl")) << Joined(args);
        EXPECT_FALSE(FileExists(folder.Path() + u"\\Ferranes\\data_disks.tbl")) << Joined(args);
    }
}

// One object to delete together with the listings expected afterwards.
struct DELETECASE {
    const char* what;
    std::vector<std::string> object;  // the arguments after "delete"
    const char* groups;
    const char* disks;
    // Null when disk 3 is deleted, and then its tree is not listed.
    const char* tree;  // of disk 3, when it is still there
    // Disks whose .tbl and .idx must both be gone; every other disk must keep both.
    std::vector<uint32_t> goneTables;
};

// Deleting group 2 removes disks 3 and 4 and their table files as well, while deleting folder 1
// removes items 1 to 4 and leaves only top.txt.
const DELETECASE kDeleteCases[] = {
    {"a group with two catalogs",
     {"group", "2"},
     "1\tBackups\n3\tEmpty\n",
     "1 0 Loose\n2 1 Tape\n",
     nullptr,
     {3, 4}},
    {"an empty group", {"group", "3"}, "1\tBackups\n2\tFotos\n", kDisksAtStart, kTreeAtStart, {}},
    {"a catalog", {"disk", "3"}, kGroupsAtStart, "1 0 Loose\n2 1 Tape\n4 2 Winter\n", nullptr, {3}},
    {"a folder with its subtree",
     {"item", "3", "1"},
     kGroupsAtStart,
     kDisksAtStart,
     "top.txt\n",
     {}},
    {"a file in a subfolder",
     {"item", "3", "4"},
     kGroupsAtStart,
     kDisksAtStart,
     "docs\ndocs\\a.txt\ndocs\\old\ntop.txt\n",
     {}},
};

// Lets googletest print a case by its description instead of as raw bytes when an assertion fails.
void PrintTo(const DELETECASE& c, std::ostream* os) {
    *os << c.what;
}

class CCliDeleteTest : public CCliOpsTest, public ::testing::WithParamInterface<DELETECASE> {
protected:
    // Every disk is checked, so a deletion that removes too many table files fails as well as one
    // that removes too few.
    void ExpectDeleted(const DELETECASE& c) {
        EXPECT_EQ(Groups(), c.groups);
        EXPECT_EQ(Disks(), c.disks);
        if (c.tree) {
            EXPECT_EQ(Tree(3), c.tree);
        }
        for (uint32_t disk = 1; disk <= 4; ++disk) {
            const bool gone =
                std::find(c.goneTables.begin(), c.goneTables.end(), disk) != c.goneTables.end();
            EXPECT_TRUE(gone ? TableFilesGone(disk) : TableFilesExist(disk)) << "disk " << disk;
        }
    }
};

// With --yes nothing is asked: stderr must not contain the question text.
TEST_P(CCliDeleteTest, WithYesDeletesWithoutAsking) {
    const DELETECASE& c = GetParam();
    std::vector<std::string> args{"delete"};
    args.insert(args.end(), c.object.begin(), c.object.end());
    args.push_back("--yes");
    const PROCESSRESULT r = Cli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find("Are you sure"), std::string::npos) << r.err;
    ExpectDeleted(c);
}

// Standard input that is not a terminal cannot confirm, not even with a "y" in it.
TEST_P(CCliDeleteTest, WithoutYesAndWithoutTerminalRefuses) {
    const DELETECASE& c = GetParam();
    const std::string before = Snapshot();
    // A null device and a regular file holding "y\n" are both refused the same way, so the answer
    // text is never read.
    const STDINCHOICE inputs[] = {{StdinKind::NullDevice, ""}, {StdinKind::File, "y\n"}};
    for (const STDINCHOICE& input : inputs) {
        std::vector<std::string> args{"delete"};
        args.insert(args.end(), c.object.begin(), c.object.end());
        const PROCESSRESULT r = Cli(args, input);
        const char* from = input.kind == StdinKind::File ? "a file" : "the null device";
        EXPECT_EQ(r.status, 1) << "stdin from " << from;
        EXPECT_EQ(r.out, "") << "stdin from " << from;
        EXPECT_EQ(r.err,
                  "vornic-cli: not deleting without --yes: no terminal to ask for "
                  "confirmation\n")
            << "stdin from " << from;
        EXPECT_EQ(Snapshot(), before) << "stdin from " << from;
    }
}

// On a terminal the dialog's title and question are asked; only a yes deletes.
TEST_P(CCliDeleteTest, OnATerminalOnlyYesDeletes) {
    // Terminal input needs a pseudo-terminal, which TerminalStdinAvailable reports.
    if (!TerminalStdinAvailable())
        GTEST_SKIP() << "no pseudo-terminal on this platform";
    const DELETECASE& c = GetParam();
    // The question depends only on the kind of object, the first argument after "delete".
    const char* question =
        c.object[0] == "group"  ? "Confirm Group Delete\nAre you sure you want to delete this "
                                  "group and all its catalogs? [y/N] "
        : c.object[0] == "disk" ? "Confirm Catalog Delete\nAre you sure you want to delete this "
                                  "catalog? [y/N] "
                                : "Confirm Catalog Item Delete\nAre you sure you want to delete "
                                  "this catalog item? [y/N] ";
    std::vector<std::string> args{"delete"};
    args.insert(args.end(), c.object.begin(), c.object.end());

    const std::string before = Snapshot();
    // "\x04" is the end-of-file key of a terminal.
    for (const char* answer : {"n\n", "\n", "yess\n", " y\n", "\x04"}) {
        // The question goes to stderr exactly, with nothing else on that stream.
        const PROCESSRESULT r = Cli(args, {StdinKind::Terminal, answer});
        EXPECT_EQ(r.status, 1) << "answer " << testing::PrintToString(answer);
        EXPECT_EQ(r.err, question) << "answer " << testing::PrintToString(answer);
        EXPECT_EQ(Snapshot(), before) << "answer " << testing::PrintToString(answer);
    }
    // The refusals above changed nothing, so this deletion starts from the fixture's original
    // database; the capitalised "Yes" is accepted.
    const PROCESSRESULT r = Cli(args, {StdinKind::Terminal, "Yes\n"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, question);
    ExpectDeleted(c);
}

// Test names keep only letters and digits of the description, e.g. "a group with two catalogs"
// becomes "agroupwithtwocatalogs", because googletest allows nothing else in them.
INSTANTIATE_TEST_SUITE_P(Objects, CCliDeleteTest, ::testing::ValuesIn(kDeleteCases),
                         [](const ::testing::TestParamInfo<DELETECASE>& info) {
                             std::string name;
                             // The cast to unsigned char keeps std::isalnum defined for bytes
                             // above 127.
                             for (const char* p = info.param.what; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

TEST_F(CCliOpsTest, MoveSetsTheGroupOfEveryDiskNamed) {
    const struct {
        std::vector<std::string> args;
        const char* disks;
    } steps[] = {
        {{"move", "1", "2", "--to", "2"}, "1 2 Loose\n2 2 Tape\n3 2 Summer\n4 2 Winter\n"},
        {{"move", "3", "--to", "0"}, "1 2 Loose\n2 2 Tape\n3 0 Summer\n4 2 Winter\n"},
        // The target may come first; a disk named twice is moved once.
        {{"move", "--to", "3", "4", "4"}, "1 2 Loose\n2 2 Tape\n3 0 Summer\n4 3 Winter\n"},
    };
    for (const auto& step : steps) {
        const PROCESSRESULT r = Cli(step.args);
        EXPECT_EQ(r.status, 0) << Joined(step.args) << ": " << r.err;
        EXPECT_EQ(r.out, "") << Joined(step.args);
        EXPECT_EQ(Disks(), step.disks) << Joined(step.args);
    }
    EXPECT_EQ(Groups(), kGroupsAtStart);
    EXPECT_EQ(Tree(3), kTreeAtStart);
}

// Disks 3 and 4 are already in group 2 and disk 1 in no group, so each move asks for the state
// already stored.
TEST_F(CCliOpsTest, MoveOntoTheCurrentGroupWritesNothing) {
    const struct {
        std::vector<std::string> args;
    } cases[] = {
        {{"move", "3", "4", "--to", "2"}},
        {{"move", "1", "--to", "0"}},
    };
    for (const auto& c : cases) {
        // Captured before each command, so each case compares against the files as they were just
        // before it.
        const std::string disksTable = TableBytes(u"data_disks");
        // A size of 1 or less would mean only the "|" separator, i.e. empty or missing files,
        // which would make the byte comparison prove nothing.
        ASSERT_FALSE(disksTable.size() <= 1);
        const PROCESSRESULT r = Cli(c.args);
        EXPECT_EQ(r.status, 0) << Joined(c.args) << ": " << r.err;
        EXPECT_EQ(r.out, "") << Joined(c.args);
        EXPECT_EQ(Disks(), kDisksAtStart) << Joined(c.args);
        // Compared with == so that a failure prints the message and not the raw bytes of both
        // tables.
        EXPECT_TRUE(TableBytes(u"data_disks") == disksTable)
            << Joined(c.args) << ": the disk table's files were rewritten";
    }
}

}  // namespace
