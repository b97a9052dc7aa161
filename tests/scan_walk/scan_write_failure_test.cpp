// A scan onto a full disk: every write of the scan is made to fail in turn through the file
// layer's method table. The scan must end at the first failed write, say so, and leave a
// catalog that reads back without repair holding exactly the items it reported written.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "module/catalog/catalog_database.h"
#include "module/catalog/catalog_rows.h"
#include "module/catalog/schema.h"
#include "module/scan/catalog_manager.h"
#include "module/tablestore/data_table.h"
#include "module/tablestore/select_result.h"
#include "platform/file.h"
#include "platform/text.h"
#include "tests/catalog/temp_folder.h"
#include "tests/scan_walk/full_disk.h"
#include "tests/scan_walk/virtual_tree.h"

namespace {

constexpr uint64_t kTime = 0x01DA000000000000ull;

class CWriteFailureObserver : public IScanObserver {
public:
    void OnEnterFolder(const char16_t*) override {}
    void OnFileCount(uint32_t) override {}
    void OnError(const char16_t* text) override { errors.push_back(text); }
    bool OnWriteFailed(uint32_t error, uint32_t items, bool isReadable) override {
        ++writeFailures;
        lastError = error;
        itemsWritten = items;
        readable = isReadable;
        return true;
    }
    std::vector<std::u16string> errors;
    int writeFailures = 0;
    uint32_t lastError = 0;
    uint32_t itemsWritten = 0;
    bool readable = false;
};

// A tree of folders, files and nesting enough for writes of every kind.
void FillTree(CVirtualTree& tree) {
    tree.AddFile(u"V:\\S", u"top.txt", 10, kTime);
    for (const char16_t* folder : {u"V:\\S\\A", u"V:\\S\\B", u"V:\\S\\B\\Inner"}) {
        for (const char16_t* name : {u"one.dat", u"two.dat", u"three.dat"})
            tree.AddFile(folder, name, 100, kTime);
    }
    tree.Folder(u"V:\\S\\Empty");
}

// The names of a disk's rows in id order, read through a database object of its own, as a
// later program would; false when the disk or its table cannot be read as it is.
bool ReadBack(const std::u16string& folder, uint32_t diskId, std::vector<std::u16string>* names,
              uint32_t* disks) {
    CCatalogDatabase database;
    database.SetDatabaseFolder(folder);
    names->clear();
    tablestore::CDataTablePtr diskTable;
    if (!database.GetTable(kDisksTable, diskTable)) return false;
    *disks = diskTable->GetRecordCount();
    tablestore::CSelectResultPtr all;
    if (!diskTable->SelectAll(all)) return false;
    diskTable.Release();
    if (diskId == 0) {
        database.Tables().CloseAll();
        return true;
    }
    DISKROW disk;
    if (!ReadDiskRow(database, diskId, &disk)) return false;
    tablestore::CDataTablePtr table;
    tablestore::CSelectResultPtr rows;
    if (!database.GetTable(disk.fileTable, table) || !table->SelectAll(rows)) return false;
    std::map<uint32_t, std::u16string> byId;
    while (rows->MoveNext()) {
        ITEMROW row;
        if (!ReadItemRow(*rows.Get(), &row)) return false;
        byId[row.id] = row.name;
    }
    for (const auto& [id, name] : byId) names->push_back(name);
    table.Release();
    database.Tables().CloseAll();
    return true;
}

class ScanWriteFailure : public ::testing::Test {
protected:
    void SetUp() override {
        m_database.SetDatabaseFolder(m_folder.Path());
        m_options.includeMask = u"*";
        m_options.name = u"Full disk";
        m_options.source = u"V:\\S";
    }
    void TearDown() override { m_database.Tables().CloseAll(); }

    // Scans the tree into a fresh database, the k-th write failing (k = 0: none).
    int Scan(int k, bool persistent, CWriteFailureObserver* observer) {
        m_database.Tables().CloseAll();
        EXPECT_NE(m_database.CreateOrClean(), 0);
        CVirtualTree tree;
        FillTree(tree);
        m_diskId = 0;
        CFullDisk disk(k, persistent);
        int result = 0;
        {
            CCatalogManager manager(m_database, m_cancel);
            result = manager.CreateDisk(&m_options, observer, &m_diskId);
        }
        m_database.Tables().CloseAll();
        m_writes = CFullDisk::Writes();
        m_fired = CFullDisk::Fired();
        return result;
    }

    CTempFolder m_folder;
    CCatalogDatabase m_database;
    SCANOPTIONS m_options;
    std::atomic<uint32_t> m_cancel{0};
    uint32_t m_diskId = 0;
    int m_writes = 0;
    bool m_fired = false;
};

}  // namespace

TEST_F(ScanWriteFailure, EachFailedWriteEndsTheScanWithWhatItWroteReadable) {
    CWriteFailureObserver clean;
    ASSERT_EQ(Scan(0, false, &clean), 1);
    std::vector<std::u16string> all;
    uint32_t disks = 0;
    ASSERT_TRUE(ReadBack(m_folder.Path(), m_diskId, &all, &disks));
    ASSERT_EQ(all.size(), 14u);
    const int writes = m_writes;
    ASSERT_GT(writes, 14);

    for (int k = 1; k <= writes; ++k) {
        CWriteFailureObserver observer;
        const int result = Scan(k, false, &observer);
        ASSERT_TRUE(m_fired) << k;
        EXPECT_EQ(result, 0) << k;
        std::vector<std::u16string> names;
        const bool read = ReadBack(m_folder.Path(), m_diskId, &names, &disks);
        if (observer.writeFailures == 0) {
            // Failed before the disk existed: its own text, and nothing left behind.
            EXPECT_EQ(observer.errors.size(), 1u) << k;
            EXPECT_EQ(m_diskId, 0u) << k;
            EXPECT_TRUE(read) << k;
            EXPECT_EQ(disks, 0u) << k;
            continue;
        }
        EXPECT_EQ(observer.writeFailures, 1) << k;
        EXPECT_TRUE(observer.errors.empty()) << k;
        EXPECT_EQ(observer.lastError, platform::kErrorDiskFull) << k;
        ASSERT_NE(m_diskId, 0u) << k;
        if (!observer.readable) {
            // The last writes of all, the indexes at the end: every item is in the table but
            // the table needs repair, and the scan says so.
            EXPECT_EQ(observer.itemsWritten, all.size()) << k;
            continue;
        }
        // The disk was full only for a moment, as when the failed record has been given back:
        // the items written so far read back as they are, no more, no fewer.
        ASSERT_TRUE(read) << k << ": the catalog does not read back without repair";
        EXPECT_EQ(disks, 1u) << k;
        ASSERT_EQ(names.size(), observer.itemsWritten) << k;
        EXPECT_TRUE(std::equal(names.begin(), names.end(), all.begin())) << k;
    }
}

TEST_F(ScanWriteFailure, ADiskThatStaysFullIsReportedOnce) {
    CWriteFailureObserver clean;
    ASSERT_EQ(Scan(0, false, &clean), 1);
    const int writes = m_writes;
    for (int k = 1; k <= writes; k += 3) {
        CWriteFailureObserver observer;
        EXPECT_EQ(Scan(k, true, &observer), 0) << k;
        // One message: the scan's own text before the disk exists, else the write failure.
        EXPECT_EQ(observer.writeFailures + int(observer.errors.size()), 1) << k;
        if (observer.writeFailures == 1) {
            EXPECT_EQ(observer.lastError, platform::kErrorDiskFull) << k;
            EXPECT_LE(observer.itemsWritten, 14u) << k;
        }
    }
}

// Without an observer that takes the failure, the scan page gets the walk's own text.
TEST_F(ScanWriteFailure, TheScanPageGetsTheScanText) {
    CWriteFailureObserver clean;
    ASSERT_EQ(Scan(0, false, &clean), 1);
    const int writes = m_writes;
    class CPage : public IScanObserver {
    public:
        void OnEnterFolder(const char16_t*) override {}
        void OnFileCount(uint32_t) override {}
        void OnError(const char16_t* text) override { errors.push_back(text); }
        std::vector<std::u16string> errors;
    } page;
    CVirtualTree tree;
    FillTree(tree);
    m_database.Tables().CloseAll();
    ASSERT_NE(m_database.CreateOrClean(), 0);
    uint32_t diskId = 0;
    {
        CFullDisk disk(writes - 2, false);
        CCatalogManager manager(m_database, m_cancel);
        EXPECT_EQ(manager.CreateDisk(&m_options, &page, &diskId), 0);
    }
    EXPECT_EQ(page.errors, std::vector<std::u16string>{kScanErrorSource});
    EXPECT_NE(diskId, 0u);
}
