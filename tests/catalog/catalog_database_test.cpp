/*
 * Tests the catalog database object. They cover how it derives its tables folder, how it reports
 * and caches the state of its two fixed tables, how it creates or cleans the folder, and how it
 * checks and repairs tables while reporting progress. DatabaseTest points a fresh object at a
 * temporary folder with no tables. RepairTest uses the module-wide database through a fixture that
 * adds groups, disks and items. A recording observer collects status texts, progress positions and
 * errors, so their order and values can be compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/catalog/catalog_database.h"
#include "module/catalog/schema.h"
#include "module/tablestore/data_table.h"
#include "platform/text.h"
#include "tests/catalog/catalog_fixture.h"

using tablestore::CDataTablePtr;

namespace {

// Converting to UTF-8 lets the expectations print readable text when they fail.
std::string Utf8(const std::u16string& text) { return platform::ToUtf8(text); }

// Records what a check reports.
class CRecordingObserver : public IProgressObserver {
public:
    // Each callback appends to its own list, which keeps the order in which the check reported.
    void OnStatusText(const char16_t* text) override { texts.push_back(Utf8(text)); }
    void OnProgress(uint32_t position) override { positions.push_back(position); }
    void OnErrorText(const char16_t* text) override { errors.push_back(Utf8(text)); }
    std::vector<std::string> texts;
    std::vector<uint32_t> positions;
    std::vector<std::string> errors;
};

// A database object of its own over a temporary folder, without tables.
class DatabaseTest : public ::testing::Test {
protected:
    CTempFolder temp;
    CCatalogDatabase database;
    // The tables live in a Ferranes subfolder of whatever folder is set.
    std::u16string Tables() const { return temp.Path() + u"\\Ferranes\\"; }
    void SetUp() override { database.SetDatabaseFolder(temp.Path()); }
};

TEST_F(DatabaseTest, FolderIsThePathWithFerranes) {
    EXPECT_EQ(Utf8(database.GetFolder()), Utf8(temp.Path() + u"\\Ferranes\\"));
    database.SetDatabaseFolder(u"C:\\Data\\");
    EXPECT_EQ(Utf8(database.GetFolder()), "C:\\Data\\\\Ferranes\\");
}

TEST_F(DatabaseTest, StateOfAnEmptyFolderIsTwoAndStaysCachedUntilCheckedAgain) {
    // Passing true accepts the last answer kept. Passing false looks at the files again and stores
    // the new answer, which later calls with true then return.
    EXPECT_EQ(database.GetState(true), kStateBothMissing);
    ASSERT_TRUE(database.CreateOrClean());
    EXPECT_EQ(database.GetState(true), kStateBothMissing);  // cached
    EXPECT_EQ(database.GetState(false), kStateSound);
    EXPECT_EQ(database.GetState(true), kStateSound);
}

TEST_F(DatabaseTest, StateIsOneWhenEitherFixedTableIsMissing) {
    for (const char16_t* missing : {kGroupsTable, kDisksTable}) {
        ASSERT_TRUE(database.CreateOrClean());
        // Removing one .tbl file from a freshly created database is enough for the one-missing
        // state, for either table.
        ASSERT_TRUE(platform::DeleteFile((Tables() + missing + u".tbl").c_str()));
        EXPECT_EQ(database.GetState(false), kStateOneMissing) << Utf8(missing);
    }
}

TEST_F(DatabaseTest, StateCountsADamagedHeaderAsMissing) {
    ASSERT_TRUE(database.CreateOrClean());
    platform::File file;
    // TruncateExisting empties the file and leaves no header to read.
    ASSERT_TRUE(file.Open((Tables() + kDisksTable + u".tbl").c_str(), platform::kAccessWrite, 0,
                          platform::Disposition::TruncateExisting));
    file.Reset();
    EXPECT_EQ(database.GetState(false), kStateOneMissing);
}

TEST_F(DatabaseTest, CreateWritesTheSchemaOfBothFixedTables) {
    ASSERT_TRUE(database.CreateOrClean());
    const struct {
        const char16_t* table;
        const tablestore::TABLECOLUMN* columns;
        uint32_t count;
    } cases[] = {{kGroupsTable, kGroupColumns, 2}, {kDisksTable, kDiskColumns, 7}};
    for (const auto& c : cases) {
        const std::string tbl = ReadFileBytes(Tables() + c.table + u".tbl");
        // A schema file is 4 header bytes, 24 bytes per column and 12 trailing bytes: 2 columns
        // give 64 bytes and 7 columns give 184.
        ASSERT_EQ(tbl.size(), 4 + 24 * c.count + 12) << Utf8(c.table);
        // The first header byte holds the column count.
        EXPECT_EQ(uint8_t(tbl[0]), c.count);
        // The column records must match the in-memory TABLECOLUMN arrays byte for byte.
        EXPECT_EQ(tbl.substr(4, 24 * c.count),
                  std::string(reinterpret_cast<const char*>(c.columns), 24 * c.count));
    }
    // Flags of the columns, as the catalog relies on them.
    const uint32_t groupFlags[] = {15, 11};
    const uint32_t diskFlags[] = {15, 8, 8, 11, 1, 0, 10};
    const uint32_t fileFlags[] = {15, 0, 8, 0, 0, 9, 0, 0, 8, 1};
    for (int i = 0; i < 2; ++i) EXPECT_EQ(kGroupColumns[i].flags, groupFlags[i]) << i;
    for (int i = 0; i < 7; ++i) EXPECT_EQ(kDiskColumns[i].flags, diskFlags[i]) << i;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(kFileColumns[i].flags, fileFlags[i]) << i;
}

TEST_F(DatabaseTest, CreateRemovesEverythingInTheFolder) {
    ASSERT_TRUE(platform::CreateDirectoryTree(Tables() + u"sub\\deeper"));
    for (const char16_t* name : {u"notes.txt", u"sub\\a.tbl", u"sub\\deeper\\b.idx"}) {
        platform::File file;
        ASSERT_TRUE(file.Open((Tables() + name).c_str(), platform::kAccessWrite, 0,
                              platform::Disposition::CreateAlways));
    }
    // Stray files and whole subfolders are removed. The fixed tables are then written anew, each
    // with its .tbl and .idx files.
    ASSERT_TRUE(database.CreateOrClean());
    EXPECT_FALSE(FileExists(Tables() + u"notes.txt"));
    EXPECT_FALSE(FileExists(Tables() + u"sub"));
    EXPECT_TRUE(FileExists(Tables() + u"data_disks.tbl"));
    EXPECT_TRUE(FileExists(Tables() + u"data_groups.idx"));
}

TEST_F(DatabaseTest, CreateMakesMissingParents) {
    // Three missing levels lie above the tables folder.
    database.SetDatabaseFolder(temp.Path() + u"\\a\\b\\c");
    ASSERT_TRUE(database.CreateOrClean());
    EXPECT_TRUE(FileExists(temp.Path() + u"\\a\\b\\c\\Ferranes\\data_groups.tbl"));
}

TEST_F(DatabaseTest, CreateFailsWhileATableIsHeldOpen) {
    ASSERT_TRUE(database.CreateOrClean());
    CDataTablePtr held;
    ASSERT_TRUE(database.GetTable(kDisksTable, held));
    // While a table handle is held, the folder cannot be cleared, so the call must fail.
    EXPECT_FALSE(database.CreateOrClean());
}

TEST_F(DatabaseTest, PathEndingInABackslashWorks) {
    database.SetDatabaseFolder(temp.Path() + u"\\");
    ASSERT_TRUE(database.CreateOrClean());
    EXPECT_EQ(database.GetState(false), kStateSound);
    EXPECT_TRUE(FileExists(temp.Path() + u"\\Ferranes\\data_disks.tbl"));
}

TEST_F(DatabaseTest, RepairOfAnEmptyDatabaseReportsBothFixedTables) {
    ASSERT_TRUE(database.CreateOrClean());
    CRecordingObserver observer;
    ASSERT_TRUE(database.CheckAndRepair(&observer));
    EXPECT_EQ(observer.texts, (std::vector<std::string>{"Checking and repairing group table...",
                                                        "Checking and repairing disk table..."}));
    // Each fixed table moves the position on by 100; with no catalogs the walk ends at 200.
    EXPECT_EQ(observer.positions, (std::vector<uint32_t>{100, 200}));
}

TEST_F(DatabaseTest, RepairFailsWhenAFixedTableCannotBeOpened) {
    ASSERT_TRUE(database.CreateOrClean());
    ASSERT_TRUE(platform::DeleteFile((Tables() + kDisksTable + u".tbl").c_str()));
    CRecordingObserver observer;
    EXPECT_FALSE(database.CheckAndRepair(&observer));
    // The group table is reported before the disk table fails to open, so only its position comes
    // through.
    EXPECT_EQ(observer.positions, (std::vector<uint32_t>{100}));
}

// The module-wide database with catalogs in it.
class RepairTest : public ::testing::Test {
protected:
    CCatalogFixture db;
};

TEST_F(RepairTest, WalksEveryCatalogWithItsNameAndPosition) {
    std::u16string files[3];
    ASSERT_NE(db.AddDisk(u"First", 0, kDiskCdR, 0, &files[0]), 0u);
    ASSERT_NE(db.AddDisk(u"Second", 0, kDiskCdR, 0, &files[1]), 0u);
    ASSERT_NE(db.AddDisk(u"Third", 0, kDiskCdR, 0, &files[2]), 0u);
    // A catalog whose file table is gone does not stop the walk.
    TheCatalogDatabase().Tables().CloseAll();
    // All tables are closed first, so that the files of the second catalog can be deleted.
    tablestore::CDataTable::DeleteFiles((db.TablesFolder() + files[1]).c_str());

    CRecordingObserver observer;
    ASSERT_TRUE(TheCatalogDatabase().CheckAndRepair(&observer));
    EXPECT_EQ(observer.texts,
              (std::vector<std::string>{"Checking and repairing group table...",
                                        "Checking and repairing disk table...",
                                        "Checking and repairing First...",
                                        "Checking and repairing Second...",
                                        "Checking and repairing Third..."}));
    // The three catalogs share the remaining 800 by integer division: 200 + 800/3 = 466, 200 +
    // 1600/3 = 733, then 1000.
    EXPECT_EQ(observer.positions, (std::vector<uint32_t>{100, 200, 466, 733, 1000}));
}

TEST_F(RepairTest, RebuildsStaleIndexesOfAFileTable) {
    std::u16string file;
    ASSERT_NE(db.AddDisk(u"Disk", 0, kDiskHard, 0, &file), 0u);
    ASSERT_TRUE(db.AddItem(file, 1, 0, kItemFolder, u"docs"));
    ASSERT_TRUE(db.AddItem(file, 2, 1, kItemFile, u"a.txt"));
    // The rows stay in place, but the indexes no longer match them.
    ASSERT_TRUE(db.MakeIndexesStale(file));

    // The table opens, so the state says nothing about it, but selecting by value fails.
    EXPECT_EQ(TheCatalogDatabase().GetState(false), kStateSound);
    {
        CDataTablePtr table;
        ASSERT_TRUE(TheCatalogDatabase().GetTable(file, table));
        tablestore::CSelectResultPtr rows;
        const uint32_t parent = 1;
        // While the indexes are stale, the select by parent id is refused.
        EXPECT_FALSE(table->Select(kColParentId, &parent, rows));
    }
    // A null observer: the check must also run with nothing to report to.
    ASSERT_TRUE(TheCatalogDatabase().CheckAndRepair(nullptr));

    CDataTablePtr table;
    ASSERT_TRUE(TheCatalogDatabase().GetTable(file, table));
    const uint32_t parent = 1;
    tablestore::CSelectResultPtr rows;
    ASSERT_TRUE(table->Select(kColParentId, &parent, rows));
    // Only a.txt has parent 1, so the rebuilt index finds one row. The insert that follows shows
    // the table takes writes again.
    EXPECT_EQ(rows->GetCount(), 1u);
    EXPECT_TRUE(db.AddItem(file, 3, 1, kItemFile, u"b.txt"));
}

TEST_F(RepairTest, RebuildsStaleIndexesOfTheFixedTablesWhileTheyAreHeld) {
    ASSERT_NE(db.AddGroup(u"Backups"), 0u);
    ASSERT_NE(db.AddDisk(u"Disk", 1), 0u);
    ASSERT_TRUE(db.MakeIndexesStale(kDisksTable));
    ASSERT_TRUE(db.MakeIndexesStale(kGroupsTable));

    // Another part of the module keeps the disk table open throughout.
    CDataTablePtr held;
    ASSERT_TRUE(TheCatalogDatabase().GetTable(kDisksTable, held));
    ASSERT_TRUE(TheCatalogDatabase().CheckAndRepair(nullptr));
    // Group ids continue from the repaired table: Backups is 1, so the next group gets 2.
    EXPECT_EQ(db.AddGroup(u"Second"), 2u);
    const uint32_t group = 1;
    tablestore::CSelectResultPtr rows;
    // The handle taken before the repair still sees the rebuilt index.
    ASSERT_TRUE(held->Select(kColGroup, &group, rows));
    EXPECT_EQ(rows->GetCount(), 1u);
}

TEST_F(RepairTest, LeavesAFileTableNameThatPointsOutsideTheFolderAlone) {
    // A "dfile" naming a table outside the database folder must not be opened (opening
    // creates a missing .idx file) nor rewritten.
    const uint32_t type = kDiskHard;
    const platform::FileTime date;
    const std::u16string outside = u"..\\outside";
    const tablestore::TABLEVALUE values[] = {
        {kColType, &type}, {kColDate, &date}, {kColName, u"Bad"}, {kColDiskFile, outside.c_str()}};
    {
        CDataTablePtr disks;
        ASSERT_TRUE(TheCatalogDatabase().GetTable(kDisksTable, disks));
        // The row's disk-file value climbs out of the tables folder.
        ASSERT_TRUE(disks->Insert(4, values));
    }
    ASSERT_TRUE(CreateFileTable(db.Path() + u"\\", u"outside"));
    // Deleting the .idx file sets the check: had the repair opened this table, the file would
    // reappear.
    ASSERT_TRUE(platform::DeleteFile((db.Path() + u"\\outside.idx").c_str()));
    CRecordingObserver observer;
    ASSERT_TRUE(TheCatalogDatabase().CheckAndRepair(&observer));
    EXPECT_FALSE(FileExists(db.Path() + u"\\outside.idx"));
    // The walk still runs to its end and reaches position 1000.
    EXPECT_EQ(observer.positions.back(), 1000u);
}

}  // namespace
