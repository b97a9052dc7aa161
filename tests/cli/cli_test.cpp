// vornic-cli end to end: the built program on temporary databases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/catalog/catalog_database.h"
#include "module/tablestore/data_table.h"
#include "platform/text.h"
#include "platform/time.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/cli/run_process.h"

namespace {

// The path as a user of this platform would type it.
std::string NativePath(const std::u16string& path) {
    // Paths on the test side use backslash separators, as the FileExists check in
    // InitStateAndEmptyListings shows, so off Windows each one becomes a slash to match what a
    // Linux user would type.
    std::string text = platform::ToUtf8(path);
#ifndef _WIN32
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
#endif
    return text;
}

PROCESSRESULT Cli(const std::vector<std::string>& args,
                  const std::vector<std::string>& environment = {"VORNIC_DB"}) {
    // Whatever the test process holds open would block the program's own opening.
    TheCatalogDatabase().Tables().CloseAll();
    // Arguments and environment go to the built program unchanged; VORNIC_CLI_PATH is mapped
    // through HostPath first.
    return RunProcess(HostPath(VORNIC_CLI_PATH), args, environment);
}

PROCESSRESULT CliOn(const CTempFolder& folder, std::vector<std::string> args) {
    // The folder is put in front of the command, so every call through here names its database
    // with --db rather than VORNIC_DB.
    args.insert(args.begin(), {"--db", NativePath(folder.Path())});
    return Cli(args);
}

TEST(CliUsage, HelpListsEveryCommandAndOption) {
    const PROCESSRESULT r = Cli({"--help"});
    EXPECT_EQ(r.status, 0);
    // Besides the command and option names, the last entry checks one line of the help text
    // together with its leading spaces.
    for (const char* word : {"init", "state", "repair", "groups", "disks", "check", "--db",
                             "--wait SECONDS", "--json", "--help", "  3  search:"}) {
        EXPECT_NE(r.out.find(word), std::string::npos) << word << " missing from:\n" << r.out;
    }
}

TEST(CliUsage, MistakesAreUsageErrorsWithAHint) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "no command given"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"--verbose", "state"}, "unknown option '--verbose'"},
        {{"state", "--verbose"}, "unknown option '--verbose'"},
        {{"state", "extra"}, "'state' takes no arguments"},
        {{"state", "--db"}, "option '--db' needs a folder"},
        {{"--db=", "state"}, "option '--db' needs a folder"},
    };
    // Each usage mistake must exit with status 2, print its own message and the --help hint on
    // stderr, and print nothing on stdout. The joined arguments label any failure.
    for (const auto& c : cases) {
        const PROCESSRESULT r = Cli(c.args);
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(r.status, 2) << joined;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << joined << ": " << r.err;
        EXPECT_NE(r.err.find("vornic-cli --help"), std::string::npos) << joined;
        EXPECT_EQ(r.out, "") << joined;
    }
}

TEST(CliDatabase, InitStateAndEmptyListings) {
    CTempFolder folder;
    // Before init, state prints 2 for a folder that holds no database; after init it prints 0.
    EXPECT_EQ(CliOn(folder, {"state"}).out, "2\n");
    const PROCESSRESULT init = CliOn(folder, {"init"});
    EXPECT_EQ(init.status, 0) << init.err;
    const PROCESSRESULT state = CliOn(folder, {"state"});
    EXPECT_EQ(state.status, 0);
    EXPECT_EQ(state.out, "0\n");
    for (const char* command : {"groups", "disks"}) {
        const PROCESSRESULT r = CliOn(folder, {command});
        EXPECT_EQ(r.status, 0) << command << ": " << r.err;
        EXPECT_EQ(r.out, "") << command;
    }
    // Init must leave the disk table file on disk, under the Ferranes subfolder of the database
    // folder.
    EXPECT_TRUE(FileExists(folder.Path() + u"\\Ferranes\\data_disks.tbl"));
}

TEST(CliDatabase, VornicDbNamesTheFolderAndDbOverridesIt) {
    CTempFolder used;
    CTempFolder other;
    // Here the folder comes only from VORNIC_DB, so init and state both reach the used folder.
    ASSERT_EQ(Cli({"init"}, {"VORNIC_DB=" + NativePath(used.Path())}).status, 0);
    EXPECT_EQ(Cli({"state"}, {"VORNIC_DB=" + NativePath(used.Path())}).out, "0\n");
    // With VORNIC_DB still naming the initialised folder, --db points at the untouched one, which
    // reports 2; so the option wins over the variable.
    EXPECT_EQ(Cli({"--db", NativePath(other.Path()), "state"},
                  {"VORNIC_DB=" + NativePath(used.Path())})
                  .out,
              "2\n");
}

TEST(CliDatabase, ListingsAndRepairOfAFolderWithoutTablesSayItIsNoDatabase) {
    CTempFolder folder;
    // A plain folder is an operational error, not a usage error: exit status 1, the message on
    // stderr and nothing on stdout.
    for (const char* command : {"groups", "disks", "repair"}) {
        const PROCESSRESULT r = CliOn(folder, {command});
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_NE(r.err.find("not a database folder"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << command;
    }
}

uint64_t Utc(uint16_t year, uint16_t month, uint16_t day, uint16_t h, uint16_t m, uint16_t s) {
    platform::SystemTime st;
    st.wYear = year;
    st.wMonth = month;
    st.wDay = day;
    st.wHour = h;
    st.wMinute = m;
    st.wSecond = s;
    platform::FileTime time;
    // A failed conversion fails the test, but the function still returns whatever value the
    // FileTime holds.
    EXPECT_TRUE(platform::SystemTimeToFileTime(st, &time));
    return time.Value();
}

TEST(CliDatabase, ListsGroupsAndDisksAsTabSeparatedUtf8) {
    CCatalogFixture db;
    ASSERT_EQ(db.AddGroup(u"Backups"), 1u);
    ASSERT_EQ(db.AddGroup(u"Fotos \u00e9t\u00e9 \u65e5\u672c"), 2u);
    std::u16string files[2];
    ASSERT_EQ(db.AddDisk(u"Loose", 0, kDiskFloppy, Utc(2006, 7, 15, 12, 34, 56), &files[0]), 1u);
    ASSERT_EQ(db.AddDisk(u"Summer\u00e9", 2, kDiskDvdR, Utc(1999, 12, 31, 23, 59, 59), &files[1]),
              2u);

    const PROCESSRESULT groups = Cli({"--db", NativePath(db.Path()), "groups"});
    EXPECT_EQ(groups.status, 0) << groups.err;
    // Each group is one line of id, a tab and its name. The expected bytes are the two names added
    // above, in UTF-8.
    EXPECT_EQ(groups.out, "1\tBackups\n2\tFotos \xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac\n");

    const PROCESSRESULT disks = Cli({"--db", NativePath(db.Path()), "disks"});
    EXPECT_EQ(disks.status, 0) << disks.err;
    // Each disk line is tab-separated: the id, the second and third columns, the time given to Utc
    // in the form YYYY-MM-DD hh:mm:ss, the name and the disk's file path in UTF-8.
    EXPECT_EQ(disks.out, "1\t0\t9\t2006-07-15 12:34:56\tLoose\t" + platform::ToUtf8(files[0]) +
                             "\n2\t2\t4\t1999-12-31 23:59:59\tSummer\xc3\xa9\t" +
                             platform::ToUtf8(files[1]) + "\n");
}

TEST(CliDatabase, RepairMakesAFileTableWithStaleIndexesUsable) {
    CCatalogFixture db;
    std::u16string file;
    ASSERT_EQ(db.AddDisk(u"Disk", 0, kDiskHard, 0, &file), 1u);
    ASSERT_TRUE(db.AddItem(file, 1, 0, kItemFolder, u"docs"));
    ASSERT_TRUE(db.AddItem(file, 2, 1, kItemFile, u"a.txt"));
    ASSERT_TRUE(db.MakeIndexesStale(file));

    // The database counts as sound: the state looks at the fixed tables' headers only.
    EXPECT_EQ(Cli({"--db", NativePath(db.Path()), "state"}).out, "0\n");
    const PROCESSRESULT repair = Cli({"--db", NativePath(db.Path()), "repair"});
    EXPECT_EQ(repair.status, 0) << repair.err;
    EXPECT_EQ(repair.out, "");
    // Progress goes to stderr only, one line per table in this order. The disk's own file table is
    // named by its disk name.
    EXPECT_EQ(repair.err,
              "Checking and repairing group table...\n"
              "Checking and repairing disk table...\n"
              "Checking and repairing Disk...\n");

    tablestore::CDataTablePtr table;
    // This reopens the repaired table in the test process. Cli closed every table before the
    // repair ran.
    ASSERT_TRUE(TheCatalogDatabase().GetTable(file, table));
    const uint32_t parent = 1;
    tablestore::CSelectResultPtr rows;
    // Only the item added with parent 1, "a.txt", should be found through the rebuilt index.
    ASSERT_TRUE(table->Select(kColParentId, &parent, rows));
    EXPECT_EQ(rows->GetCount(), 1u);
}

}  // namespace

#ifndef _WIN32
// On Linux a backslash is an ordinary character of a name, in the paths a user types as much
// as in the names a scan meets: a database folder, a source and an export file whose names hold
// one are used as they are, never split there.
TEST(CliPaths, ABackslashInATypedLinuxPathIsPartOfTheName) {
    CTempFolder top;
    const std::string base = NativePath(top.Path());
    const std::string db = base + "/data\\base", source = base + "/we\\ird";
    // The backslash-named source holds inner/f.txt. A decoy tree we/ird holds wrong.txt, which the
    // scan would reach if it split the name at the backslash.
    ASSERT_EQ(RunProcess("/bin/sh", {"-c", "mkdir -p '" + source + "/inner' '" + base +
                                               "/we/ird' && echo x > '" + source +
                                               "/inner/f.txt' && echo y > '" + base +
                                               "/we/ird/wrong.txt'"})
                  .status,
              0);
    EXPECT_EQ(Cli({"--db", db, "init"}).status, 0);
    const PROCESSRESULT scan = Cli({"--db", db, "scan", source, "--name", "weird"});
    EXPECT_EQ(scan.status, 0) << scan.err;
    const std::string tree = Cli({"--db", db, "tree", "1"}).out;
    // The tree shows the scanned file under its folder, with a backslash between them, and the
    // decoy's file is absent.
    EXPECT_NE(tree.find("\tinner\\f.txt\n"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("wrong.txt"), std::string::npos) << tree;
    const PROCESSRESULT exported = Cli({"--db", db, "export", base + "/a\\b.vnx"});
    EXPECT_EQ(exported.status, 0) << exported.err;
    // The export file must exist under its literal name, backslash included.
    EXPECT_EQ(RunProcess("/bin/sh", {"-c", "test -f '" + base + "/a\\b.vnx'"}).status, 0);
    // The database folder was created under its literal name and holds the Ferranes subfolder.
    EXPECT_EQ(RunProcess("/bin/sh", {"-c", "test -d '" + db + "/Ferranes'"}).status, 0);
}
#endif
