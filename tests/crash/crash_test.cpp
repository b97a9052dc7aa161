// Every operation that changes the database, cut short by a simulated crash after each of its
// writes in turn (whole or torn), then opened afresh and repaired: every row must be as before
// the operation or as after it, none lost, none invented, and every table usable again.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "module/catalog/catalog_check.h"
#include "module/catalog/catalog_items.h"
#include "module/catalog/catalog_operations.h"
#include "module/catalog/catalog_rows.h"
#include "module/catalog/catalog_workers.h"
#include "module/exchange/exchange.h"
#include "module/scan/catalog_manager.h"
#include "module/tablestore/data_table.h"
#include "module/tablestore/table_manager.h"
#include "platform/file.h"
#include "platform/text.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/catalog/temp_folder.h"
#include "tests/crash/crash_files.h"

using tablestore::CDataTablePtr;
using tablestore::CSelectResultPtr;
using tablestore::TABLEVALUE;

namespace {

std::string Utf8(const std::u16string& text) { return platform::ToUtf8(text); }

// The files of a folder (no subfolders), by name.
using FolderBytes = std::map<std::u16string, std::string>;

// Reads every plain file directly inside the folder into memory, keyed by file name. Subfolders
// are skipped and not saved, so RestoreFolder, which removes the whole tree, would lose anything
// inside one.
FolderBytes SaveFolder(const std::u16string& folder) {
    FolderBytes files;
    platform::FolderListing listing;
    platform::FindData entry;
    for (bool more = listing.First(folder, &entry); more; more = listing.Next(&entry)) {
        if (entry.attributes & platform::kAttrDirectory) continue;
        files[entry.name] = ReadFileBytes(folder + u"\\" + entry.name);
    }
    return files;
}

void RestoreFolder(const std::u16string& folder, const FolderBytes& files) {
    platform::RemoveDirectoryTree(folder);
    platform::CreateDirectoryTree(folder);
    for (const auto& [name, bytes] : files) {
        platform::File file;
        ASSERT_TRUE(file.Open((folder + u"\\" + name).c_str(), platform::kAccessWrite, 0,
                              platform::Disposition::CreateAlways));
        // An empty saved file is created by the open but never written, so WriteExact is not
        // called with zero bytes.
        ASSERT_TRUE(bytes.empty() ||
                    platform::WriteExact(file.Get(), bytes.data(), uint32_t(bytes.size())));
    }
}

// Every row of the database by a key that names it across runs: groups and disks by id, items
// by disk id and item id. A disk's date and file table name differ from one scan or import to
// the next, so they are left out.
using State = std::map<std::string, std::string>;

// Builds one entry per row. Groups are keyed "g<id>", disks "d<id>" and items "d<disk>/<item>",
// with the fields joined by "|". Returns false when a table cannot be opened or selected, when a
// row cannot be decoded, or when a key repeats; a repeated row counts as damage, never as a second
// value.
bool Capture(State* state, std::string* problem) {
    state->clear();
    CCatalogDatabase& database = TheCatalogDatabase();
    // emplace leaves the first value in place and reports false when the key is already there;
    // that is how a duplicate is caught.
    const auto add = [&](const std::string& key, const std::string& value) {
        if (!state->emplace(key, value).second) {
            *problem = "row " + key + " is there twice";
            return false;
        }
        return true;
    };
    CDataTablePtr groups, disks;
    CSelectResultPtr rows;
    if (!database.GetTable(kGroupsTable, groups) || !groups->SelectAll(rows)) {
        *problem = "the groups cannot be read";
        return false;
    }
    while (rows->MoveNext()) {
        GROUPROW group;
        if (!ReadGroupRow(*rows.Get(), &group) ||
            !add("g" + std::to_string(group.id), Utf8(group.name)))
            return false;
    }
    if (!database.GetTable(kDisksTable, disks) || !disks->SelectAll(rows)) {
        *problem = "the disks cannot be read";
        return false;
    }
    // The disk rows are kept so that each catalog's item table can be opened in a second pass,
    // after every disk row has been read.
    std::vector<DISKROW> list;
    while (rows->MoveNext()) {
        DISKROW disk;
        if (!ReadDiskRow(*rows.Get(), &disk)) {
            *problem = "a disk row cannot be read";
            return false;
        }
        list.push_back(disk);
        if (!add("d" + std::to_string(disk.id), std::to_string(disk.type) + "|" +
                                                    Utf8(disk.name) + "|" +
                                                    std::to_string(disk.group) + "|" +
                                                    Utf8(disk.desc)))
            return false;
    }
    // Each disk's items come from the table named by its fileTable field. A disk whose table
    // cannot be opened fails the whole capture.
    for (const DISKROW& disk : list) {
        CDataTablePtr table;
        CSelectResultPtr items;
        if (!database.GetTable(disk.fileTable, table) || !table->SelectAll(items)) {
            *problem = "the table of disk " + std::to_string(disk.id) + " cannot be read";
            return false;
        }
        while (items->MoveNext()) {
            ITEMROW item;
            if (!ReadItemRow(*items.Get(), &item)) {
                *problem = "an item of disk " + std::to_string(disk.id) + " cannot be read";
                return false;
            }
            // Item ids repeat across disks, so the disk id is part of the key. In the fixture,
            // item 1 exists on disk 1 (docs) and on disk 2 (song.mp3), giving "d1/1" and "d2/1".
            if (!add("d" + std::to_string(disk.id) + "/" + std::to_string(item.id),
                     std::to_string(item.folder) + "|" + std::to_string(item.type) + "|" +
                         std::to_string(item.size) + "|" + Utf8(item.name) + "|" +
                         Utf8(item.desc) + "|" + Utf8(item.icon) + "|" +
                         std::to_string(item.date.Value()) + "|" +
                         std::to_string(item.parentId)))
                return false;
        }
    }
    return true;
}

// An absent row is nullopt, so it never compares equal to a row that is present, even one whose
// value is empty.
std::optional<std::string> Lookup(const State& state, const std::string& key) {
    const auto it = state.find(key);
    if (it == state.end()) return std::nullopt;
    return it->second;
}

class CNoScanObserver : public IScanObserver {
public:
    void OnEnterFolder(const char16_t*) override {}
    void OnFileCount(uint32_t) override {}
    void OnError(const char16_t*) override {}
};

class CNoProgress : public IProgressObserver {
public:
    void OnStatusText(const char16_t*) override {}
    void OnProgress(uint32_t) override {}
    void OnErrorText(const char16_t*) override {}
};

// The workers run to their end here, because IsCancelled always answers false and every
// notification is dropped.
class CNoWorkerObserver : public IWorkerObserver {
public:
    void OnName(const char16_t*) override {}
    void OnPosition(uint32_t) override {}
    void OnRemoved(const DCITEMID*) override {}
    void OnAdded(const DCITEMID*) override {}
    void OnText(const char16_t*) override {}
    bool IsCancelled() override { return false; }
    void Pause(uint32_t) override {}
};

// Groups 1 "Alpha", 2 "Beta"; disk 1 "One" in group 1 with docs\a.txt, docs\b.txt and
// top.txt; disk 2 "Two" in group 2 with one file; disk 3 "Three" without a group.
class CCrashTest : public ::testing::Test {
protected:
    // The ids are asserted so that the operations below can name groups 1 and 2 and disks 1 to 3
    // directly. Closing all tables at the end leaves the files complete before a test copies them.
    void SetUp() override {
        ASSERT_EQ(m_db.AddGroup(u"Alpha"), 1u);
        ASSERT_EQ(m_db.AddGroup(u"Beta"), 2u);
        ASSERT_EQ(m_db.AddDisk(u"One", 1, kDiskHard, 0, &m_one), 1u);
        ASSERT_EQ(m_db.AddDisk(u"Two", 2, kDiskCdRom, 0, &m_two), 2u);
        ASSERT_EQ(m_db.AddDisk(u"Three", 0), 3u);
        ASSERT_TRUE(m_db.AddItem(m_one, 1, 0, kItemFolder, u"docs"));
        ASSERT_TRUE(m_db.AddItem(m_one, 2, 1, kItemFile, u"a.txt", 10));
        ASSERT_TRUE(m_db.AddItem(m_one, 3, 1, kItemFile, u"b.txt", 20));
        ASSERT_TRUE(m_db.AddItem(m_one, 4, 0, kItemFile, u"top.txt", 30));
        ASSERT_TRUE(m_db.AddItem(m_two, 1, 0, kItemFile, u"song.mp3", 4000));
        TheCatalogDatabase().Tables().CloseAll();
    }

    // Drops the last character of TablesFolder (its trailing separator), because SaveFolder and
    // RestoreFolder add their own backslash before each file name.
    std::u16string Folder() const {
        const std::u16string tables = m_db.TablesFolder();
        return tables.substr(0, tables.size() - 1);
    }

    // Runs op once to learn its writes and the state after it, then crashes it at each write,
    // whole and torn, and checks the repaired database each time. Returns the crash points
    // tried.
    uint32_t CrashEverywhere(const char* name, const std::function<void()>& op) {
        // Every crash run begins from these saved bytes, not from whatever the previous run left.
        const FolderBytes start = SaveFolder(Folder());
        State before, after;
        std::string problem;
        EXPECT_TRUE(Capture(&before, &problem)) << problem;
        // Tables are closed so that the counting run opens them itself, and any write those opens
        // make is counted like the others.
        TheCatalogDatabase().Tables().CloseAll();
        uint32_t writes;
        {
            // The CloseAll inside this scope is counted too, so the crash runs below also reach
            // the writes made while closing.
            CCrashingFiles counting(0, false);
            op();
            TheCatalogDatabase().Tables().CloseAll();
            // The count is read inside the scope, before the destructor puts the previous file
            // methods back.
            writes = CCrashingFiles::Writes();
        }
        // This capture sees the result of the uncrashed run and is the "after" every crash run is
        // compared with.
        EXPECT_TRUE(Capture(&after, &problem)) << problem;
        EXPECT_NE(before, after) << name << " changed nothing";
        EXPECT_GT(writes, 0u) << name;
        uint32_t tried = 0;
        // Each write point is tried whole and then torn. For example, 3 writes give 6 runs; at k
        // equal to writes with a whole write, nothing is refused, so that run should end in the
        // after state.
        for (uint32_t k = 1; k <= writes; ++k) {
            for (bool torn : {false, true}) {
                ++tried;
                const std::string where = std::string(name) + ", crash at write " +
                                          std::to_string(k) + (torn ? " (torn)" : "");
                // Tables are closed before their files are deleted and rewritten by the restore.
                TheCatalogDatabase().Tables().CloseAll();
                RestoreFolder(Folder(), start);
                {
                    CCrashingFiles crash(k, torn);
                    op();
                    // The process is gone: whatever it still held is dropped unwritten.
                    TheCatalogDatabase().Tables().CloseAll();
                }
                // The repair runs with the real file methods again, as a freshly started process
                // would.
                std::vector<TABLEPROBLEM> unrepaired;
                EXPECT_TRUE(TheCatalogDatabase().CheckAndRepair(nullptr, &unrepaired)) << where;
                // Only a table with no disk id, reported as belonging to no catalog, may stay
                // unrepaired: for example, a scan cut off after creating its table but before
                // adding the disk row.
                for (const TABLEPROBLEM& p : unrepaired) {
                    // A catalog whose row went (or never came) may leave its table behind;
                    // nothing else may stay wrong.
                    EXPECT_TRUE(p.diskId == 0 && p.text.find(u"belongs to no catalog") !=
                                                     std::u16string::npos)
                        << where << ": " << Utf8(p.table) << ": " << Utf8(p.text);
                }
                State now;
                if (!Capture(&now, &problem)) {
                    ADD_FAILURE() << where << ": " << problem;
                    continue;
                }
                // The keys of all three states are merged, so a row found only in the repaired
                // state has neither a before nor an after value and fails as invented.
                std::map<std::string, int> keys;
                for (const State* s : {&before, &after, &now})
                    for (const auto& row : *s) keys[row.first] = 1;
                for (const auto& key : keys) {
                    const auto was = Lookup(before, key.first);
                    const auto will = Lookup(after, key.first);
                    const auto is = Lookup(now, key.first);
                    // Rows are judged one by one. A result mixing before rows and after rows
                    // passes as long as each single row matches one of the two.
                    EXPECT_TRUE(is == was || is == will)
                        << where << ": row " << key.first << " is "
                        << (is ? "\"" + *is + "\"" : "missing") << ", was "
                        << (was ? "\"" + *was + "\"" : "missing") << ", after "
                        << (will ? "\"" + *will + "\"" : "missing");
                }
                std::vector<TABLEPROBLEM> problems;
                // Tables are closed so that the second check reads the repaired files from disk.
                TheCatalogDatabase().Tables().CloseAll();
                EXPECT_TRUE(CheckDatabase(TheCatalogDatabase(), &problems, nullptr)) << where;
                for (const TABLEPROBLEM& p : problems)
                    EXPECT_TRUE(p.text.find(u"belongs to no catalog") != std::u16string::npos)
                        << where << ": check after repair: " << Utf8(p.table) << ": "
                        << Utf8(p.text);
                // HasFailure covers the whole test, so after an earlier operation in the same
                // TEST_F has failed, each later CrashEverywhere call returns after its first run.
                if (::testing::Test::HasFailure()) return tried;  // one broken point is enough
            }
        }
        // Putting the start state back lets the next operation in the same test begin from the
        // fixture rows and not from the last torn run.
        TheCatalogDatabase().Tables().CloseAll();
        RestoreFolder(Folder(), start);
        std::printf("%s: %u crash points\n", name, tried);
        return tried;
    }

    CCatalogFixture m_db;
    std::u16string m_one, m_two;
};

TEST_F(CCrashTest, RecordOperations) {
    EXPECT_GT(CrashEverywhere("insert", [&] {
        // These values describe a new file c.txt with id 5 and parent id 1 on disk 1.
        const uint32_t id = 5, parent = 1;
        const uint8_t type = kItemFile, folder = 0;
        const platform::FileTime date;
        const TABLEVALUE values[] = {{kColId, &id},     {kColFolder, &folder},
                                     {kColType, &type}, {kColName, u"c.txt"},
                                     {kColDate, &date}, {kColParentId, &parent}};
        CDataTablePtr table;
        // A refused write makes GetTable or Insert fail by design, so the result is ignored; the
        // later checks judge what reached the disk.
        if (TheCatalogDatabase().GetTable(m_one, table)) table->Insert(6, values);
    }), 0u);
    EXPECT_GT(CrashEverywhere("update", [&] {
        const uint32_t id = 2, parent = 0;
        const TABLEVALUE values[] = {{kColName, u"renamed.txt"}, {kColParentId, &parent}};
        CDataTablePtr table;
        // Finds the row whose id is 2 (a.txt) and changes its name and parent id together, 2 being
        // the number of entries in values.
        if (TheCatalogDatabase().GetTable(m_one, table)) table->Update(kColId, &id, 2, values);
    }), 0u);
    EXPECT_GT(CrashEverywhere("delete", [&] {
        const uint32_t parent = 1;
        CDataTablePtr table;
        // Deletes every row whose parent id is 1. In the fixture that is the two files under docs,
        // so one call removes more than one record.
        if (TheCatalogDatabase().GetTable(m_one, table)) table->Delete(kColParentId, &parent);
    }), 0u);
}

TEST_F(CCrashTest, GroupAndCatalogOperations) {
    CNoWorkerObserver observer;
    EXPECT_GT(CrashEverywhere("group create", [] { CreateGroup(u"Gamma", nullptr, nullptr); }),
              0u);
    EXPECT_GT(CrashEverywhere("group rename", [] { RenameObject({kObjectGroup, 1, 0}, u"Omega"); }),
              0u);
    EXPECT_GT(CrashEverywhere("catalog rename",
                              [] { RenameObject({kObjectCatalog, 1, 0}, u"Uno"); }),
              0u);
    EXPECT_GT(CrashEverywhere("item rename", [] { RenameObject({kObjectItem, 2, 1}, u"x.txt"); }),
              0u);
    EXPECT_GT(CrashEverywhere("catalog move", [&] {
        MOVEBLOCK block;
        block.targetGroup = 2;
        block.entries = {{kDragKindCatalog, 1, 1, 0}, {kDragKindCatalog, 3, 0, 1}};
        RunMoveWorker(block, observer);
    }), 0u);
    EXPECT_GT(CrashEverywhere("catalog delete", [] { DeleteCatalog(1); }), 0u);
    EXPECT_GT(CrashEverywhere("group delete", [&] {
        DELETEGROUPBLOCK block;
        block.groupId = 1;
        // The catalog list is built inside the operation, so each run reads it from the restored
        // database; reads are never counted as writes.
        ListGroupCatalogs(1, &block.catalogs);
        RunDeleteGroupWorker(block, observer);
    }), 0u);
    EXPECT_GT(CrashEverywhere("item delete", [&] {
        DELETEITEMSBLOCK block;
        block.fileTable = m_one;
        block.itemId = 1;
        RunDeleteItemsWorker(block, observer);
    }), 0u);
}

TEST_F(CCrashTest, ScanAndImport) {
    // A small source tree for the scan.
    CTempFolder source;
    // The source tree sits outside the tables folder, so it is neither saved nor restored and
    // stays the same for every run.
    for (const char16_t* folder : {u"\\music", u"\\music\\live"})
        ASSERT_TRUE(platform::CreateDirectoryTree(source.Path() + folder));
    for (const char16_t* file : {u"\\readme.txt", u"\\music\\a.mp3", u"\\music\\live\\b.mp3"}) {
        platform::File f;
        ASSERT_TRUE(f.Open((source.Path() + file).c_str(), platform::kAccessWrite, 0,
                           platform::Disposition::CreateAlways));
        ASSERT_TRUE(platform::WriteExact(f.Get(), "data", 4));
    }
    EXPECT_GT(CrashEverywhere("scan", [&] {
        SCANOPTIONS options;
        options.group = 2;
        options.name = u"Scanned";
        options.source = source.Path();
        options.includeMask = u"*";
        std::atomic<uint32_t> cancel{0};
        CCatalogManager manager(TheCatalogDatabase(), cancel);
        CNoScanObserver observer;
        uint32_t disk = 0;
        // The new disk's id is not needed; Capture finds the scanned catalog through its row.
        manager.CreateDisk(&options, &observer, &disk);
    }), 0u);

    // An export of disk 1 made beforehand, imported again.
    CTempFolder exports;
    // The export file is written once, before the import is measured, and lies outside the tables
    // folder, so every import run reads the same bytes.
    const std::u16string file = exports.Path() + u"\\one.vnx";
    {
        CExportRequest request;
        request.m_scope = kExportDisk;
        request.m_id = 1;
        request.m_fileName = file;
        CNoProgress progress;
        std::atomic<bool> cancel{false};
        // This runs with the real file methods, and the tables are closed after it, so the
        // import's start snapshot includes whatever the export left.
        RunExport(TheCatalogDatabase(), request, progress, cancel, 0);
        ASSERT_EQ(request.m_exported, 1u);
        TheCatalogDatabase().Tables().CloseAll();
    }
    EXPECT_GT(CrashEverywhere("import", [&] {
        CExportFileInfo info;
        // If the export cannot be examined, the operation changes nothing. The after-state check
        // then reports that the import changed nothing.
        if (!info.OpenForExamination(file) || !info.Recognise() || !info.List()) return;
        // Every listed disk is selected, so the import adds rows to the disks table and to item
        // tables alike.
        for (CExportDiskEntry& entry : info.m_entries) entry.m_selected = true;
        CNoProgress progress;
        std::atomic<bool> cancel{false};
        RunImport(TheCatalogDatabase(), info, progress, cancel, 0);
    }), 0u);
}

}  // namespace
