/*
 * Checks how CTableManager shares open tables. GetTable hands every caller asking for the same
 * exact name the same CDataTable and counts the holders. Dropping the last CDataTablePtr flushes
 * and closes the table, and CloseAll flushes tables that are still held. A separate CDataTable,
 * creator, makes the files first and afterwards reopens them to check on disk what the manager
 * wrote.
 */
#include "module/tablestore/table_manager.h"
#include "tests/tablestore/table_fixture.h"

using namespace tablestore_test;

TEST(TableManager, SharesOneOpenTablePerExactName) {
    TestFolder folder;
    const std::u16string dir = folder.Path() + u"\\";
    const TABLECOLUMN columns[] = {Column(u"id", kColumnInteger, kColumnIndexed)};
    CDataTable creator;
    ASSERT_TRUE(creator.Create((dir + u"data_disks").c_str(), columns, 1));

    CTableManager manager;
    {
        CDataTablePtr first, second, other;
        ASSERT_TRUE(manager.GetTable(dir, u"data_disks", first));
        ASSERT_TRUE(manager.GetTable(dir, u"data_disks", second));
        EXPECT_EQ(first.Get(), second.Get());
        EXPECT_EQ(manager.GetRefCount(u"data_disks"), 2);
        // Another spelling is another entry: the files are already open, so it fails.
        EXPECT_FALSE(manager.GetTable(dir, u"DATA_DISKS", other));
        // A failed GetTable leaves the pointer empty.
        EXPECT_FALSE(other);
        EXPECT_FALSE(manager.GetTable(dir, u"missing", other));
        // -1 is what the count reports for a name with no entry, as opposed to an entry with zero
        // holders.
        EXPECT_EQ(manager.GetRefCount(u"missing"), -1);

        const uint32_t v = 5;
        const TABLEVALUE pair{u"id", &v};
        ASSERT_TRUE(first->Insert(1, &pair));
        // Releasing one of two holders drops the count from 2 to 1, and the table stays open for
        // the other holder.
        first.Release();
        EXPECT_EQ(manager.GetRefCount(u"data_disks"), 1);
        EXPECT_TRUE(second->IsOpen());
    }
    // The last holder gone: flushed and closed, so the index is current on disk.
    EXPECT_EQ(manager.GetRefCount(u"data_disks"), -1);
    // The creator can open the files again only because the manager closed them when the last
    // holder went away.
    ASSERT_TRUE(creator.Open((dir + u"data_disks").c_str(), kOpenLoadIndexes));
    EXPECT_EQ(creator.GetRecordCount(), 1u);
    creator.Close();
    // With no entry left for the name there is nothing to release, so the call reports failure.
    EXPECT_FALSE(manager.ReleaseTable(u"data_disks"));
    {
        CDataTablePtr empty;  // never filled: destroying it does nothing
    }
    EXPECT_TRUE(manager.DeleteTable(dir, u"data_disks"));
    // ReadAll gives "<missing>" for a file that does not exist, which shows the table file was
    // removed.
    EXPECT_EQ(ReadAll(dir + u"data_disks.tbl"), "<missing>");
}

TEST(TableManager, CloseAllFlushesWhatIsStillHeld) {
    TestFolder folder;
    const std::u16string dir = folder.Path() + u"\\";
    const TABLECOLUMN columns[] = {Column(u"id", kColumnInteger, kColumnIndexed)};
    CDataTable creator;
    ASSERT_TRUE(creator.Create((dir + u"t").c_str(), columns, 1));
    auto manager = std::make_unique<CTableManager>();
    CDataTablePtr holder;
    ASSERT_TRUE(manager->GetTable(dir, u"t", holder));
    const uint32_t v = 1;
    const TABLEVALUE pair{u"id", &v};
    ASSERT_TRUE(holder->Insert(1, &pair));
    // CloseAll runs while holder still refers to the table; the reopen below finds the inserted
    // record, so the insert reached the disk.
    manager->CloseAll();
    ASSERT_TRUE(creator.Open((dir + u"t").c_str(), kOpenLoadIndexes));
    EXPECT_EQ(creator.GetRecordCount(), 1u);
}
