// The source scan over trees served from memory (any listing error, size or time) and over
// real folders (deep trees, long paths, odd names, links).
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
#include "platform/file.h"
#include "platform/text.h"
#include "tests/catalog/temp_folder.h"
#include "tests/scan_walk/virtual_tree.h"

#include "tests/scan_walk/small_stack.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// 24 × 3,600 × 10,000,000 = 864,000,000,000 intervals in a day.
constexpr uint64_t kDay = 864000000000ull;  // 100-ns intervals
// A fixed file time that the tests offset by whole days or single ticks.
constexpr uint64_t kBaseTime = 0x01DA000000000000ull;

// Records each callback the scan makes; cancelAtFolder counts folder entries from 1, and when that
// many have been entered it stores 1 in cancel, so the scan stops after recording that folder.
// Zero turns the cancel off; Scan sets the cancel pointer before every run.
class CRecordingObserver : public IScanObserver {
public:
    void OnEnterFolder(const char16_t* path) override {
        folders.push_back(path);
        if (cancelAtFolder != 0 && folders.size() == cancelAtFolder) cancel->store(1);
    }
    void OnFileCount(uint32_t files) override { counts.push_back(files); }
    void OnError(const char16_t* text) override { errors.push_back(text); }

    std::vector<std::u16string> folders;
    std::vector<uint32_t> counts;
    std::vector<std::u16string> errors;
    size_t cancelAtFolder = 0;
    std::atomic<uint32_t>* cancel = nullptr;
};

// Turns a UTF-16 path into text for gtest failure messages.
std::string U8(const std::u16string& text) { return platform::ToUtf8(text); }

class ScanWalk : public ::testing::Test {
protected:
    void SetUp() override {
        m_database.SetDatabaseFolder(m_folder.Path());
        ASSERT_NE(m_database.CreateOrClean(), 0);
        m_options.includeMask = u"*";
        m_options.name = u"Test disk";
    }
    void TearDown() override { m_database.Tables().CloseAll(); }

    // Each call builds a new manager over the same database, so every successful scan adds one
    // more disk; m_diskId is zeroed first so a scan that adds no disk leaves it 0.
    int Scan(const std::u16string& source) {
        m_options.source = source;
        m_observer.cancel = &m_cancel;
        CCatalogManager manager(m_database, m_cancel);
        m_diskId = 0;
        const int result = manager.CreateDisk(&m_options, &m_observer, &m_diskId);
        m_files = manager.GetFileCount();
        return result;
    }

    // Every row of the new disk's file table by id.
    std::map<uint32_t, ITEMROW> RowsById() {
        std::map<uint32_t, ITEMROW> byId;
        DISKROW disk;
        if (!ReadDiskRow(m_database, m_diskId, &disk)) {
            ADD_FAILURE() << "no disk row " << m_diskId;
            return byId;
        }
        tablestore::CDataTablePtr table;
        tablestore::CSelectResultPtr all;
        if (!m_database.GetTable(disk.fileTable, table) || !table->SelectAll(all)) {
            ADD_FAILURE() << "file table of disk " << m_diskId << " does not open";
            return byId;
        }
        while (all->MoveNext()) {
            ITEMROW row;
            EXPECT_TRUE(ReadItemRow(*all.Get(), &row));
            byId[row.id] = row;
        }
        return byId;
    }

    // Every row of the new disk's file table by path ("A\B\c.txt").
    std::map<std::u16string, ITEMROW> Rows() {
        std::map<std::u16string, ITEMROW> rows;
        const std::map<uint32_t, ITEMROW> byId = RowsById();
        for (const auto& [id, row] : byId) {
            // Follow p_id up; a chain longer than the table means a cycle.
            std::vector<const std::u16string*> names{&row.name};
            uint32_t parent = row.parentId;
            for (size_t guard = 0; parent != 0 && guard <= byId.size(); ++guard) {
                auto it = byId.find(parent);
                if (it == byId.end()) {
                    ADD_FAILURE() << "row " << id << " has a missing parent " << parent;
                    break;
                }
                names.push_back(&it->second.name);
                parent = it->second.parentId;
            }
            std::u16string path;
            for (auto it = names.rbegin(); it != names.rend(); ++it) {
                if (!path.empty()) path += u'\\';
                path += **it;
            }
            // A later row with the same path replaces the earlier one.
            rows[path] = row;
        }
        return rows;
    }

    // Rows of "data_disks".
    uint32_t DiskCount() {
        tablestore::CDataTablePtr disks;
        // ~0u when the table does not open, so it fails any check against 0 or 1.
        if (!m_database.GetTable(kDisksTable, disks)) return ~0u;
        return disks->GetRecordCount();
    }
    // The names of the files in the database folder, sorted.
    std::vector<std::u16string> DatabaseFiles() {
        std::u16string folder = m_database.GetFolder();
        // The folder is listed without its trailing backslash; the names are sorted so the
        // comparison does not depend on listing order.
        if (!folder.empty() && folder.back() == u'\\') folder.pop_back();
        std::vector<std::u16string> names;
        platform::FolderListing listing;
        platform::FindData data;
        for (bool more = listing.First(folder, &data); more; more = listing.Next(&data)) {
            if (data.name != u"." && data.name != u"..") names.push_back(data.name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::u16string> Paths() {
        std::vector<std::u16string> paths;
        // Rows is a std::map, so these come out sorted by code unit: capitals before lower case,
        // and "Data" before "Data\Sub". The expected lists below follow that order.
        for (const auto& [path, row] : Rows()) paths.push_back(path);
        return paths;
    }

    CTempFolder m_folder;
    CCatalogDatabase m_database;
    SCANOPTIONS m_options;
    CRecordingObserver m_observer;
    std::atomic<uint32_t> m_cancel{0};
    uint32_t m_diskId = 0;
    uint32_t m_files = 0;
};

// A drive root and a folder, with and without the trailing backslash: the same rows, and
// folders reported relative to the source exactly as the pattern was built.
TEST_F(ScanWalk, SourceSpellingsGiveTheSameRowsAndRelativeFolders) {
    struct Case {
        std::u16string source;
        std::vector<std::u16string> reported;
    } cases[] = {
        {u"V:\\", {u"Sub\\", u"Sub\\Inner\\", u"Data\\", u"Data\\Sub\\", u"Data\\Sub\\Inner\\"}},
        {u"V:\\Data", {u"\\Sub\\", u"\\Sub\\Inner\\"}},
        {u"V:\\Data\\", {u"Sub\\", u"Sub\\Inner\\"}},
    };
    for (const Case& c : cases) {
        CVirtualTree tree;
        tree.AddFile(u"V:", u"top.txt", 10, kBaseTime);
        tree.AddFile(u"V:\\Sub\\Inner", u"deep.txt", 20, kBaseTime);
        tree.AddFile(u"V:\\Data", u"top.txt", 10, kBaseTime);
        tree.AddFile(u"V:\\Data\\Sub\\Inner", u"deep.txt", 20, kBaseTime);
        // A new tree and observer per case, but the same database: each case adds another disk,
        // and Paths reads only the newest one.
        m_observer = {};
        ASSERT_EQ(Scan(c.source), 1) << U8(c.source);
        EXPECT_EQ(m_observer.folders, c.reported) << U8(c.source);
        EXPECT_TRUE(m_observer.errors.empty()) << U8(c.source);
        const std::vector<std::u16string> expected =
            c.source == u"V:\\"
                ? std::vector<std::u16string>{u"Data", u"Data\\Sub", u"Data\\Sub\\Inner",
                                              u"Data\\Sub\\Inner\\deep.txt", u"Data\\top.txt",
                                              u"Sub", u"Sub\\Inner", u"Sub\\Inner\\deep.txt",
                                              u"top.txt"}
                : std::vector<std::u16string>{u"Sub", u"Sub\\Inner", u"Sub\\Inner\\deep.txt",
                                              u"top.txt"};
        EXPECT_EQ(Paths(), expected) << U8(c.source);
    }
}

TEST_F(ScanWalk, RowsCarryKindSizeDateAndParent) {
    CVirtualTree tree;
    // 5 × 2^30 = 5,368,709,120 bytes, above 2^32 = 4,294,967,296.
    const uint64_t big = 5ull << 30;  // beyond 32 bits: both halves are kept
    tree.AddFile(u"V:\\S", u"big.iso", big, kBaseTime + 7);
    tree.AddFolder(u"V:\\S", u"Empty");
    ASSERT_EQ(Scan(u"V:\\S"), 1);
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    const ITEMROW& file = rows[u"big.iso"];
    EXPECT_EQ(file.type, kItemFile);
    EXPECT_EQ(file.folder, 0);
    EXPECT_EQ(file.size, big);
    EXPECT_EQ(file.date.Value(), kBaseTime + 7);
    // Ids follow the order the rows were written, starting at 1; a parent id of 0 marks an entry
    // directly under the source.
    EXPECT_EQ(file.parentId, 0u);
    EXPECT_EQ(file.id, 1u);
    const ITEMROW& folder = rows[u"Empty"];
    EXPECT_EQ(folder.type, kItemFolder);
    EXPECT_EQ(folder.folder, 1);
    EXPECT_EQ(folder.id, 2u);
    // The file count takes in files only, not the folder.
    EXPECT_EQ(m_files, 1u);
    // The disk row: the options, a creation time of now, and the new table's UUID name.
    DISKROW disk;
    ASSERT_TRUE(ReadDiskRow(m_database, m_diskId, &disk));
    EXPECT_EQ(disk.name, u"Test disk");
    EXPECT_EQ(disk.type, m_options.type);
    // A UUID in its usual text form is 36 characters: 32 hex digits and 4 hyphens.
    EXPECT_EQ(disk.fileTable.size(), 36u);
    EXPECT_NE(disk.date.Value(), 0u);
}

TEST_F(ScanWalk, RootListingErrors) {
    struct Case {
        const char* what;
        uint32_t error;
    } cases[] = {
        {"drive root with no entry at all", platform::kErrorFileNotFound},
        {"invalid name", platform::kErrorInvalidName},
        // A source that cannot be read is no empty disk: the scan says it failed.
        {"access denied", platform::kErrorAccessDenied},
        {"path not found", platform::kErrorPathNotFound},
    };
    const std::vector<std::u16string> filesBefore = DatabaseFiles();
    // Each case makes the first listing of the source fail; the scan reports one kScanErrorSource,
    // returns 0, and leaves no disk row and no new file in the database folder.
    for (const Case& c : cases) {
        {
            CVirtualTree tree;
            tree.Folder(u"V:\\Src").firstError = c.error;
            m_observer = {};
            EXPECT_EQ(Scan(u"V:\\Src"), 0) << c.what;
        }
        EXPECT_EQ(m_observer.errors, std::vector<std::u16string>{kScanErrorSource}) << c.what;
        // Nothing at all was read: the disk row and its table are taken back.
        EXPECT_EQ(m_diskId, 0u) << c.what;
        EXPECT_EQ(DiskCount(), 0u) << c.what;
        EXPECT_EQ(DatabaseFiles(), filesBefore) << c.what;
    }
    // An empty drive root is the first case above reached without an injected error.
    {
        CVirtualTree tree;
        tree.Folder(u"V:");
        m_observer = {};
        EXPECT_EQ(Scan(u"V:\\"), 0);
    }
    EXPECT_EQ(m_observer.errors, std::vector<std::u16string>{kScanErrorSource});
    EXPECT_EQ(m_diskId, 0u);
    EXPECT_EQ(DiskCount(), 0u);

    // A folder that exists but holds nothing is a valid, empty catalog.
    {
        CVirtualTree tree;
        tree.Folder(u"V:\\Empty");
        m_observer = {};
        EXPECT_EQ(Scan(u"V:\\Empty"), 1);
    }
    EXPECT_TRUE(m_observer.errors.empty());
    EXPECT_NE(m_diskId, 0u);
    EXPECT_EQ(DiskCount(), 1u);
    EXPECT_TRUE(Rows().empty());
}

// failBefore of 1 lets the first entry through, so 1.txt is recorded in every case; failTimes sets
// how many listing calls fail in a row, and 1 << 30 stands for a handle that never recovers.
TEST_F(ScanWalk, ListingErrorsInsideTheTree) {
    struct Case {
        const char* what;
        uint32_t error;
        int times;
        int result;
        std::vector<std::u16string> paths;
    } cases[] = {
        // One refusal: the listing goes on with the next entry.
        {"one access denied", platform::kErrorAccessDenied, 1, 1,
         {u"A", u"A\\1.txt", u"A\\2.txt", u"A\\3.txt", u"z.txt"}},
        // A handle that keeps refusing ends its listing instead of holding the walk.
        {"endless access denied", platform::kErrorAccessDenied, 1 << 30, 1,
         {u"A", u"A\\1.txt", u"z.txt"}},
        // A read fault ends the walk as a failure, keeping what was recorded before it.
        {"read fault", platform::kErrorReadFault, 1, 0, {u"A", u"A\\1.txt"}},
    };
    for (const Case& c : cases) {
        CVirtualTree tree;
        tree.AddFile(u"V:\\S\\A", u"1.txt", 1, kBaseTime);
        tree.AddFile(u"V:\\S\\A", u"2.txt", 1, kBaseTime);
        tree.AddFile(u"V:\\S\\A", u"3.txt", 1, kBaseTime);
        tree.AddFile(u"V:\\S", u"z.txt", 1, kBaseTime);
        VirtualFolder& a = tree.Folder(u"V:\\S\\A");
        a.failBefore = 1;
        a.failError = c.error;
        a.failTimes = c.times;
        m_observer = {};
        // A successful scan sends no error text even after a refusal; in the read-fault case z.txt
        // is missing too, so the whole walk stopped and not just folder A.
        EXPECT_EQ(Scan(u"V:\\S"), c.result) << c.what;
        EXPECT_EQ(Paths(), c.paths) << c.what;
        EXPECT_EQ(m_observer.errors.size(), c.result ? 0u : 1u) << c.what;
    }
}

// Locked stays a folder row with none of its contents, and the scan still succeeds.
TEST_F(ScanWalk, UnreadableSubfolderIsLeftEmpty) {
    CVirtualTree tree;
    tree.AddFile(u"V:\\S\\Locked", u"secret.txt", 1, kBaseTime);
    tree.Folder(u"V:\\S\\Locked").firstError = platform::kErrorAccessDenied;
    tree.AddFile(u"V:\\S\\Open", u"a.txt", 1, kBaseTime);
    ASSERT_EQ(Scan(u"V:\\S"), 1);
    EXPECT_EQ(Paths(), (std::vector<std::u16string>{u"Locked", u"Open", u"Open\\a.txt"}));
}

// A folder carrying the reparse-point attribute gets a folder row but is never listed, and it
// never reaches OnEnterFolder.
TEST_F(ScanWalk, LinksAndJunctionsAreRecordedButNotEntered) {
    CVirtualTree tree;
    tree.AddFolder(u"V:\\S", u"Loop", platform::kAttrDirectory | platform::kAttrReparsePoint);
    tree.AddFile(u"V:\\S\\Real", u"a.txt", 1, kBaseTime);
    ASSERT_EQ(Scan(u"V:\\S"), 1);
    auto rows = Rows();
    EXPECT_EQ(rows[u"Loop"].type, kItemFolder);
    EXPECT_EQ(tree.ListingsOf(u"V:\\S\\Loop"), 0);
    EXPECT_EQ(m_observer.folders, std::vector<std::u16string>{u"\\Real\\"});
}

// The filters apply to files only; folders are always catalogued.
TEST_F(ScanWalk, FiltersOnFiles) {
    struct File {
        const char16_t* name;
        uint64_t size;
        uint64_t time;
    };
    const File files[] = {
        {u"notes.txt", 0, kBaseTime},
        {u"NOTES2.TXT", 1536, kBaseTime + kDay},
        {u"a.txt.txt", 1024, kBaseTime + 2 * kDay},
        {u"banana", 2048, kBaseTime + 3 * kDay},
        {u"xabcx.dat", 3072, kBaseTime + 3 * kDay + 1},
        {u"song.mp3", 5ull << 30, kBaseTime},
        {u"song.wav", 10, kBaseTime},
    };
    struct Case {
        const char* what;
        std::u16string include, exclude;
        uint32_t sizeFilter, sizeFrom, sizeTo;
        uint32_t dateFilter;
        uint64_t dateFrom, dateTo;
        std::vector<std::u16string> accepted;
    } cases[] = {
        {"no filter", u"*", u"", 0, 0, 0, 0, 0, 0,
         {u"NOTES2.TXT", u"a.txt.txt", u"banana", u"notes.txt", u"song.mp3", u"song.wav",
          u"xabcx.dat"}},
        {"star dot txt, any case, backtracking", u"*.txt", u"", 0, 0, 0, 0, 0, 0,
         {u"NOTES2.TXT", u"a.txt.txt", u"notes.txt"}},
        {"star a backtracks", u"*a", u"", 0, 0, 0, 0, 0, 0, {u"banana"}},
        {"no wildcard: a substring", u"ABC", u"", 0, 0, 0, 0, 0, 0, {u"xabcx.dat"}},
        {"several patterns", u"*.mp3; *.wav", u"", 0, 0, 0, 0, 0, 0, {u"song.mp3", u"song.wav"}},
        {"exclude", u"*", u"*.txt;song*", 0, 0, 0, 0, 0, 0, {u"banana", u"xabcx.dat"}},
        {"empty include means every file", u"", u"", 0, 0, 0, 0, 0, 0,
         {u"NOTES2.TXT", u"a.txt.txt", u"banana", u"notes.txt", u"song.mp3", u"song.wav",
          u"xabcx.dat"}},
        {"size 0..0 KB: empty files only", u"*", u"", 1, 0, 0, 0, 0, 0, {u"notes.txt"}},
        {"size 1..2 KB takes 1536 bytes", u"*", u"", 1, 1, 2, 0, 0, 0,
         {u"NOTES2.TXT", u"a.txt.txt", u"banana"}},
        {"size 2..3 KB refuses 1536 bytes", u"*", u"", 1, 2, 3, 0, 0, 0,
         {u"banana", u"xabcx.dat"}},
        {"size bound beyond 4 GiB", u"*", u"", 1, 4u << 20, 6u << 20, 0, 0, 0, {u"song.mp3"}},
        {"date bounds inclusive", u"*", u"", 0, 0, 0, 1, kBaseTime + kDay, kBaseTime + 3 * kDay,
         {u"NOTES2.TXT", u"a.txt.txt", u"banana"}},
        {"all filters together", u"*.t*", u"notes*", 1, 1, 1, 1, kBaseTime,
         kBaseTime + 2 * kDay, {u"a.txt.txt"}},
    };
    for (const Case& c : cases) {
        CVirtualTree tree;
        // folder.bin is a folder whose name would pass several file filters; it is added to every
        // expected list, and m_files must match the accepted files alone.
        for (const File& f : files) tree.AddFile(u"V:\\S", f.name, f.size, f.time);
        tree.AddFolder(u"V:\\S", u"folder.bin");
        m_options.includeMask = c.include;
        m_options.excludeMask = c.exclude;
        // sizeFilter and dateFilter turn their bounds on with 1. The cases are consistent with an
        // inclusive byte range from sizeFrom × 1,024 to sizeTo × 1,024: 1..2 gives 1,024..2,048
        // and takes 1,536, while 2..3 gives 2,048..3,072 and refuses it. With 4 << 20 and 6 << 20
        // the range is 4..6 GiB, which fits in 32 bits only as KB, so 5 GiB passes only if the
        // product is kept wider.
        m_options.sizeFilter = c.sizeFilter;
        m_options.sizeFrom = c.sizeFrom;
        m_options.sizeTo = c.sizeTo;
        // Dates are inclusive at both ends: base + 3 days is taken, while xabcx.dat, one 100-ns
        // tick later, is not.
        m_options.dateFilter = c.dateFilter;
        m_options.dateFrom = platform::FileTime::FromValue(c.dateFrom);
        m_options.dateTo = platform::FileTime::FromValue(c.dateTo);
        ASSERT_EQ(Scan(u"V:\\S"), 1) << c.what;
        std::vector<std::u16string> expected = c.accepted;
        expected.push_back(u"folder.bin");
        std::sort(expected.begin(), expected.end());
        // In the last case *.t* keeps NOTES2.TXT, notes.txt and a.txt.txt; notes* drops the first
        // two whatever their case; 1..1 KB and the date range both keep a.txt.txt at 1,024 bytes
        // and base + 2 days.
        EXPECT_EQ(Paths(), expected) << c.what;
        EXPECT_EQ(m_files, c.accepted.size()) << c.what;
    }
}

TEST_F(ScanWalk, CancelKeepsTheDiskAndWhatWasScanned) {
    CVirtualTree tree;
    tree.AddFile(u"V:\\S\\A", u"a.txt", 1, kBaseTime);
    tree.AddFile(u"V:\\S\\B", u"b.txt", 1, kBaseTime);
    tree.AddFile(u"V:\\S\\C", u"c.txt", 1, kBaseTime);
    // B gets its folder row before the cancel is seen, but neither b.txt nor C is read; the disk
    // is kept and the scan counts as a success.
    m_observer.cancelAtFolder = 2;  // while entering B
    EXPECT_EQ(Scan(u"V:\\S"), 1);
    EXPECT_NE(m_diskId, 0u);
    EXPECT_TRUE(m_observer.errors.empty());
    EXPECT_EQ(Paths(), (std::vector<std::u16string>{u"A", u"A\\a.txt", u"B"}));

    // Cancelled before it starts: no disk is added, quietly.
    m_observer = {};
    // m_cancel stays raised for the rest of this test.
    m_cancel = 1;
    EXPECT_EQ(Scan(u"V:\\S"), 0);
    EXPECT_EQ(m_diskId, 0u);
    EXPECT_TRUE(m_observer.errors.empty());
}

TEST_F(ScanWalk, MissingDisksTableFailsWithItsText) {
    m_database.Tables().CloseAll();
    // With the disks table file gone, the scan fails before it adds a disk and reports the
    // disks-table text.
    platform::DeleteFile((m_database.GetFolder() + u"data_disks.tbl").c_str());
    CVirtualTree tree;
    tree.AddFile(u"V:\\S", u"a.txt", 1, kBaseTime);
    EXPECT_EQ(Scan(u"V:\\S"), 0);
    EXPECT_EQ(m_diskId, 0u);
    EXPECT_EQ(m_observer.errors, std::vector<std::u16string>{kScanErrorDisksTable});
}

// RunOnSmallStack runs the scan on a reduced stack, so 5,000 nested folders succeed only if the
// walk's stack use does not grow with depth.
TEST_F(ScanWalk, FiveThousandLevelsOnTheScanThreadStack) {
    CVirtualTree tree;
    constexpr int kDepth = 5000;
    std::u16string folder = u"V:\\S";
    for (int i = 0; i < kDepth; ++i) folder += u"\\d";
    tree.AddFile(folder, u"leaf.txt", 3, kBaseTime);
    int result = -1;
    ASSERT_TRUE(RunOnSmallStack([&] { result = Scan(u"V:\\S"); }));
    ASSERT_EQ(result, 1);
    // A chain of folders, each inside the one before, and the file at the bottom.
    auto rows = RowsById();
    ASSERT_EQ(rows.size(), size_t(kDepth + 1));
    // Folder ids run 1..5,000, each the child of the one before it (folder 1 under the source, id
    // 0); the leaf gets 5,001.
    for (uint32_t id = 1; id <= kDepth; ++id) {
        EXPECT_EQ(rows[id].type, kItemFolder);
        EXPECT_EQ(rows[id].parentId, id - 1);
    }
    EXPECT_EQ(rows[kDepth + 1].name, u"leaf.txt");
    EXPECT_EQ(rows[kDepth + 1].parentId, uint32_t(kDepth));
    EXPECT_EQ(m_observer.folders.size(), size_t(kDepth));
    // Each level adds \d, two characters, and a trailing backslash follows: 2 × 5,000 + 1 =
    // 10,001.
    EXPECT_EQ(m_observer.folders.back().size(), size_t(2 * kDepth + 1));
}

// Real folders: a deep tree whose paths pass every length limit of the plain path form.
TEST_F(ScanWalk, RealDeepTreeWithLongPaths) {
    CTempFolder source;
#ifdef _WIN32
    // Far beyond MAX_PATH, yet within what Wine can map to a Unix path (4,096 bytes).
    constexpr int kDepth = 80;
#else
    // Beyond PATH_MAX as well.
    constexpr int kDepth = 120;
#endif
    // Each level adds 41 characters with its backslash: 80 levels make 3,280 past the temp folder,
    // well over MAX_PATH (260); 120 levels make 4,920, over 4,096.
    const std::u16string name = u"a-folder-name-of-40-characters-xxxxxxxxx";
    std::u16string path = source.Path();
    for (int i = 0; i < kDepth; ++i) path += u'\\' + name;
    ASSERT_TRUE(platform::CreateDirectoryTree(path));
    {
        platform::File file;
        ASSERT_TRUE(file.Open((path + u"\\leaf.bin").c_str(), platform::kAccessWrite, 0,
                              platform::Disposition::CreateNew));
        ASSERT_TRUE(platform::WriteExact(file.Get(), "12345", 5));
    }
    int result = -1;
    ASSERT_TRUE(RunOnSmallStack([&] { result = Scan(source.Path()); }));
    ASSERT_EQ(result, 1);
    auto rows = Rows();
    ASSERT_EQ(rows.size(), size_t(kDepth + 1));
    std::u16string leaf;
    // The expected key ends each folder name with a backslash, then adds leaf.bin: the 80 or 120
    // folders plus the file give the row count checked above.
    for (int i = 0; i < kDepth; ++i) leaf += name + u'\\';
    ASSERT_EQ(rows.count(leaf + u"leaf.bin"), 1u);
    EXPECT_EQ(rows[leaf + u"leaf.bin"].size, 5u);
    // The tree is removed here explicitly once the checks have passed.
    platform::RemoveDirectoryTree(source.Path());
}

#ifndef _WIN32
// Turns the fixture's backslash paths into the forward-slash form that the POSIX calls take.
std::string Native(const std::u16string& path) {
    std::string text = platform::ToUtf8(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// Names that are not valid UTF-8 are catalogued and map back to the same bytes; a link loop
// is recorded once and never followed.
TEST_F(ScanWalk, PosixOddNamesAndLinkLoops) {
    CTempFolder source;
    const std::string root = Native(source.Path());
    const std::string odd = "caf\xe9-\xff\xfe.txt";  // Latin-1 bytes, not UTF-8
    ASSERT_EQ(::mkdir((root + "/dir").c_str(), 0755), 0);
    FILE* f = std::fopen((root + "/dir/" + odd).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // up points back at the source and loop at dir through up; if either were entered the walk
    // would never end, so each must stay a single folder row: dir, the odd file, up and loop make
    // four.
    ASSERT_EQ(::symlink("..", (root + "/dir/up").c_str()), 0);
    ASSERT_EQ(::symlink("up/dir", (root + "/dir/loop").c_str()), 0);
    ASSERT_EQ(Scan(source.Path()), 1);
    auto rows = Rows();
    EXPECT_EQ(rows.size(), 4u);
    const std::u16string oddName = u"dir\\" + platform::FromUtf8(odd);
    ASSERT_EQ(rows.count(oddName), 1u);
    // The key is built with FromUtf8 of the raw bytes, and ToUtf8 of the stored name must give
    // back exactly those bytes.
    EXPECT_EQ(platform::ToUtf8(rows[oddName].name), odd);
    EXPECT_EQ(rows[u"dir\\up"].type, kItemFolder);
    EXPECT_EQ(rows[u"dir\\loop"].type, kItemFolder);
}

TEST_F(ScanWalk, PosixUnreadableFolderIsLeftEmpty) {
    // Root ignores mode bits, so the folder would still be readable and the test would prove
    // nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    CTempFolder source;
    const std::string root = Native(source.Path());
    ASSERT_EQ(::mkdir((root + "/locked").c_str(), 0755), 0);
    FILE* f = std::fopen((root + "/locked/a.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // Mode 0 makes locked unreadable; it is restored before the assertion below, so the folder is
    // readable again even when that assertion ends the test.
    ASSERT_EQ(::chmod((root + "/locked").c_str(), 0), 0);
    const int result = Scan(source.Path());
    ::chmod((root + "/locked").c_str(), 0755);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(Paths(), std::vector<std::u16string>{u"locked"});
}
#endif

}  // namespace
