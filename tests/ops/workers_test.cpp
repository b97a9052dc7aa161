/*
 * Runs each worker directly on the test thread with a CWorkerRecorder as its observer, then checks
 * both the database and the exact sequence of reports. Covered are group deletion, deletion of one
 * subtree or several items, deletion of several groups and catalogs, and moving catalogs between
 * groups. Each is run to completion, cancelled through the recorder's counters, or made to fail.
 * Identifier lists are built before the worker runs, because they are made from rows that the
 * worker removes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "module/catalog/catalog_items.h"
#include "module/catalog/catalog_rows.h"
#include "module/catalog/catalog_workers.h"
#include "platform/process.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/ops/worker_recorder.h"

using tablestore::CDataTablePtr;

namespace {

using Events = std::vector<std::string>;

// The bytes of an identifier list built now, before the object goes.
std::vector<uint8_t> ListOf(uint32_t kind, uint32_t id, uint32_t diskId = 0) {
    // When BuildItemId cannot build the list, the result is an empty vector, which the tests can
    // compare or assert on.
    DCITEMID* list = BuildItemId(kind, id, diskId, false);
    std::vector<uint8_t> bytes = list ? CWorkerRecorder::Bytes(list) : std::vector<uint8_t>{};
    platform::TaskFree(list);
    return bytes;
}

bool GroupExists(uint32_t id) {
    GROUPROW row;
    return ReadGroupRow(TheCatalogDatabase(), id, &row);
}

bool DiskExists(uint32_t id, uint32_t* group = nullptr) {
    DISKROW row;
    if (!ReadDiskRow(TheCatalogDatabase(), id, &row)) return false;
    if (group) *group = row.group;
    return true;
}

// A table that cannot be opened reads as 0xFFFFFFFF rather than 0, so it can never pass for an
// empty table.
uint32_t ItemCount(const std::u16string& fileTable) {
    CDataTablePtr table;
    return TheCatalogDatabase().GetTable(fileTable, table) ? table->GetRecordCount() : 0xFFFFFFFF;
}

// True only if the table opens and the row with that id can be read from it.
bool ItemPresent(const std::u16string& fileTable, uint32_t id) {
    CDataTablePtr table;
    ITEMROW row;
    return TheCatalogDatabase().GetTable(fileTable, table) && ReadItemRow(*table.Get(), id, &row);
}

class GroupWorkerTest : public ::testing::Test {
protected:
    // A group with n catalogs named "c1".."cn".
    void MakeGroup(size_t n) {
        // Catalogs enter block.catalogs in creation order, each with its id, name and file table;
        // this is also the order the worker reports them in.
        group = db.AddGroup(u"G");
        for (size_t i = 1; i <= n; ++i) {
            std::u16string file;
            const std::u16string name = u"c" + platform::FromUtf8(std::to_string(i));
            const uint32_t id = db.AddDisk(name, group, kDiskHard, 0, &file);
            ASSERT_NE(id, 0u);
            block.catalogs.push_back({kObjectCatalog, id, name, file});
        }
        block.groupId = group;
    }

    CCatalogFixture db;
    uint32_t group = 0;
    DELETEGROUPBLOCK block;
    CWorkerRecorder recorder;
};

TEST_F(GroupWorkerTest, DeletesCatalogsThenTheGroup) {
    MakeGroup(3);
    RunDeleteGroupWorker(block, recorder);
    // With n catalogs, the bar moves in steps of 1000 / (n + 1): for 3 catalogs that is 250, 500,
    // 750, and then 1000 when the group row itself, reported as "group", goes. The pause begins at
    // 100 ms and drops by 20 at each step.
    EXPECT_EQ(recorder.events,
              (Events{"name c1", "pos 250", "pause 100", "name c2", "pos 500", "pause 80",
                      "name c3", "pos 750", "pause 60", "name group", "pos 1000", "pause 40"}));
    EXPECT_TRUE(block.done);
    EXPECT_FALSE(GroupExists(group));
    for (const CATALOGENTRY& c : block.catalogs) {
        EXPECT_FALSE(DiskExists(c.id)) << c.id;
        EXPECT_FALSE(FileExists(db.TablesFolder() + c.fileTable + u".tbl"));
    }
}

TEST_F(GroupWorkerTest, PausesShrinkToNothingFromTheSixthCatalog) {
    MakeGroup(7);
    RunDeleteGroupWorker(block, recorder);
    // There are eight steps, seven catalogs plus the group, yet only five pauses appear: once the
    // pause would reach zero, none is reported.
    EXPECT_EQ(recorder.pauses, (std::vector<uint32_t>{100, 80, 60, 40, 20}));
    EXPECT_TRUE(block.done);
}

TEST_F(GroupWorkerTest, CancelKeepsDeletedCatalogsDeletedAndTheGroup) {
    MakeGroup(3);
    // IsCancelled turns true once "c2" has been named, so c2 and c3 stay, c1 stays deleted, and
    // the group row is kept. The bar still ends at 1000.
    recorder.cancelAfterNames = 2;  // the second catalog's name comes, then the cancel
    RunDeleteGroupWorker(block, recorder);
    EXPECT_FALSE(block.done);
    EXPECT_TRUE(GroupExists(group));
    EXPECT_FALSE(DiskExists(block.catalogs[0].id));
    EXPECT_TRUE(DiskExists(block.catalogs[1].id));
    EXPECT_TRUE(DiskExists(block.catalogs[2].id));
    EXPECT_EQ(recorder.positions.back(), 1000u);
}

TEST_F(GroupWorkerTest, AFailedCatalogKeepsTheGroupRow) {
    MakeGroup(2);
    // Holding the second catalog's table open makes its deletion fail. The first catalog is
    // already gone, yet the worker keeps the group row and leaves done false.
    CDataTablePtr held;  // an open file table cannot be removed
    ASSERT_TRUE(TheCatalogDatabase().GetTable(block.catalogs[1].fileTable, held));
    RunDeleteGroupWorker(block, recorder);
    EXPECT_FALSE(block.done);
    EXPECT_TRUE(GroupExists(group));
    EXPECT_FALSE(DiskExists(block.catalogs[0].id));
    EXPECT_TRUE(DiskExists(block.catalogs[1].id));
}

class ItemWorkerTest : public ::testing::Test {
protected:
    // Folder Top (id 1) and the file other.txt (id 100) both sit at the root. The file must
    // survive every deletion of Top.
    void SetUp() override {
        disk = db.AddDisk(u"D", 0, kDiskHard, 0, &fileTable);
        ASSERT_NE(disk, 0u);
        ASSERT_TRUE(db.AddItem(fileTable, 1, 0, kItemFolder, u"Top"));
        ASSERT_TRUE(db.AddItem(fileTable, 100, 0, kItemFile, u"other.txt"));
    }
    // Adds files with ids first through first + count - 1, each named "f" followed by its id.
    void AddFiles(uint32_t parent, uint32_t first, uint32_t count) {
        for (uint32_t id = first; id < first + count; ++id) {
            ASSERT_TRUE(db.AddItem(fileTable, id, parent, kItemFile,
                                   u"f" + platform::FromUtf8(std::to_string(id))));
        }
    }

    CCatalogFixture db;
    uint32_t disk = 0;
    std::u16string fileTable;
    CWorkerRecorder recorder;
};

TEST_F(ItemWorkerTest, FolderOfFilesFillsTheBarBeforeItsOwnRowGoes) {
    AddFiles(1, 2, 4);
    DELETEITEMSBLOCK block;
    block.itemId = 1;
    block.fileTable = fileTable;
    RunDeleteItemsWorker(block, recorder);
    // 4 files counted: after file j the bar stands at (j + 1) * 1000 / 5.
    EXPECT_EQ(recorder.events, (Events{"text Preparing to Delete", "pos 400", "pos 600",
                                       "pos 800", "pos 1000", "pos 1000", "pause 100"}));
    // The second 1000 and the single pause follow the last file, and the folder's own row goes
    // last. Only other.txt remains.
    EXPECT_TRUE(block.success);
    EXPECT_FALSE(block.cancelled);
    EXPECT_EQ(ItemCount(fileTable), 1u);
    EXPECT_TRUE(ItemPresent(fileTable, 100));
}

TEST_F(ItemWorkerTest, NestedFoldersAreNamedAndDeletedBottomUp) {
    // The tree is Top > Sub > a.zip > in.txt, with f5 and f6 also in Sub and f7 directly in Top:
    // six items below Top.
    ASSERT_TRUE(db.AddItem(fileTable, 2, 1, kItemFolder, u"Sub"));
    ASSERT_TRUE(db.AddItem(fileTable, 3, 2, kItemArchive, u"a.zip"));
    ASSERT_TRUE(db.AddItem(fileTable, 4, 3, kItemArchiveFile, u"in.txt"));
    AddFiles(2, 5, 2);
    AddFiles(1, 7, 1);
    DELETEITEMSBLOCK block;
    block.itemId = 1;
    block.fileTable = fileTable;
    RunDeleteItemsWorker(block, recorder);
    EXPECT_TRUE(block.success);
    EXPECT_EQ(ItemCount(fileTable), 1u);
    const auto& e = recorder.events;
    const auto sub = std::find(e.begin(), e.end(), "name Sub");
    const auto zip = std::find(e.begin(), e.end(), "name a.zip");
    ASSERT_NE(sub, e.end());
    ASSERT_NE(zip, e.end());
    EXPECT_LT(zip, sub);  // the archive inside Sub goes first
    EXPECT_EQ(std::count(e.begin(), e.end(), "name Top"), 0);  // the item itself is not named
    // Positions never go backwards, even though the walk goes down through nested levels.
    EXPECT_TRUE(std::is_sorted(recorder.positions.begin(), recorder.positions.end()));
    // 6 items below Top; the last child finishes at 7 * 1000 / 7.
    ASSERT_GE(recorder.positions.size(), 2u);
    EXPECT_EQ(recorder.positions[recorder.positions.size() - 2], 1000u);
}

TEST_F(ItemWorkerTest, CancelLeavesDeletedRowsDeleted) {
    AddFiles(1, 2, 10);
    DELETEITEMSBLOCK block;
    block.itemId = 1;
    block.fileTable = fileTable;
    // IsCancelled turns true at the third position report, so exactly three files have been
    // deleted by the time the worker sees the cancel.
    recorder.cancelAfterPositions = 3;
    RunDeleteItemsWorker(block, recorder);
    EXPECT_TRUE(block.cancelled);
    EXPECT_FALSE(block.success);
    // Three files went before the cancel was seen; the folder and the rest stay.
    EXPECT_EQ(ItemCount(fileTable), 2u + 10u - 3u);
    EXPECT_TRUE(ItemPresent(fileTable, 1));
    // Even after a cancel, the bar is set to 1000 before the worker returns.
    EXPECT_EQ(recorder.positions.back(), 1000u);
}

TEST_F(ItemWorkerTest, UnusableTableFailsWithoutCancel) {
    DELETEITEMSBLOCK block;
    block.itemId = 1;
    // The database cannot open this file table, so the worker fails; cancelled stays false, which
    // tells a failure apart from a user stop, and both rows remain.
    block.fileTable = u"..\\elsewhere";
    RunDeleteItemsWorker(block, recorder);
    EXPECT_FALSE(block.success);
    EXPECT_FALSE(block.cancelled);
    EXPECT_EQ(ItemCount(fileTable), 2u);
}

TEST_F(ItemWorkerTest, SeveralItemsReportEachRemovedIdentifier) {
    AddFiles(1, 2, 3);
    // Both lists are captured before anything is deleted; otherList is not checked for emptiness,
    // since the comparison below covers it.
    const std::vector<uint8_t> topList = ListOf(kObjectItem, 1, disk);
    const std::vector<uint8_t> otherList = ListOf(kObjectItem, 100, disk);
    ASSERT_FALSE(topList.empty());
    DELETESEVERALITEMSBLOCK block;
    block.diskId = disk;
    block.itemIds = {1, 100};
    RunDeleteSeveralItemsWorker(block, recorder);
    EXPECT_TRUE(block.success);
    // A removal is reported once for each listed item, in block order, with the whole list bytes;
    // the files under Top are not reported on their own.
    EXPECT_EQ(recorder.removed, (std::vector<std::vector<uint8_t>>{topList, otherList}));
    EXPECT_EQ(ItemCount(fileTable), 0u);
    // Three items counted below the listed ones: the bar is full after the last file, and the
    // final position follows.
    EXPECT_EQ(recorder.positions, (std::vector<uint32_t>{500, 750, 1000, 1000}));
}

TEST_F(ItemWorkerTest, SeveralItemsStopAtTheCancel) {
    AddFiles(1, 2, 3);
    DELETESEVERALITEMSBLOCK block;
    block.diskId = disk;
    // File 100 comes first: its one position report triggers the cancel, so only it goes and Top
    // is left untouched.
    block.itemIds = {100, 1};
    recorder.cancelAfterPositions = 1;
    RunDeleteSeveralItemsWorker(block, recorder);
    EXPECT_TRUE(block.cancelled);
    EXPECT_FALSE(block.success);
    EXPECT_EQ(recorder.removed.size(), 1u);  // the file went before the cancel
    EXPECT_FALSE(ItemPresent(fileTable, 100));
    EXPECT_TRUE(ItemPresent(fileTable, 1));
}

TEST(SeveralWorker, DeletesGroupsWithTheirCatalogsAndLooseCatalogs) {
    CCatalogFixture db;
    const uint32_t g = db.AddGroup(u"G");
    const uint32_t h = db.AddGroup(u"H");
    const uint32_t c1 = db.AddDisk(u"c1", g);
    const uint32_t c2 = db.AddDisk(u"c2", g);
    const uint32_t kept = db.AddDisk(u"kept", h);
    const uint32_t loose = db.AddDisk(u"loose", 0);
    const auto c1List = ListOf(kObjectCatalog, c1);
    const auto c2List = ListOf(kObjectCatalog, c2);
    const auto gList = ListOf(kObjectGroup, g);
    const auto looseList = ListOf(kObjectCatalog, loose);

    DELETESEVERALBLOCK block;
    // The block names only the group and the loose catalog; the worker itself finds the catalogs
    // inside the group.
    block.entries = {{kObjectGroup, g, u"G", u""}, {kObjectCatalog, loose, u"loose", u""}};
    CWorkerRecorder recorder;
    RunDeleteSeveralWorker(block, recorder);

    EXPECT_TRUE(block.done);
    ASSERT_EQ(recorder.removed.size(), 4u);
    // The group's catalogs in any order, then the group, then the loose catalog.
    EXPECT_TRUE((recorder.removed[0] == c1List && recorder.removed[1] == c2List) ||
                (recorder.removed[0] == c2List && recorder.removed[1] == c1List));
    EXPECT_EQ(recorder.removed[2], gList);
    EXPECT_EQ(recorder.removed[3], looseList);
    // One position and one pause per block entry: the group is one step and its catalogs do not
    // add steps.
    EXPECT_EQ(recorder.positions, (std::vector<uint32_t>{500, 1000}));
    EXPECT_EQ(recorder.pauses, (std::vector<uint32_t>{100, 80}));
    EXPECT_FALSE(GroupExists(g));
    // Group H and its catalog are outside the block and must stay.
    EXPECT_TRUE(GroupExists(h));
    EXPECT_TRUE(DiskExists(kept));
    EXPECT_FALSE(DiskExists(c1) || DiskExists(c2) || DiskExists(loose));
}

TEST(SeveralWorker, CancelStopsBeforeTheNextCatalog) {
    CCatalogFixture db;
    const uint32_t a = db.AddDisk(u"a", 0);
    const uint32_t b = db.AddDisk(u"b", 0);
    DELETESEVERALBLOCK block;
    block.entries = {{kObjectCatalog, a, u"a", u""}, {kObjectCatalog, b, u"b", u""}};
    CWorkerRecorder recorder;
    // The cancel turns true as "b" is named, so a is gone and b stays.
    recorder.cancelAfterNames = 2;
    RunDeleteSeveralWorker(block, recorder);
    EXPECT_FALSE(block.done);
    EXPECT_FALSE(DiskExists(a));
    EXPECT_TRUE(DiskExists(b));
}

TEST(MoveWorker, MovesOnlyCatalogsOutsideTheTarget) {
    CCatalogFixture db;
    const uint32_t g = db.AddGroup(u"G");
    const uint32_t h = db.AddGroup(u"H");
    const uint32_t a = db.AddDisk(u"a", 0);
    const uint32_t b = db.AddDisk(u"b", g);
    const uint32_t c = db.AddDisk(u"c", h);
    const auto aList = ListOf(kObjectCatalog, a);
    const auto cList = ListOf(kObjectCatalog, c);

    MOVEBLOCK block;
    block.targetGroup = g;
    // Id 99 matches no catalog: it is reported as "Unknown" and still takes a step. b is already
    // in g, so it is named but neither removed nor added. Four entries give steps of 250.
    for (uint32_t id : {a, b, c, 99u}) block.entries.push_back({kDragKindCatalog, id, 0, 0});
    CWorkerRecorder recorder;
    RunMoveWorker(block, recorder);

    EXPECT_FALSE(block.failed);
    EXPECT_EQ(recorder.events,
              (Events{"name a", "removed", "added", "pos 250", "pause 100",  //
                      "name b", "pos 500", "pause 80",                      //
                      "name c", "removed", "added", "pos 750", "pause 60",  //
                      "name Unknown", "pos 1000", "pause 40"}));
    EXPECT_EQ(recorder.removed, (std::vector<std::vector<uint8_t>>{aList, cList}));
    // The added element is the catalog alone: cb 7, kind 1, the disk id.
    ASSERT_EQ(recorder.added.size(), 2u);
    // Nine bytes: size 7 little-endian, kind 1, the 32-bit disk id and a zero terminator. Only the
    // low byte of a is written, so the fixture ids must stay below 256.
    EXPECT_EQ(recorder.added[0], (std::vector<uint8_t>{7, 0, 1, uint8_t(a), 0, 0, 0, 0, 0}));
    for (uint32_t id : {a, b, c}) {
        uint32_t group = 0;
        ASSERT_TRUE(DiskExists(id, &group));
        // Every catalog ends up in g, including b, which the worker never touched.
        EXPECT_EQ(group, g) << id;
    }
}

TEST(MoveWorker, MoveToNoGroupAndCancel) {
    CCatalogFixture db;
    const uint32_t g = db.AddGroup(u"G");
    const uint32_t a = db.AddDisk(u"a", g);
    const uint32_t b = db.AddDisk(u"b", g);
    MOVEBLOCK block;
    // Target 0 takes catalogs out of every group. The cancel comes as "b" is named, so a has moved
    // and b is still in g.
    block.targetGroup = 0;
    block.entries = {{kDragKindCatalog, a, g, 0}, {kDragKindCatalog, b, g, 1}};
    CWorkerRecorder recorder;
    recorder.cancelAfterNames = 2;
    RunMoveWorker(block, recorder);
    uint32_t group = 99;
    ASSERT_TRUE(DiskExists(a, &group));
    EXPECT_EQ(group, 0u);
    ASSERT_TRUE(DiskExists(b, &group));
    EXPECT_EQ(group, g);
}

}  // namespace
