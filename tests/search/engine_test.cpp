/*
 * Tests the catalog search by building throwaway databases of a groups table, a disks table and
 * one file table per disk, running RunSearch over them and checking the hits. CTestDatabase
 * creates the folder and tables and inserts rows; Flush must come before any search, because rows
 * reach the files only when every holder of a table lets go. Search and Found drive RunSearch with
 * a collecting observer. Most scenarios require the snapshot walk to match the walk by table store
 * selections, in the same hits and usually the same order. Other scenarios compare against an
 * independent filter, damage the p_id index on disk, fail a file read through replaced file
 * methods, or stop after the first flush.
 */
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "module/catalog/schema.h"
#include "module/search/search_engine.h"
#include "module/search/table_snapshot.h"
#include "module/tablestore/data_table.h"
#include "module/tablestore/table_manager.h"
#include "platform/file.h"
#include "platform/text.h"

using tablestore::CDataTablePtr;
using tablestore::CTableManager;
using tablestore::TABLEVALUE;

namespace {

// Converts to UTF-8 so gtest can compare and print the texts readably.
std::string Show(std::u16string_view s) {
    return platform::ToUtf8(s);
}
// Decimal digits of v as UTF-16, used in folder names, padded disk file names and generated item
// names.
std::u16string Num(uint64_t v) {
    return platform::FromUtf8(std::to_string(v));
}

// A database folder of its own, ending in a backslash, removed afterwards.
class CTestDatabase {
public:
    // A random device value plus a process-wide counter keeps folders apart between runs and
    // between databases in one run.
    CTestDatabase() {
        static std::atomic<unsigned> counter{0};
        std::u16string base = std::filesystem::temp_directory_path().u16string();
        // Slashes become backslashes and trailing ones are trimmed, so m_folder ends in exactly
        // one backslash and table paths can be formed by appending a file name.
        for (char16_t& c : base)
            c = c == u'/' ? u'\\' : c;
        while (!base.empty() && base.back() == u'\\')
            base.pop_back();
        m_root = base + u"\\vornic-search-" + Num(std::random_device{}()) + u"-" + Num(counter++);
        m_folder = m_root + u"\\";
        platform::CreateDirectoryTree(m_root);
        // Inside a constructor a failure is only recorded as an expectation; construction goes on
        // with whatever tables were made.
        EXPECT_TRUE(CreateGroupsTable(m_folder));
        EXPECT_TRUE(CreateDisksTable(m_folder));
    }
    ~CTestDatabase() {
        // The held table pointers are dropped before CloseAll, so no table stays referenced when
        // the folder tree is removed.
        m_open.clear();
        tables.CloseAll();
        platform::RemoveDirectoryTree(m_root);
    }

    void AddGroup(uint32_t id, const char16_t* name) {
        CDataTablePtr t;
        ASSERT_TRUE(tables.GetTable(m_folder, kGroupsTable, t));
        // Each TABLEVALUE pairs a column with a pointer to its value, so id and name must stay
        // alive through Insert; the count passed to Insert equals the array length.
        const TABLEVALUE v[] = {{kColId, &id}, {kColName, name}};
        ASSERT_TRUE(t->Insert(2, v));
    }
    // Adds a disk and its empty file table, named after the disk id; with columns, a file
    // table of that layout instead of the catalog's own.
    std::u16string AddDisk(uint32_t id, uint32_t group, const char16_t* name,
                           const std::vector<tablestore::TABLECOLUMN>* columns = nullptr) {
        // The disk's file table is named by a fixed prefix plus the id padded to 12 digits, e.g.
        // id 7 gives a name ending in "-000000000007".
        const std::u16string dfile = u"00000000-0000-4000-8000-" + Pad(id);
        if (columns) {
            // The local table is closed at the end of this block, so the file exists with the
            // given layout before the manager opens it below.
            tablestore::CDataTable table;
            EXPECT_TRUE(table.Create((m_folder + dfile).c_str(), columns->data(),
                                     uint32_t(columns->size())));
        } else {
            EXPECT_TRUE(CreateFileTable(m_folder, dfile));
        }
        CDataTablePtr t;
        EXPECT_TRUE(tables.GetTable(m_folder, kDisksTable, t));
        // Every disk gets the same type and date; none of the tests here checks either.
        const uint32_t type = kDiskCdRom;
        const platform::FileTime date = platform::FileTime::FromValue(132000000000000000ull);
        const TABLEVALUE v[] = {{kColId, &id},       {kColType, &type},
                                {kColDate, &date},   {kColName, name},
                                {kColGroup, &group}, {kColDiskFile, dfile.c_str()}};
        EXPECT_TRUE(t->Insert(6, v));
        // Held until Flush: a table that every insert opened afresh would reload its indexes.
        m_open.push_back(std::make_unique<CDataTablePtr>());
        // GetTable fills the holder just pushed, and that holder keeps the file table open until
        // Flush or destruction.
        EXPECT_TRUE(tables.GetTable(m_folder, dfile, *m_open.back()));
        return dfile;
    }
    void AddItem(const std::u16string& dfile, uint32_t id, uint32_t parent, uint8_t type,
                 const std::u16string& name, uint64_t size = 0,
                 uint64_t date = 130000000000000000ull) {
        CDataTablePtr t;
        ASSERT_TRUE(tables.GetTable(m_folder, dfile, t));
        // Archives count as containers as well as folders, so docs.zip is stored with folder = 1,
        // as ResultFields expects.
        const uint8_t folder = IsContainerItemType(type) ? 1 : 0;
        // The size is split into two 32-bit halves, e.g. 3000000 gives low 3000000, high 0, and
        // 2^32 + 5 gives low 5, high 1.
        const uint32_t low = uint32_t(size), high = uint32_t(size >> 32);
        const platform::FileTime time = platform::FileTime::FromValue(date);
        const TABLEVALUE v[] = {{kColId, &id},         {kColFolder, &folder},
                                {kColType, &type},     {kColSizeLow, &low},
                                {kColSizeHigh, &high}, {kColName, name.c_str()},
                                {kColDate, &time},     {kColParentId, &parent}};
        ASSERT_TRUE(t->Insert(8, v));
    }
    // Tables reach their files only when the last holder lets go.
    void Flush() {
        // Holders go first; otherwise CloseAll would leave the file tables still referenced and
        // their rows not yet written.
        m_open.clear();
        tables.CloseAll();
    }

    const std::u16string& Folder() const { return m_folder; }
    // Public so a test can hand the same manager to RunSearch or open a table directly.
    CTableManager tables;

private:
    static std::u16string Pad(uint32_t id) {
        std::u16string s = Num(id);
        // A uint32_t has at most 10 digits, so the pad length 12 - size is never negative.
        return std::u16string(12 - s.size(), u'0') + s;
    }
    std::u16string m_root, m_folder;
    // Each holder is boxed separately, and GetTable fills it through a reference to the boxed
    // pointer.
    std::vector<std::unique_ptr<CDataTablePtr>> m_open;
};

// Collecting observer: at each flush it moves pending hits into the results and can ask the search
// to stop.
class CCollect : public ISearchObserver {
public:
    explicit CCollect(CSearchState& state) : m_state(state) {}
    void OnFolderText(const char16_t*) override {}
    void OnFlush() override {
        ++flushes;
        // Moving the hits empties pending, which Search checks once the run ends.
        m_state.MovePendingToResults();
        if (stopAfterFirstFlush)
            m_state.RequestStop();
    }
    void OnSearchEnd() override { ++ends; }
    int flushes = 0, ends = 0;
    bool stopAfterFirstFlush = false;

private:
    CSearchState& m_state;
};

// Runs one search and checks what must hold after any run: exactly one OnSearchEnd, no search
// still counted as running, and nothing left pending.
std::vector<SEARCHRESULT> Search(CTestDatabase& db, const SEARCHCRITERIA& criteria,
                                 bool snapshots = true) {
    CSearchState state;
    CCollect observer(state);
    SEARCHENVIRONMENT env;
    env.tables = &db.tables;
    env.folder = db.Folder();
    env.state = &state;
    // True walks table snapshots; false walks the table store's selections.
    env.useSnapshots = snapshots;
    RunSearch(criteria, observer, env);
    EXPECT_EQ(observer.ends, 1);
    EXPECT_EQ(state.running.load(), 0u);
    EXPECT_TRUE(state.pending.empty());
    return state.results;
}

SEARCHCRITERIA Criteria(const char16_t* typed) {
    SEARCHCRITERIA c;
    // SetNamePattern interprets the typed text. Per the filters in the generated test, plain text
    // matches anywhere in the name ignoring case, and "*" and "?" are wildcards anchored at both
    // ends.
    SetNamePattern(&c, typed);
    return c;
}

// "name@in-folder" of every hit, sorted.
std::vector<std::string> Places(const std::vector<SEARCHRESULT>& hits) {
    std::vector<std::string> out;
    for (const SEARCHRESULT& h : hits)
        out.push_back(Show(h.name) + "@" + Show(h.inFolder));
    // Sorted, so comparisons ignore the order in which the walk found the hits.
    std::sort(out.begin(), out.end());
    return out;
}

// Two disks in group "CDs", one without a group, one whose group does not exist.
class SearchScopes : public ::testing::Test {
protected:
    // Disk 1 lies in group 1. Disk 2 has group 0, meaning none. Disk 3 points at group 9, which
    // does not exist. In-folder texts start with "CDs/Disk1" for the first disk and with the bare
    // disk name for the other two.
    void SetUp() override {
        db.AddGroup(1, u"CDs");
        const std::u16string d1 = db.AddDisk(1, 1, u"Disk1");
        db.AddItem(d1, 1, 0, kItemFolder, u"docs");
        db.AddItem(d1, 2, 1, kItemFile, u"a.txt", 10);
        // Items inside an archive appear under the archive's name in the in-folder text, e.g.
        // "docs.zip/sub".
        db.AddItem(d1, 3, 1, kItemArchive, u"docs.zip", 5000);
        db.AddItem(d1, 4, 3, kItemArchiveFolder, u"sub");
        db.AddItem(d1, 5, 4, kItemArchiveFile, u"c.txt", 2047);
        // The upper-case extension still matches "*.txt", since matching ignores case by default.
        db.AddItem(d1, 6, 0, kItemFile, u"top.TXT", 3000000);
        db.AddItem(d1, 7, 0, kItemFile, u"REPORT.doc");
        const std::u16string d2 = db.AddDisk(2, 0, u"Loose");
        db.AddItem(d2, 1, 0, kItemFile, u"x.txt");
        db.AddItem(d2, 2, 0, kItemFolder, u"deep");
        db.AddItem(d2, 3, 2, kItemFile, u"y.txt");
        const std::u16string d3 = db.AddDisk(3, 9, u"Orphan");
        db.AddItem(d3, 1, 0, kItemFile, u"z.txt");
        // Required before searching, or the file tables would still be held open with their rows
        // unwritten.
        db.Flush();
    }
    CTestDatabase db;
};

TEST_F(SearchScopes, HitsAndInFolderTexts) {
    struct Case {
        const char* label;
        // A zero group, disk or folder id means no restriction; subfolders = 0 keeps only the
        // scope's top level.
        uint32_t group, disk, folder, subfolders;
        const char16_t* scopePath;
        std::vector<std::string> places;
    } cases[] = {
        {"all",
         0,
         0,
         0,
         1,
         u"",
         {"a.txt@CDs/Disk1/docs", "c.txt@CDs/Disk1/docs/docs.zip/sub", "top.TXT@CDs/Disk1",
          "x.txt@Loose", "y.txt@Loose/deep", "z.txt@Orphan"}},
        {"top level only", 0, 0, 0, 0, u"", {"top.TXT@CDs/Disk1", "x.txt@Loose", "z.txt@Orphan"}},
        {"group",
         1,
         0,
         0,
         1,
         u"",
         {"a.txt@CDs/Disk1/docs", "c.txt@CDs/Disk1/docs/docs.zip/sub", "top.TXT@CDs/Disk1"}},
        {"disk", 0, 2, 0, 1, u"Loose", {"x.txt@Loose", "y.txt@Loose/deep"}},
        {"folder",
         0,
         1,
         1,
         1,
         u"CDs/Disk1/docs",
         {"a.txt@CDs/Disk1/docs", "c.txt@CDs/Disk1/docs/docs.zip/sub"}},
        {"folder, no subfolders", 0, 1, 1, 0, u"CDs/Disk1/docs", {"a.txt@CDs/Disk1/docs"}},
        {"group and other disk", 1, 2, 0, 1, u"Loose", {}},
    };
    // Every case must give the same hits whether the search walks snapshots or selections.
    for (const Case& c : cases) {
        for (bool snapshots : {true, false}) {
            SEARCHCRITERIA criteria = Criteria(u"*.txt");
            criteria.group = c.group;
            criteria.disk = c.disk;
            criteria.folder = c.folder;
            criteria.subfolders = c.subfolders;
            criteria.scopePath = c.scopePath;
            EXPECT_EQ(Places(Search(db, criteria, snapshots)), c.places)
                << c.label << (snapshots ? " (snapshot)" : " (selections)");
        }
    }
}

TEST_F(SearchScopes, ResultFields) {
    // An empty pattern matches every item, so disk 1 gives all 7 of its items, containers
    // included.
    SEARCHCRITERIA criteria = Criteria(u"");
    criteria.disk = 1;
    criteria.scopePath = u"CDs/Disk1";
    std::vector<SEARCHRESULT> hits = Search(db, criteria);
    ASSERT_EQ(hits.size(), 7u);
    // Returns a copy of the first hit with that name.
    auto find = [&](const char16_t* name) {
        return *std::find_if(hits.begin(), hits.end(),
                             [&](const SEARCHRESULT& h) { return h.name == name; });
    };
    struct Case {
        const char16_t* name;
        int32_t icon;
        const char16_t* typeText;
        const char16_t* sizeText;
    } cases[] = {
        {u"docs", kIconFolder, u"Folder", u""},
        {u"docs.zip", kIconArchive, u"Archive", u""},
        {u"sub", kIconFolder, u"Archive Folder", u""},
        {u"c.txt", kIconUnknownFile, u"Unknown", u"1 KB"},
        {u"top.TXT", kIconUnknownFile, u"Unknown", u"2,929 KB"},
    };
    for (const Case& c : cases) {
        const SEARCHRESULT h = find(c.name);
        EXPECT_EQ(h.icon, c.icon) << Show(c.name);
        EXPECT_EQ(Show(h.typeText), Show(c.typeText)) << Show(c.name);
        // A size text that contains a comma is checked only when the system's thousands separator
        // is a comma, since otherwise the formatted text differs.
        if (Show(c.sizeText).find(',') == std::string::npos ||
            Show(platform::ThousandsSeparator()) == ",") {
            EXPECT_EQ(Show(h.sizeText), Show(c.sizeText)) << Show(c.name);
        }
        EXPECT_EQ(h.disk, 1u);
        EXPECT_EQ(h.reserved, 0u);
        EXPECT_FALSE(h.dateText.empty());
    }
    const SEARCHRESULT zip = find(u"docs.zip");
    EXPECT_EQ(zip.id, 3u);
    EXPECT_EQ(zip.type, kItemArchive);
    // Archives carry folder = 1 in results as they do in the table.
    EXPECT_EQ(zip.folder, 1);
    EXPECT_EQ(zip.sizeLow, 5000u);
}

TEST_F(SearchScopes, SizeAndTypeConditionsNeverHitFolders) {
    SEARCHCRITERIA atLeastZero = Criteria(u"");
    // A size condition with the size left at 0 accepts any file size but no container. The 7 files
    // are a.txt, c.txt, top.TXT, REPORT.doc, x.txt, y.txt and z.txt; the containers are docs,
    // docs.zip, sub and deep.
    atLeastZero.sizeCondition = 1;
    EXPECT_EQ(Search(db, atLeastZero).size(), 7u);  // every file, none of the 4 containers
    SEARCHCRITERIA typed = Criteria(u"");
    typed.caseSensitive = 1;
    typed.typeCondition = 1;
    typed.extensions = {u".txt"};
    // Even with caseSensitive set, the extension ".txt" still takes top.TXT: the six .txt files
    // all count.
    EXPECT_EQ(Places(Search(db, typed)).size(), 6u);  // top.TXT included
}

// A generated catalog: every hit set equals an independent filter over an independent listing,
// and the snapshot walk gives the same hits in the same order as the walk by selections.
TEST(SearchGenerated, MatchesIndependentFilterAndSelectionOrder) {
    CTestDatabase db;
    db.AddGroup(4, u"Music");
    // A fixed seed makes the listing, and so the expected hits, the same on every run.
    std::mt19937 rng(12345);
    struct Listed {
        uint32_t disk, id;
        bool folder;
        std::u16string name, inFolder;
        uint64_t size;
    };
    std::vector<Listed> listing;
    // Mixed-case stems and near-miss extensions such as ".mp3.bak" and none at all exercise case
    // folding and end anchoring.
    const char16_t* stems[] = {u"Song", u"remix", u"notes", u"Photo", u"ReMiX_live", u"a"};
    const char16_t* exts[] = {u".mp3", u".MP3", u".txt", u".mp3.bak", u"", u".jpg"};
    for (uint32_t disk = 1; disk <= 2; ++disk) {
        // Disk 1 lies in group 4 and disk 2 in none, which is why their in-folder roots are
        // "Music/A" and "B".
        const std::u16string dfile = db.AddDisk(disk, disk == 1 ? 4 : 0, disk == 1 ? u"A" : u"B");
        const std::u16string diskText = disk == 1 ? u"Music/A" : u"B";
        // Folders first get ids; items then arrive in a shuffled order so equal "p_id" keys
        // land at different places of the index.
        std::vector<std::pair<uint32_t, std::u16string>> folders = {{0, diskText}};
        std::vector<std::tuple<uint32_t, uint32_t, bool, std::u16string, uint64_t>> rows;
        for (uint32_t id = 1; id <= 1500; ++id) {
            // Parents are drawn only from folders created earlier, so every parent exists and the
            // tree has no cycle.
            const auto& parent = folders[rng() % folders.size()];
            const bool folder = rng() % 8 == 0;
            std::u16string name =
                std::u16string(stems[rng() % 6]) + Num(id) + (folder ? u"" : exts[rng() % 6]);
            const uint64_t size = folder ? 0 : rng() % 5000;
            rows.emplace_back(id, parent.first, folder, name, size);
            listing.push_back({disk, id, folder, name, parent.second, size});
            if (folder)
                folders.push_back({id, parent.second + u"/" + name});
        }
        // Only the insert order is shuffled; the listing is sorted before it is compared.
        std::shuffle(rows.begin(), rows.end(), rng);
        for (auto& [id, parent, folder, name, size] : rows)
            db.AddItem(dfile, id, parent, folder ? kItemFolder : kItemFile, name, size);
    }
    db.Flush();

    struct Case {
        const char16_t* typed;
        bool (*filter)(const Listed&);
    } cases[] = {
        {u"remix",
         [](const Listed& l) {
             std::u16string n = l.name;
             for (char16_t& c : n)
                 c = (c >= u'A' && c <= u'Z') ? c + 32 : c;
             return n.find(u"remix") != std::u16string::npos;
         }},
        {u"*.mp3",
         [](const Listed& l) {
             // Only the last four characters count, so "x.mp3.bak" is not a hit and "x.MP3" is.
             return l.name.size() >= 4 && (l.name.substr(l.name.size() - 4) == u".mp3" ||
                                           l.name.substr(l.name.size() - 4) == u".MP3");
         }},
        // Needs backtracking: the last "3" of the name is the one that counts.
        {u"s*3?",
         [](const Listed& l) {
             const std::u16string& n = l.name;
             // For example "Song334" matches. The first "3" leaves "34" after it, one character
             // too many for "3?", so the matcher must let "*" grow past it to "ong3".
             return n.size() >= 3 && (n[0] == u's' || n[0] == u'S') && n[n.size() - 2] == u'3';
         }},
    };
    for (const Case& c : cases) {
        const SEARCHCRITERIA criteria = Criteria(c.typed);
        // The snapshot walk first, then the same search by selections.
        std::vector<SEARCHRESULT> fast = Search(db, criteria, true);
        std::vector<SEARCHRESULT> slow = Search(db, criteria, false);
        std::vector<std::string> expected;
        for (const Listed& l : listing) {
            if (c.filter(l))
                expected.push_back(Show(l.name) + "@" + Show(l.inFolder));
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Places(fast), expected) << Show(c.typed);
        ASSERT_EQ(fast.size(), slow.size()) << Show(c.typed);
        // Beyond equal sets, the two walks must report the hits in the same order, with the same
        // disk, id and folder text.
        for (size_t i = 0; i < fast.size(); ++i) {
            ASSERT_EQ(fast[i].disk, slow[i].disk) << i;
            ASSERT_EQ(fast[i].id, slow[i].id) << Show(c.typed) << " hit " << i;
            ASSERT_EQ(Show(fast[i].inFolder), Show(slow[i].inFolder));
        }
    }
}

// Hits of both walks, as "disk/id@in-folder" in the order found.
std::vector<std::string> Found(CTestDatabase& db, const SEARCHCRITERIA& criteria, bool snapshots) {
    // Unlike Places this keeps the found order, so the callers' comparisons also check ordering.
    std::vector<std::string> out;
    for (const SEARCHRESULT& h : Search(db, criteria, snapshots))
        out.push_back(std::to_string(h.disk) + "/" + std::to_string(h.id) + "@" + Show(h.inFolder));
    return out;
}

// A tree of a few folders whose items arrive shuffled, so equal "p_id" keys lie apart.
void AddShuffledTree(CTestDatabase& db, const std::u16string& dfile, uint32_t count,
                     uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> folders = {0};
    std::vector<std::tuple<uint32_t, uint32_t, bool>> rows;
    for (uint32_t id = 1; id <= count; ++id) {
        // Roughly one item in six becomes a folder, and parents come only from earlier folders.
        const bool folder = rng() % 6 == 0;
        rows.emplace_back(id, folders[rng() % folders.size()], folder);
        if (folder)
            folders.push_back(id);
    }
    std::shuffle(rows.begin(), rows.end(), rng);
    // The name depends on id % 5 and files get ".mp3", e.g. id 7 gives "MIX7.mp3" with size 700.
    const char16_t* names[] = {u"Track", u"notes.txt", u"MIX", u"remix.mp3", u"x"};
    for (auto& [id, parent, folder] : rows) {
        db.AddItem(dfile, id, parent, folder ? kItemFolder : kItemFile,
                   std::u16string(names[id % 5]) + Num(id) + (folder ? u"" : u".mp3"), id * 100);
    }
}

TEST(SearchSnapshot, NamesAtOddOffsetsAndOtherColumnOrders) {
    // Three byte columns before the name and a text column between: records of odd length,
    // so names lie at odd and even offsets by turns.
    using namespace tablestore;
    // This layout is not the catalog's column order and has two extra columns, so the snapshot
    // cannot rely on fixed positions.
    const std::vector<TABLECOLUMN> columns = {
        {u"id", kColumnInteger, kColumnIndexed | kColumnRequired},
        {u"p_id", kColumnInteger, kColumnIndexed},
        {u"extra", kColumnByte, 0},
        {u"folder", kColumnByte, 0},
        {u"type", kColumnByte, 0},
        {u"sizeh", kColumnInteger, 0},
        {u"sizel", kColumnInteger, 0},
        {u"note", kColumnText, 0},
        {u"name", kColumnText, kColumnIndexed},
        {u"date", kColumnTime, 0},
    };
    CTestDatabase db;
    const std::u16string dfile = db.AddDisk(1, 0, u"Odd", &columns);
    AddShuffledTree(db, dfile, 400, 7);
    db.Flush();
    // "*" matches every item. The emptiness check keeps the equality from passing with both walks
    // empty.
    for (const char16_t* typed : {u"remix", u"*.mp3", u"mix*3", u"*"}) {
        const SEARCHCRITERIA criteria = Criteria(typed);
        const std::vector<std::string> fast = Found(db, criteria, true);
        EXPECT_FALSE(fast.empty()) << Show(typed);
        EXPECT_EQ(fast, Found(db, criteria, false)) << Show(typed);
    }
}

// A read through the file layer that fails once: the second read of 64 KB or more, which
// only a snapshot's record reading asks for in these tables.
std::atomic<int> g_blockReads{0};
bool FailSecondBlockRead(platform::FileHandle file, void* buffer, uint32_t n, uint32_t* done) {
    // 1u << 16 is 65536. Only such large reads are counted, and only the second one fails,
    // reporting nothing done.
    if (n >= (1u << 16) && ++g_blockReads == 2) {
        *done = 0;
        return false;
    }
    return platform::DefaultFileMethods().read(file, buffer, n, done);
}

TEST(SearchSnapshot, RecordsAcrossBlocksAndAFailedRead) {
    // A table of several read blocks: records of every size cross block ends, some longer
    // than the room kept for a record's start and some longer than a whole block.
    using namespace tablestore;
    const std::vector<TABLECOLUMN> columns = {
        {u"id", kColumnInteger, kColumnIndexed | kColumnRequired},
        {u"name", kColumnText, kColumnIndexed},
        {u"note", kColumnText, 0},
        {u"folder", kColumnByte, 0},
        {u"type", kColumnByte, 0},
        {u"sizel", kColumnInteger, 0},
        {u"sizeh", kColumnInteger, 0},
        {u"date", kColumnTime, 0},
        {u"p_id", kColumnInteger, kColumnIndexed},
    };
    CTestDatabase db;
    const std::u16string dfile = db.AddDisk(1, 0, u"Big", &columns);
    {
        CDataTablePtr table;
        ASSERT_TRUE(db.tables.GetTable(db.Folder(), dfile, table));
        std::mt19937 rng(29);
        std::vector<uint32_t> folders = {0};
        for (uint32_t id = 1; id <= 3000; ++id) {
            const uint32_t parent = folders[rng() % folders.size()];
            const uint8_t folder = rng() % 10 == 0 ? 1 : 0;
            const uint8_t type = folder ? kItemFolder : kItemFile;
            const uint32_t zero = 0;
            const uint32_t pick = rng() % 100;
            // Id 1500 gets a 1,100,000-character note (2.2 MB in UTF-16), larger than any block.
            // About one record in 100 gets 150,000 to 249,999 characters, one in 25 gets 2,000 to
            // 5,999, and the rest fewer than 300.
            const size_t noteLength = id == 1500  ? 1100000
                                      : pick == 0 ? 150000 + rng() % 100000
                                      : pick < 5  ? 2000 + rng() % 4000
                                                  : rng() % 300;
            const std::u16string note(noteLength, char16_t(u'a' + id % 26));
            // Every third id is "Mix", the others "track", e.g. id 3 gives "Mix3.mp3" and id 4
            // "track4.mp3".
            const std::u16string name =
                (id % 3 ? u"track" : u"Mix") + Num(id) + (folder ? u"" : u".mp3");
            const platform::FileTime date = platform::FileTime::FromValue(130000000000000000ull);
            const TABLEVALUE v[] = {
                {u"id", &id},         {u"name", name.c_str()}, {u"note", note.c_str()},
                {u"folder", &folder}, {u"type", &type},        {u"sizel", &id},
                {u"sizeh", &zero},    {u"date", &date},        {u"p_id", &parent}};
            ASSERT_TRUE(table->Insert(9, v));
            if (folder)
                folders.push_back(id);
        }
    }
    db.Flush();
    // The search would fall back to the table store quietly: the snapshot must take the table.
    CTableSnapshot snapshot;
    // Loading directly checks that the snapshot accepts this table, since a search would give the
    // same hits by falling back.
    EXPECT_TRUE(snapshot.Load(db.Folder() + dfile));
    for (const char16_t* typed : {u"*.mp3", u"mix", u"*"}) {
        const SEARCHCRITERIA criteria = Criteria(typed);
        const std::vector<std::string> fast = Found(db, criteria, true);
        EXPECT_FALSE(fast.empty()) << Show(typed);
        EXPECT_EQ(fast, Found(db, criteria, false)) << Show(typed);
    }
    // A read that fails halfway leaves the snapshot unused; the hits are still all there.
    const SEARCHCRITERIA criteria = Criteria(u"*.mp3");
    // Taken by selections before the failing read is installed, so the expected hits never touch
    // it.
    const std::vector<std::string> expected = Found(db, criteria, false);
    platform::FileMethods failing = platform::DefaultFileMethods();
    failing.read = FailSecondBlockRead;
    g_blockReads = 0;
    const platform::FileMethods previous = platform::ReplaceFileMethods(failing);
    // The counter was reset just before, so this load's second large read is the one that fails.
    EXPECT_FALSE(snapshot.Load(db.Folder() + dfile));
    g_blockReads = 0;
    // Reset again so the search's own load meets the failure and has to fall back.
    const std::vector<std::string> found = Found(db, criteria, true);
    // Restored before the checks, so an assertion cannot leave the failing read installed for
    // later tests.
    platform::ReplaceFileMethods(previous);
    // At least two large reads prove the search reached the failing read rather than skipping the
    // snapshot.
    EXPECT_GE(g_blockReads.load(), 2);
    EXPECT_EQ(found, expected);
}

// The "p_id" index of a file table, entry by entry: the third indexed column of the catalog's
// layout (id, name, p_id), each section three words and one word per record.
class CParentIndexFile {
public:
    // Opened for reading and writing with read sharing, so tests can rewrite index entries in
    // place once the tables are closed.
    CParentIndexFile(const std::u16string& path, uint32_t records)
        : m_records(records),
          m_file(platform::OpenFile(path.c_str(), platform::kAccessRead | platform::kAccessWrite,
                                    platform::kShareRead, platform::Disposition::OpenExisting)) {
        EXPECT_TRUE(m_file.IsValid());
    }
    uint32_t Get(uint32_t entry) {
        uint8_t b[4] = {};
        EXPECT_TRUE(platform::ReadExactAt(m_file.Get(), At(entry), b, 4));
        // Entries are little-endian 32-bit offsets.
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    void Set(uint32_t entry, uint32_t offset) {
        const uint8_t b[4] = {uint8_t(offset), uint8_t(offset >> 8), uint8_t(offset >> 16),
                              uint8_t(offset >> 24)};
        EXPECT_TRUE(platform::WriteExactAt(m_file.Get(), At(entry), b, 4));
    }

private:
    // Skips two whole sections of records + 3 words each, then the third section's 3-word header.
    // For 300 records that is 2 * 303 * 4 + 12 = 2436 bytes, so entry 0 lies at 2436 and entry 299
    // at 3632.
    uint64_t At(uint32_t entry) const { return 2 * (uint64_t(m_records) + 3) * 4 + 12 + 4 * entry; }
    uint32_t m_records;
    platform::File m_file;
};

TEST(SearchSnapshot, DamagedParentIndexGivesWhatTheSelectionsGive) {
    // The stamp still says the index is current; what it lists is wrong. The snapshot must not
    // find other items, or the same ones in another order, than the table store's selections.
    constexpr uint32_t kItems = 300;
    struct Case {
        const char* what;
        void (*damage)(CParentIndexFile&);
    } cases[] = {
        {"first and last entries swapped: keys out of order",
         [](CParentIndexFile& index) {
             // Swapping the first and last offsets leaves the keys they point to out of order.
             const uint32_t first = index.Get(0), last = index.Get(kItems - 1);
             index.Set(0, last);
             index.Set(kItems - 1, first);
         }},
        {"one record listed twice, another not at all",
         [](CParentIndexFile& index) { index.Set(kItems / 2, index.Get(kItems / 2 + 1)); }},
        {"an entry inside a record",
         [](CParentIndexFile& index) { index.Set(5, index.Get(5) + 2); }},
    };
    for (const Case& c : cases) {
        CTestDatabase db;
        const std::u16string dfile = db.AddDisk(1, 0, u"D");
        AddShuffledTree(db, dfile, kItems, 11);
        db.Flush();
        {
            // Scoped so the damaged index file is closed before the searches read it.
            CParentIndexFile index(db.Folder() + dfile + u".idx", kItems);
            c.damage(index);
        }
        for (const char16_t* typed : {u"*.mp3", u"track"}) {
            const SEARCHCRITERIA criteria = Criteria(typed);
            EXPECT_EQ(Found(db, criteria, true), Found(db, criteria, false))
                << c.what << ", " << Show(typed);
        }
    }
}

// An observer that prints hits as they come, as vornic-cli does.
class CTaker : public ISearchObserver {
public:
    // Observer that takes each hit in OnHit, so the hits never go to results, and records the
    // batch size and pending count at each flush.
    explicit CTaker(CSearchState& state) : m_state(state) {}
    void OnFolderText(const char16_t*) override {}
    bool OnHit(const SEARCHHIT& hit) override {
        taken.push_back(std::to_string(hit.disk) + "/" + std::to_string(hit.id) + "@" +
                        Show(hit.inFolder) + "/" + Show(hit.name));
        // The serial starts at all ones, so the first hit always counts as a folder change.
        if (lastSerial != hit.inFolderSerial)
            folderChanges.push_back(Show(hit.inFolder));
        lastSerial = hit.inFolderSerial;
        return true;
    }
    void OnFlush() override {
        flushSizes.push_back(taken.size() - flushedUpTo);
        flushedUpTo = taken.size();
        // Stays 0 if taken hits are not left pending at flushes.
        pendingAtFlush += m_state.pending.size();
    }
    void OnSearchEnd() override { ++ends; }
    std::vector<std::string> taken, folderChanges;
    std::vector<size_t> flushSizes;
    size_t flushedUpTo = 0, pendingAtFlush = 0;
    uint64_t lastSerial = ~uint64_t(0);
    int ends = 0;

private:
    CSearchState& m_state;
};

TEST(SearchWalk, TakenHitsKeepOrderBatchesAndFolderChanges) {
    CTestDatabase db;
    db.AddGroup(4, u"G");
    const std::u16string d1 = db.AddDisk(1, 4, u"A");
    AddShuffledTree(db, d1, 200, 3);
    const std::u16string d2 = db.AddDisk(2, 0, u"B");
    AddShuffledTree(db, d2, 200, 5);
    db.Flush();
    const SEARCHCRITERIA criteria = Criteria(u"*.mp3");
    std::vector<std::string> expected;
    // The same hits through the collecting observer, in found order, as the reference.
    for (const SEARCHRESULT& h : Search(db, criteria))
        expected.push_back(std::to_string(h.disk) + "/" + std::to_string(h.id) + "@" +
                           Show(h.inFolder) + "/" + Show(h.name));

    CSearchState state;
    CTaker taker(state);
    SEARCHENVIRONMENT env;
    env.tables = &db.tables;
    env.folder = db.Folder();
    env.state = &state;
    RunSearch(criteria, taker, env);
    EXPECT_EQ(taker.taken, expected);
    EXPECT_EQ(taker.pendingAtFlush, 0u);
    EXPECT_TRUE(state.results.empty());
    EXPECT_EQ(taker.ends, 1);
    // Taken hits count as pending ones: a flush as soon as more than 10 wait (or sooner when
    // 200 ms pass), and a last one for the rest.
    ASSERT_GT(taker.flushSizes.size(), expected.size() / 11);
    for (size_t i = 0; i < taker.flushSizes.size(); ++i)
        EXPECT_LE(taker.flushSizes[i], 11u) << "flush " << i;
    // The serial changes at least whenever the in-folder text does.
    std::vector<std::string> folders;
    for (const std::string& hit : expected) {
        // The folder text lies between "@" and the last "/", e.g. "1/5@G/A/Track5/MIX7.mp3" gives
        // "G/A/Track5".
        const std::string folder =
            hit.substr(hit.find('@') + 1, hit.rfind('/') - hit.find('@') - 1);
        if (folders.empty() || folders.back() != folder)
            folders.push_back(folder);
    }
    std::vector<std::string> changes = taker.folderChanges;
    // The serial may change while the text stays the same, so repeated texts are collapsed before
    // comparing.
    changes.erase(std::unique(changes.begin(), changes.end()), changes.end());
    EXPECT_EQ(changes, folders);
}

TEST(SearchWalk, DeepTreeAndSelfContainingFolder) {
    CTestDatabase db;
    const std::u16string dfile = db.AddDisk(1, 0, u"D");
    const uint32_t depth = 5000;
    for (uint32_t id = 1; id <= depth; ++id)
        db.AddItem(dfile, id, id - 1, kItemFolder, u"f");
    db.AddItem(dfile, depth + 1, depth, kItemFile, u"leaf.txt");
    // A damaged row: a folder that claims to hold itself.
    db.AddItem(dfile, depth + 2, depth + 2, kItemFolder, u"loop");
    // The same id again at the top level, so "loop" matches two rows.
    db.AddItem(dfile, depth + 2, 0, kItemFolder, u"loop");
    db.Flush();
    for (bool snapshots : {true, false}) {
        std::vector<SEARCHRESULT> hits = Search(db, Criteria(u"leaf"), snapshots);
        ASSERT_EQ(hits.size(), 1u);
        // "D" plus "/f" per level: 1 + 2 * 5000 = 10001 characters.
        EXPECT_EQ(hits[0].inFolder.size(), 1 + 2 * depth);
        EXPECT_EQ(Search(db, Criteria(u"loop"), snapshots).size(), 2u);
    }
}

TEST(SearchWalk, StopKeepsHitsAndStillEnds) {
    CTestDatabase db;
    const std::u16string dfile = db.AddDisk(1, 0, u"D");
    for (uint32_t id = 1; id <= 100; ++id)
        db.AddItem(dfile, id, 0, kItemFile, u"hit" + Num(id));
    db.Flush();
    CSearchState state;
    CCollect observer(state);
    observer.stopAfterFirstFlush = true;
    SEARCHENVIRONMENT env;
    env.tables = &db.tables;
    env.folder = db.Folder();
    env.state = &state;
    RunSearch(Criteria(u"hit"), observer, env);
    EXPECT_EQ(observer.ends, 1);
    // With 100 matching items the first flush comes once 11 are pending, and the stop requested
    // there keeps any more from being added.
    EXPECT_EQ(state.results.size(), 11u);  // the first batch: more than 10 pending
    EXPECT_EQ(state.running.load(), 0u);
    EXPECT_EQ(state.stop.load(), 1u);
}

}  // namespace
