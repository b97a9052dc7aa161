// Export and import against real databases: round trips, duplicates, groups, damage, cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "module/catalog/schema.h"
#include "module/exchange/exchange.h"
#include "module/exchange/table_rows.h"
#include "module/scan/catalog_manager.h"
#include "module/tablestore/select_result.h"
#include "module/tablestore/table_manager.h"
#include "tests/exchange/exchange_fixture.h"
#include "tests/scan_walk/full_disk.h"

using tablestore::CDataTable;
using tablestore::CDataTablePtr;
using tablestore::CSelectResultPtr;

namespace {

// Records every status, progress position and error text it is given, in arrival order, and can
// raise a cancel flag from inside the run. The tests compare these vectors whole against expected
// sequences.
class RecordingObserver : public IProgressObserver {
public:
    void OnStatusText(const char16_t* text) override {
        // The push comes before the check, so the count includes this status. With cancelOnStatus
        // = 1 the flag is raised while the first disk's status is being reported, before that
        // disk's work ends.
        statuses.push_back(text);
        if (cancelOnStatus && statuses.size() == cancelOnStatus) cancel->store(true);
    }
    void OnProgress(uint32_t position) override { positions.push_back(position); }
    void OnErrorText(const char16_t* text) override { errors.push_back(text); }

    std::vector<std::u16string> statuses;
    std::vector<uint32_t> positions;
    std::vector<std::u16string> errors;
    // Zero never cancels, because the size is at least 1 after the push. Any other value needs
    // cancel to point at a flag that outlives the run.
    size_t cancelOnStatus = 0;
    std::atomic<bool>* cancel = nullptr;
};

// One row for AddDisk. Rows are numbered from 1 in list order, so parent is the position of the
// parent row in the same list, or 0 at the top level.
struct ItemSpec {
    uint8_t type;
    std::u16string name;
    uint32_t parent;
};

// A database in a scratch folder, filled through the same row helpers the import uses.
class Database {
public:
    // m_folder is declared before m_db, so the scratch path exists before the catalog is pointed
    // at it.
    Database() {
        m_db.SetDatabaseFolder(m_folder.Path());
        EXPECT_TRUE(m_db.CreateOrClean());
    }
    CCatalogDatabase& Db() { return m_db; }
    std::u16string Folder() { return m_db.GetFolder(); }

    // The new id is the table's last id plus one. On a fresh database the first group gets 1,
    // which the import tests rely on when they expect a second group to get 2.
    uint32_t AddGroup(const std::u16string& name) {
        CDataTablePtr groups;
        uint32_t last = 0;
        EXPECT_TRUE(m_db.GetTable(kGroupsTable, groups) && GetLastId(*groups.Get(), &last));
        EXPECT_TRUE(InsertGroupRow(*groups.Get(), last + 1, name));
        return last + 1;
    }

    // Builds a file table, inserts the items, then adds the disk row that names the table. Each
    // item's id is its 1-based position, its size is id * 1000 and its date value is id. For
    // kTree, pack.zip becomes id 3 with size 3000, date 3 and parent 1.
    uint32_t AddDisk(const std::u16string& name, uint32_t group,
                     const std::vector<ItemSpec>& items) {
        DISKROW disk;
        disk.fileTable = NewFileTableName();
        EXPECT_TRUE(CreateFileTable(Folder(), disk.fileTable));
        {
            // The inner scope drops this table reference before the disks table is fetched.
            CDataTablePtr table;
            EXPECT_TRUE(m_db.GetTable(disk.fileTable, table));
            uint32_t id = 0;
            for (const ItemSpec& item : items) {
                ++id;
                EXPECT_TRUE(InsertItemRow(*table.Get(), id, item.type, item.name, id * 1000, 0,
                                          platform::FileTime::FromValue(id), item.parent));
            }
        }
        CDataTablePtr disks;
        uint32_t last = 0;
        EXPECT_TRUE(m_db.GetTable(kDisksTable, disks) && GetLastId(*disks.Get(), &last));
        // The disk takes the next id after the last one. Its date also includes that last id, so
        // two disks in one database never share a date value.
        disk.id = last + 1;
        disk.type = 7;
        disk.name = name;
        disk.group = group;
        disk.date = platform::FileTime::FromValue(0x01D4000000000000ull + last);
        disk.desc = u"about " + name;
        EXPECT_TRUE(InsertDiskRow(*disks.Get(), disk));
        return disk.id;
    }

    // Reads the rows in the order SelectDiskIds returns the ids. The tests compare source and
    // target disks by index, so they rely on both databases listing disks in the same order.
    std::vector<DISKROW> Disks() {
        std::vector<uint32_t> ids;
        EXPECT_TRUE(SelectDiskIds(m_db, false, 0, &ids));
        std::vector<DISKROW> disks;
        for (uint32_t id : ids) {
            DISKROW disk;
            EXPECT_TRUE(ReadDiskRow(m_db, id, &disk));
            disks.push_back(disk);
        }
        return disks;
    }

    // The read's result is not checked. For id 0, or an id with no row, the name is whatever a
    // default GROUPROW holds, and the tests compare that against the empty string.
    std::u16string GroupName(uint32_t id) {
        GROUPROW group;
        ReadGroupRow(m_db, id, &group);
        return group.name;
    }

    // Every item of a file table as "id type name parent" lines, in file order.
    std::string Items(const std::u16string& fileTable) {
        // Each line is id, type/folder flag, name, parent, low 32 bits of the size, and date. The
        // Old21 test expects "1 1/1 docs 0 0 5" for a folder with date 5, for example.
        CDataTablePtr table;
        CSelectResultPtr rows;
        if (!m_db.GetTable(fileTable, table) || !table->SelectAll(rows)) return "<unreadable>";
        std::string out;
        while (rows->MoveNext()) {
            const void* id;
            const void* type;
            const void* name;
            const void* parent;
            const void* folder;
            const void* size;
            const void* date;
            // Only the value pointers are fetched here; the order of the GetValue calls does not
            // affect the output, which is assembled below.
            rows->GetValue(kColSizeLow, &size);
            rows->GetValue(kColDate, &date);
            rows->GetValue(kColId, &id);
            rows->GetValue(kColType, &type);
            rows->GetValue(kColName, &name);
            rows->GetValue(kColParentId, &parent);
            rows->GetValue(kColFolder, &folder);
            std::u16string text;
            // The name column is read as little-endian UTF-16 byte pairs up to the first pair that
            // is all zero. It is converted to UTF-8 so the lines can be compared as plain strings.
            for (const char* p = static_cast<const char*>(name); p[0] || p[1]; p += 2) {
                text.push_back(char16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8));
            }
            out += std::to_string(tablestore::LoadU32(id)) + " " +
                   std::to_string(tablestore::LoadU8(type)) + "/" +
                   std::to_string(tablestore::LoadU8(folder)) + " " + platform::ToUtf8(text) +
                   " " + std::to_string(tablestore::LoadU32(parent)) + " " +
                   std::to_string(tablestore::LoadU32(size)) + " " +
                   std::to_string(tablestore::LoadU64(date)) + "\n";
        }
        return out;
    }

    // Releases every table, so their files are as the store left them.
    void CloseAll() { m_db.Tables().CloseAll(); }

private:
    // Members are destroyed in reverse order. The catalog therefore goes first, and only after it
    // the folder and all its table files are removed.
    ScratchFolder m_folder;
    CCatalogDatabase m_db;
};

// A four-row tree. The top-level "music" row holds song.mp3 and pack.zip, and inside.txt's parent
// 3 is pack.zip, the third row.
const std::vector<ItemSpec> kTree = {
    {1, u"music", 0}, {2, u"song.mp3", 1}, {5, u"pack.zip", 1}, {4, u"inside.txt", 3}};

bool Examine(const std::u16string& path, CExportFileInfo& info, bool selectAll = true) {
    // Open, Recognise and List must run in this order; a failure at any step returns false. After
    // listing, every entry's selection is set to selectAll.
    if (!info.OpenForExamination(path) || !info.Recognise() || !info.List()) return false;
    for (CExportDiskEntry& entry : info.m_entries) entry.m_selected = selectAll;
    return true;
}

// Runs one export with a fresh, unraised cancel flag and returns the number of disks the request
// reports as exported.
uint32_t Export(Database& db, const std::u16string& path, uint32_t scope, uint32_t id,
                RecordingObserver& observer) {
    CExportRequest request;
    request.m_scope = scope;
    request.m_id = id;
    request.m_fileName = path;
    std::atomic<bool> cancel{false};
    RunExport(db.Db(), request, observer, cancel, 0);
    return request.m_exported;
}

TEST(ExchangeTest, RoundTripCarriesRowsGroupsAndTableFilesUnchanged) {
    Database source;
    const uint32_t group = source.AddGroup(u"Archive");
    source.AddDisk(u"First", group, kTree);
    source.AddDisk(u"Second", 0, {{2, u"lonely.txt", 0}});
    ScratchFolder out;
    const std::u16string path = out / u"all.vnx";
    RecordingObserver exported;
    // Both disks go out. Progress is on a scale of 1000: with two disks that gives 500 and then
    // 1000 after each disk, plus a closing 1000.
    EXPECT_EQ(Export(source, path, kExportAll, 0, exported), 2u);
    EXPECT_TRUE(exported.errors.empty());
    EXPECT_EQ(exported.statuses,
              (std::vector<std::u16string>{u"Exporting First...", u"Exporting Second..."}));
    EXPECT_EQ(exported.positions, (std::vector<uint32_t>{500, 1000, 1000}));

    Database target;
    CExportFileInfo info;
    ASSERT_TRUE(Examine(path, info));
    // The second entry's group is empty because "Second" was added with group 0.
    ASSERT_EQ(info.m_diskCount, 2);
    EXPECT_EQ(info.m_entries[0].m_group, u"Archive");
    EXPECT_EQ(info.m_entries[1].m_group, u"");
    RecordingObserver imported;
    std::atomic<bool> cancel{false};
    RunImport(target.Db(), info, imported, cancel, 0);
    EXPECT_EQ(info.m_imported, 2u);
    EXPECT_EQ(info.m_notImported, 0u);
    EXPECT_EQ(info.m_errors, 0u);
    EXPECT_TRUE(imported.errors.empty());

    const std::vector<DISKROW> before = source.Disks();
    const std::vector<DISKROW> after = target.Disks();
    ASSERT_EQ(after.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(after[i].name, before[i].name);
        EXPECT_EQ(after[i].type, before[i].type);
        EXPECT_EQ(after[i].date.Value(), before[i].date.Value());
        EXPECT_EQ(after[i].desc, before[i].desc);
        EXPECT_EQ(target.GroupName(after[i].group), source.GroupName(before[i].group));
        // The table name is not carried over, so rows are compared by content through Items and
        // table bytes are compared below.
        EXPECT_NE(after[i].fileTable, before[i].fileTable);
        EXPECT_EQ(target.Items(after[i].fileTable), source.Items(before[i].fileTable));
    }
    // The table files are the exported blocks, byte for byte.
    source.CloseAll();
    target.CloseAll();
    // Each file table has a .tbl and an .idx file, and both are compared after both databases
    // released their tables.
    for (size_t i = 0; i < 2; ++i) {
        for (const char16_t* ext : {u".tbl", u".idx"}) {
            EXPECT_EQ(ReadWholeFile(target.Folder() + after[i].fileTable + ext),
                      ReadWholeFile(source.Folder() + before[i].fileTable + ext));
        }
    }
}

// Scans a real folder tree holding a non-ASCII file name, then checks that the scanned table
// survives export and import unchanged.
TEST(ExchangeTest, AScannedDiskSurvivesExportAndImport) {
    ScratchFolder source;
    ASSERT_TRUE(platform::CreateDirectoryTree(source / u"photos\\2024\\summer"));
    ASSERT_TRUE(WriteWholeFile(source / u"readme.txt", "hello"));
    ASSERT_TRUE(WriteWholeFile(source / u"photos\\2024\\summer\\beach.jpg", std::string(5000, 'j')));
    ASSERT_TRUE(WriteWholeFile(source / u"photos\\caf\u00E9.png", std::string(70, 'p')));
    Database from;
    SCANOPTIONS options;
    options.name = u"Scanned";
    options.source = source.Path();
    std::atomic<uint32_t> scanCancel{0};
    CCatalogManager scanner(from.Db(), scanCancel);
    uint32_t diskId = 0;
    ASSERT_TRUE(scanner.CreateDisk(&options, nullptr, &diskId));
    ScratchFolder out;
    RecordingObserver observer;
    ASSERT_EQ(Export(from, out / u"scan.vnx", kExportDisk, diskId, observer), 1u);

    Database to;
    CExportFileInfo info;
    ASSERT_TRUE(Examine(out / u"scan.vnx", info));
    std::atomic<bool> cancel{false};
    RunImport(to.Db(), info, observer, cancel, 0);
    ASSERT_EQ(info.m_imported, 1u);
    const DISKROW before = from.Disks().at(0);
    const DISKROW after = to.Disks().at(0);
    const std::string items = from.Items(before.fileTable);
    // Six rows are expected: photos, 2024, summer, readme.txt, beach.jpg and café.png.
    EXPECT_EQ(std::count(items.begin(), items.end(), '\n'), 6) << items;
    EXPECT_EQ(to.Items(after.fileTable), items);
    from.CloseAll();
    to.CloseAll();
    EXPECT_EQ(ReadWholeFile(to.Folder() + after.fileTable + u".tbl"),
              ReadWholeFile(from.Folder() + before.fileTable + u".tbl"));
    EXPECT_EQ(ReadWholeFile(to.Folder() + after.fileTable + u".idx"),
              ReadWholeFile(from.Folder() + before.fileTable + u".idx"));
}

// One database with an empty group, a group holding A and C, and an ungrouped B. Each scope is
// exported to the same path in turn.
TEST(ExchangeTest, ExportScopes) {
    Database db;
    const uint32_t empty = db.AddGroup(u"Empty");
    const uint32_t full = db.AddGroup(u"Full");
    db.AddDisk(u"A", full, kTree);
    const uint32_t b = db.AddDisk(u"B", 0, kTree);
    db.AddDisk(u"C", full, kTree);
    ScratchFolder out;
    struct Case {
        uint32_t scope;
        uint32_t id;
        std::vector<std::u16string> names;
    };
    const Case cases[] = {
        {kExportGroup, empty, {}},
        // A group's disks come in the order of a selection by "group": the found row first.
        {kExportGroup, full, {u"C", u"A"}},
        {kExportDisk, b, {u"B"}},
        {kExportAll, 0, {u"A", u"B", u"C"}},
    };
    for (const Case& c : cases) {
        const std::u16string path = out / u"scope.vnx";
        RecordingObserver observer;
        // The exported count must equal the number of expected names; for the empty group it is 0.
        EXPECT_EQ(Export(db, path, c.scope, c.id, observer), c.names.size());
        CExportFileInfo info;
        ASSERT_TRUE(Examine(path, info));
        std::vector<std::u16string> names;
        for (const CExportDiskEntry& e : info.m_entries) names.push_back(e.m_name);
        EXPECT_EQ(names, c.names) << "scope " << c.scope;
        if (c.names.empty()) {
            // With no disks, the file holds only the four-byte magic.
            EXPECT_EQ(ReadWholeFile(path), "VN30");
        }
    }
}

// Deletes the table file of one disk, then checks that each export scope fails with its own
// message and leaves no partial file behind.
TEST(ExchangeTest, AFailedExportLeavesNoFileAndNamesItsScope) {
    Database db;
    db.AddDisk(u"Good", 0, kTree);
    const uint32_t bad = db.AddDisk(u"Bad", 0, kTree);
    db.CloseAll();
    DISKROW disk;
    ASSERT_TRUE(ReadDiskRow(db.Db(), bad, &disk));
    // Tables are closed again after the row is read, so the table file can then be deleted.
    db.CloseAll();
    platform::DeleteFile((db.Folder() + disk.fileTable + u".tbl").c_str());
    ScratchFolder out;
    const std::u16string path = out / u"x.vnx";
    struct Case {
        uint32_t scope;
        const char16_t* message;
    };
    const Case cases[] = {
        {kExportAll,
         u"Failed to export data disk catalogs. Please check or repair Vezu Daru Database."},
        {kExportDisk, u"Failed to export data disk. Please check or repair Vezu Daru Database."},
    };
    for (const Case& c : cases) {
        RecordingObserver observer;
        // The all scope ignores the id and reaches the bad disk after exporting "Good". The file
        // must still be gone afterwards.
        Export(db, path, c.scope, bad, observer);
        EXPECT_EQ(observer.errors, std::vector<std::u16string>{c.message});
        EXPECT_FALSE(FileExists(path));
    }
    RecordingObserver observer;
    // A path inside folders that do not exist fails at file creation, with a third message.
    Export(db, out / u"no\\folder\\x.vnx", kExportAll, 0, observer);
    EXPECT_EQ(observer.errors, std::vector<std::u16string>{
                                   u"Cannot create export file. Please check file name."});
}

// Writes fail with a full disk after a number of successful writes to the export file.
const platform::FileMethods* g_real = nullptr;
// The handle of the last file opened with a .vnx name; writes to any other file pass through
// unchanged.
platform::FileHandle g_target = platform::kInvalidFile;
// Full writes still allowed to the export file. The counter is decremented after each check, so
// with 2 the first two writes succeed and the third is cut short.
int g_writesLeft = 0;
platform::FileHandle TrackingOpen(const char16_t* path, uint32_t access, uint32_t share,
                                  platform::Disposition d) {
    platform::FileHandle h = g_real->open(path, access, share, d);
    if (std::u16string(path).ends_with(u".vnx")) g_target = h;
    return h;
}
// Once the budget is spent, the write on the export file puts down only half the bytes and reports
// that short count, as a full disk would. Every later write to that file is also cut short.
bool FullDiskWrite(platform::FileHandle f, const void* buffer, uint32_t n, uint32_t* done) {
    if (f == g_target && g_writesLeft-- <= 0) {
        *done = n / 2;
        return g_real->write(f, buffer, n / 2, done);
    }
    return g_real->write(f, buffer, n, done);
}

TEST(ExchangeTest, AFullDiskAtAnyWriteLeavesNoExportFile) {
    Database db;
    db.AddDisk(u"One", 0, kTree);
    db.AddDisk(u"Two", 0, kTree);
    ScratchFolder out;
    const std::u16string path = out / u"full.vnx";
    g_real = &platform::DefaultFileMethods();
    platform::FileMethods methods = platform::DefaultFileMethods();
    methods.open = TrackingOpen;
    methods.write = FullDiskWrite;
    // The magic, then per disk 5 fields and 2 blocks of header and data: 1 + 2 * 9 writes.
    for (int allowed = 0; allowed < 19; ++allowed) {
        g_writesLeft = allowed;
        // Resetting the handle keeps a closed handle from an earlier run from matching.
        g_target = platform::kInvalidFile;
        RecordingObserver observer;
        // The replaced methods are restored right after the export, so later file access in the
        // test is not cut short.
        const platform::FileMethods previous = platform::ReplaceFileMethods(methods);
        Export(db, path, kExportAll, 0, observer);
        platform::ReplaceFileMethods(previous);
        // Exactly one error message is expected wherever the failure falls, and no export file may
        // remain.
        EXPECT_EQ(observer.errors.size(), 1u) << allowed;
        EXPECT_FALSE(FileExists(path)) << "after " << allowed << " writes";
    }
}

// Inserts 20 rows through a table reference that stays open during the export. The copied-back
// table must then open with its indexes loaded and report all 20 records.
TEST(ExchangeTest, ExportFlushesATableHeldOpenSoItsIndexesMatch) {
    Database db;
    const uint32_t id = db.AddDisk(u"Held", 0, {});
    DISKROW disk;
    ASSERT_TRUE(ReadDiskRow(db.Db(), id, &disk));
    CDataTablePtr held;
    ASSERT_TRUE(db.Db().GetTable(disk.fileTable, held));
    for (uint32_t i = 1; i <= 20; ++i) {
        ASSERT_TRUE(InsertItemRow(*held.Get(), i, 2, u"file" + platform::FromUtf8(std::to_string(i)),
                                  0, 0, platform::FileTime(), 0));
    }
    ScratchFolder out;
    RecordingObserver observer;
    ASSERT_EQ(Export(db, out / u"held.vnx", kExportDisk, id, observer), 1u);
    // The exported index block must load as it is, with no rebuild.
    CExportFileInfo info;
    ASSERT_TRUE(Examine(out / u"held.vnx", info));
    // A return of 0 is taken as success for writing the entry's blocks back to a table at that
    // path.
    ASSERT_EQ(CopyBlocksBack(info, info.m_entries[0], out / u"copy"), 0u);
    CDataTable copy;
    EXPECT_TRUE(copy.Open((out / u"copy").c_str(), tablestore::kOpenLoadIndexes));
    EXPECT_EQ(copy.GetRecordCount(), 20u);
}

// The scope and id are left at their defaults. Cancel is raised on the first status, while the
// first disk is being exported, and this must end the export with no error text and no file.
TEST(ExchangeTest, CancelledExportLeavesNoFileAndNoMessage) {
    Database db;
    db.AddDisk(u"One", 0, kTree);
    db.AddDisk(u"Two", 0, kTree);
    ScratchFolder out;
    CExportRequest request;
    request.m_fileName = out / u"c.vnx";
    std::atomic<bool> cancel{false};
    RecordingObserver observer;
    observer.cancel = &cancel;
    observer.cancelOnStatus = 1;
    RunExport(db.Db(), request, observer, cancel, 0);
    EXPECT_TRUE(observer.errors.empty());
    EXPECT_FALSE(FileExists(out / u"c.vnx"));
}

// Each test starts from a source with "One" and "Two" in group "Shared" and "Three" ungrouped,
// exported to one file in m_out.
class ImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        const uint32_t group = m_source.AddGroup(u"Shared");
        m_source.AddDisk(u"One", group, kTree);
        m_source.AddDisk(u"Two", group, kTree);
        m_source.AddDisk(u"Three", 0, kTree);
        RecordingObserver observer;
        ASSERT_EQ(Export(m_source, Path(), kExportAll, 0, observer), 3u);
    }
    std::u16string Path() { return m_out / u"three.vnx"; }
    // Examines the file with every entry selected, then overrides selection from the front of
    // selected; a shorter vector leaves the rest selected. The caller's flag is used when given,
    // otherwise a local one.
    RecordingObserver Import(Database& db, uint32_t mode, const std::vector<bool>& selected,
                             CExportFileInfo& info, std::atomic<bool>* cancelOut = nullptr,
                             size_t cancelOnStatus = 0) {
        EXPECT_TRUE(Examine(Path(), info));
        for (size_t i = 0; i < selected.size(); ++i) info.m_entries[i].m_selected = selected[i];
        info.m_duplicatesMode = mode;
        std::atomic<bool> cancel{false};
        RecordingObserver observer;
        observer.cancel = cancelOut ? cancelOut : &cancel;
        observer.cancelOnStatus = cancelOnStatus;
        RunImport(db.Db(), info, observer, *observer.cancel, 0);
        return observer;
    }
    Database m_source;
    ScratchFolder m_out;
};

TEST_F(ImportTest, DuplicatesAreSkippedOrAddedAgain) {
    CExportFileInfo skip;
    // Importing into the source itself in skip mode finds all three as duplicates. Progress is
    // 1000 * done / 3 with integer division: 0, 333, 666, 1000.
    RecordingObserver observer = Import(m_source, kSkipDuplicates, {true, true, true}, skip);
    EXPECT_EQ(skip.m_imported, 0u);
    EXPECT_EQ(skip.m_notImported, 3u);
    EXPECT_EQ(m_source.Disks().size(), 3u);
    EXPECT_EQ(observer.positions, (std::vector<uint32_t>{0, 333, 666, 1000}));

    CExportFileInfo again;
    // In add-again mode the copies get ids 4 to 6 and new table names, but the existing "Shared"
    // group.
    Import(m_source, kImportDuplicates, {true, true, true}, again);
    EXPECT_EQ(again.m_imported, 3u);
    const std::vector<DISKROW> disks = m_source.Disks();
    ASSERT_EQ(disks.size(), 6u);
    EXPECT_EQ(disks[3].name, u"One");
    EXPECT_EQ(disks[3].id, 4u);
    EXPECT_EQ(disks[3].group, disks[0].group) << "the group of the same name is reused";
    EXPECT_NE(disks[3].fileTable, disks[0].fileTable);
}

TEST_F(ImportTest, MissingGroupIsCreatedOnceAndUntickedDisksAreNotImported) {
    Database target;
    target.AddGroup(u"Other");
    CExportFileInfo info;
    // "Other" already holds group id 1, so "Shared" is created once as 2 and shared by both
    // imported disks. The unticked third disk counts as not imported.
    Import(target, kImportDuplicates, {true, true, false}, info);
    EXPECT_EQ(info.m_imported, 2u);
    EXPECT_EQ(info.m_notImported, 1u);
    const std::vector<DISKROW> disks = target.Disks();
    ASSERT_EQ(disks.size(), 2u);
    EXPECT_EQ(disks[0].group, 2u);
    EXPECT_EQ(disks[1].group, 2u);
    EXPECT_EQ(target.GroupName(2), u"Shared");
}

TEST_F(ImportTest, CancelStopsAfterTheCurrentDisk) {
    Database target;
    CExportFileInfo info;
    std::atomic<bool> cancel{false};
    // Cancel is raised on the first import status. The first disk still completes, and nothing
    // after it is started.
    Import(target, kImportDuplicates, {true, true, true}, info, &cancel, 1);
    EXPECT_EQ(info.m_imported, 1u);
    EXPECT_EQ(target.Disks().size(), 1u);
}

// Rewrites one byte range of the export file.
void Patch(const std::u16string& path, uint64_t at, const std::string& bytes) {
    // The replacement keeps the file's length: exactly bytes.size() bytes at at are overwritten.
    std::string all = ReadWholeFile(path);
    all.replace(at, bytes.size(), bytes);
    ASSERT_TRUE(WriteWholeFile(path, all));
}

TEST_F(ImportTest, DamagedDisksAreCountedAndOnlyTheFirstIsShown) {
    CExportFileInfo listed;
    ASSERT_TRUE(Examine(Path(), listed));
    // m_dataPosition is where an entry's first block begins. Blocks are a 4-byte size, its 4-byte
    // complement, then the bytes.
    const uint64_t first = listed.m_entries[0].m_dataPosition;
    const uint64_t second = listed.m_entries[1].m_dataPosition;
    listed.Close();
    Patch(Path(), first + 4, "\x01\x02\x03\x04");                  // complement of table 1
    Patch(Path(), second + 8, std::string(40, '\xEE'));             // header of table 2
    Database target;
    CExportFileInfo info;
    // "One" fails on the broken complement and "Two" on its broken header. Only "Three" is
    // imported, and only the first failure produces a message.
    RecordingObserver observer = Import(target, kImportDuplicates, {true, true, true}, info);
    EXPECT_EQ(info.m_imported, 1u);
    EXPECT_EQ(info.m_errors, 2u);
    EXPECT_EQ(observer.errors,
              std::vector<std::u16string>{u"Error has occured importing One. Import file or "
                                          u"database is corrupted. (0x807F0007)"});
    ASSERT_EQ(target.Disks().size(), 1u);
    EXPECT_EQ(target.Disks()[0].name, u"Three");
    // Both grouped disks failed, so no "Shared" group exists in the target.
    EXPECT_EQ(target.GroupName(1), u"") << "no group is made for a disk that failed";
    // Importing the second entry again on its own returns the read error.
    EXPECT_EQ(ImportDisk30(target.Db(), info, 1), kImportErrRead)
        << "a copied table that does not open";
    // Nothing is left of the failed disks' table files.
    size_t files = 0;
    platform::FolderListing listing;
    platform::FindData data;
    std::u16string folder = target.Folder();
    // The folder path ends in a separator, since table names are appended to it directly; the
    // listing is given the path without it.
    folder.pop_back();
    for (bool more = listing.First(folder, &data); more; more = listing.Next(&data)) {
        if (!(data.attributes & platform::kAttrDirectory)) ++files;
    }
    EXPECT_EQ(files, 6u) << "data_disks, data_groups and one file table";
}

TEST_F(ImportTest, StaleIndexesInTheFileAreRebuilt) {
    CExportFileInfo listed;
    ASSERT_TRUE(Examine(Path(), listed));
    const std::string all = ReadWholeFile(Path());
    const uint64_t at = listed.m_entries[0].m_dataPosition;
    // The first four bytes at the data position are the .tbl block's size.
    const uint32_t tblSize = tablestore::LoadU32(all.data() + at);
    listed.Close();
    // at + 8 + tblSize is the .idx block's size field. Adding 8 skips its size and complement, and
    // 8 more reaches a field inside the index data.
    Patch(Path(), at + 8 + tblSize + 8 + 8, "\x77\x77\x77\x77");  // stamp of the first section
    Database target;
    CExportFileInfo info;
    // Only the first disk is imported; the name lookup below can succeed only if its indexes were
    // rebuilt after import.
    Import(target, kImportDuplicates, {true, false, false}, info);
    EXPECT_EQ(info.m_imported, 1u);
    const std::vector<DISKROW> disks = target.Disks();
    ASSERT_EQ(disks.size(), 1u);
    CDataTablePtr table;
    ASSERT_TRUE(target.Db().GetTable(disks[0].fileTable, table));
    bool found = false;
    EXPECT_TRUE(FindByText(*table.Get(), kColName, u"SONG.MP3", &found, nullptr));
    EXPECT_TRUE(found);
}

// A version 2.1 file: one disk whose tree is a folder holding a file and an archive.
std::string Old21File(const std::string& diskName, bool damaged) {
    // Twelve leading zero bytes come first, so the root list starts at offset 12.
    Bytes data;
    data.Raw(std::string(12, '\0'));
    // root list at 12: one folder whose children are at 12 + 8 + 24 + 4 = 48
    data.U32(1).U32(0).U16(24 + 4).U8(1).U8(0).U32(48).U64(0).U64(5).Raw("docs");
    // The child list at 48: a count of 2 and a zero word, as in the root list.
    data.U32(2).U32(0);
    // The damaged variant puts type 2 on a.txt. Both children carry 0xFFFFFFFF where "docs"
    // carries its child offset.
    data.U16(24 + 5).U8(damaged ? 2 : 0).U8(0).U32(0xFFFFFFFF).U64(123).U64(6).Raw("a.txt");
    data.U16(24 + 5).U8(3).U8(0).U32(0xFFFFFFFF).U64(9).U64(7).Raw("b.zip");
    Bytes file;
    // The header is the two tags, the tree's byte count and a one-byte name length, so the disk
    // name must fit in 255 bytes.
    file.Raw("VN10").Raw("VNCF").U32(uint32_t(data.Size())).U8(uint8_t(diskName.size()));
    file.Raw(diskName).Raw(data.Str());
    return file.Str();
}

TEST(Import21Test, TreesBecomeNewFileTables) {
    ScratchFolder out;
    const std::u16string path = out / u"old.vnx";
    ASSERT_TRUE(WriteWholeFile(path, Old21File("Old disk", false)));
    Database db;
    CExportFileInfo info;
    ASSERT_TRUE(Examine(path, info));
    RecordingObserver observer;
    std::atomic<bool> cancel{false};
    RunImport(db.Db(), info, observer, cancel, 0);
    EXPECT_EQ(info.m_imported, 1u);
    const std::vector<DISKROW> disks = db.Disks();
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0].name, u"Old disk");
    // A 2.1 disk comes in with type 1, no group and an empty description.
    EXPECT_EQ(disks[0].type, 1u);
    EXPECT_EQ(disks[0].group, 0u);
    EXPECT_EQ(disks[0].desc, u"");
    // The tree becomes three rows in file order. Type 0 is stored as 2, type 3 as 5 with the
    // folder flag set, and children point at docs' new id 1.
    EXPECT_EQ(db.Items(disks[0].fileTable), "1 1/1 docs 0 0 5\n2 2/0 a.txt 1 123 6\n3 5/1 b.zip 1 9 7\n");

    info.Close();
    CExportFileInfo again;
    ASSERT_TRUE(Examine(path, again));
    // The same 2.1 file imported again in skip mode is found to be a duplicate.
    again.m_duplicatesMode = kSkipDuplicates;
    RunImport(db.Db(), again, observer, cancel, 0);
    EXPECT_EQ(again.m_notImported, 1u);
    EXPECT_EQ(db.Disks().size(), 1u);
}

// Each growing write of an import fails in turn, as on a disk that fills up: the import stops
// at that disk and says so once, the disks before it are complete, and the database reads back
// as it is, without repair.
TEST_F(ImportTest, AFullDiskEndsTheImportAndKeepsWhatCameBefore) {
    // A first run with CFullDisk(0, false) imports all three disks, and CFullDisk::Writes gives
    // the number of writes counted. That number bounds the loop below.
    int writes = 0;
    {
        Database probe;
        CExportFileInfo info;
        CFullDisk counting(0, false);
        Import(probe, kImportDuplicates, {true, true, true}, info);
        writes = CFullDisk::Writes();
        ASSERT_EQ(info.m_imported, 3u);
        EXPECT_EQ(info.m_writeError, 0u);
    }
    ASSERT_GT(writes, 6);
    const std::vector<DISKROW> sourceDisks = m_source.Disks();
    for (int k = 1; k <= writes; ++k) {
        Database target;
        CExportFileInfo info;
        RecordingObserver observer;
        {
            // With k, the run is expected to hit a disk-full failure; Fired is asserted so no
            // value of k passes without one.
            CFullDisk disk(k, false);
            observer = Import(target, kImportDuplicates, {true, true, true}, info);
            ASSERT_TRUE(CFullDisk::Fired()) << k;
        }
        EXPECT_EQ(info.m_writeError, platform::kErrorDiskFull) << k;
        ASSERT_GE(info.m_writeErrorEntry, 0) << k;
        // The entry that failed. Entries before it are complete, so the imported count equals its
        // index.
        const uint32_t stoppedAt = uint32_t(info.m_writeErrorEntry);
        EXPECT_EQ(info.m_imported, stoppedAt) << k;
        EXPECT_EQ(info.m_errors, 1u) << k;
        // The failed entry counts as an error, and those after it as not imported. Stopping at
        // entry 0 gives 0 imported, 1 error and 2 not imported.
        EXPECT_EQ(info.m_notImported, 2u - stoppedAt) << k;
        EXPECT_EQ(observer.errors.size(), 1u) << k;
        target.CloseAll();
        const std::vector<DISKROW> disks = target.Disks();
        // The disk being imported is gone again, or, when only the list's indexes could not
        // be written, stays whole.
        EXPECT_GE(disks.size(), stoppedAt) << k;
        EXPECT_LE(disks.size(), stoppedAt + 1) << k;
        // Each disk still listed must hold exactly the rows of the source disk at the same
        // position.
        for (size_t i = 0; i < disks.size() && i < sourceDisks.size(); ++i) {
            EXPECT_EQ(target.Items(disks[i].fileTable), m_source.Items(sourceDisks[i].fileTable))
                << k << " disk " << i;
        }
        target.CloseAll();
    }
}

// Runs the 2.1 import once to count its writes, then again with a disk-full failure at each
// counted write.
TEST(Import21Test, AFullDiskEndsTheImportWithTheRowsAddedReadable) {
    ScratchFolder out;
    const std::u16string path = out / u"old.vnx";
    ASSERT_TRUE(WriteWholeFile(path, Old21File("Old", false)));
    int writes = 0;
    {
        Database probe;
        CExportFileInfo info;
        ASSERT_TRUE(Examine(path, info));
        RecordingObserver observer;
        std::atomic<bool> cancel{false};
        CFullDisk counting(0, false);
        RunImport(probe.Db(), info, observer, cancel, 0);
        writes = CFullDisk::Writes();
        ASSERT_EQ(info.m_imported, 1u);
    }
    ASSERT_GT(writes, 3);
    for (int k = 1; k <= writes; ++k) {
        Database db;
        CExportFileInfo info;
        ASSERT_TRUE(Examine(path, info));
        RecordingObserver observer;
        std::atomic<bool> cancel{false};
        {
            CFullDisk disk(k, false);
            RunImport(db.Db(), info, observer, cancel, 0);
        }
        EXPECT_EQ(info.m_writeError, platform::kErrorDiskFull) << k;
        EXPECT_EQ(info.m_errors, 1u) << k;
        EXPECT_EQ(observer.errors.size(), 1u) << k;
        db.CloseAll();
        // Nothing is undone for a 2.1 disk: a partly imported disk keeps the rows it got, and
        // they read back without repair.
        for (const DISKROW& disk : db.Disks()) {
            EXPECT_NE(db.Items(disk.fileTable), "<unreadable>") << k;
        }
        db.CloseAll();
    }
}

TEST(Import21Test, ADamagedTreeIsReportedAndLeavesThePartialDisk) {
    ScratchFolder out;
    const std::u16string path = out / u"bad.vnx";
    ASSERT_TRUE(WriteWholeFile(path, Old21File("Broken", true)));
    Database db;
    CExportFileInfo info;
    ASSERT_TRUE(Examine(path, info));
    RecordingObserver observer;
    std::atomic<bool> cancel{false};
    // The damaged a.txt entry stops the tree walk after "docs" has been added.
    RunImport(db.Db(), info, observer, cancel, 0);
    EXPECT_EQ(info.m_errors, 1u);
    // Unlike the 3.0 message, the 2.1 error carries no code in brackets.
    EXPECT_EQ(observer.errors, std::vector<std::u16string>{
                                   u"Error has occured importing Broken. Import file or database "
                                   u"is corrupted."});
    const std::vector<DISKROW> disks = db.Disks();
    ASSERT_EQ(disks.size(), 1u);
    // Only the folder row written before the damaged entry remains.
    EXPECT_EQ(db.Items(disks[0].fileTable), "1 1/1 docs 0 0 5\n");
}

}  // namespace
