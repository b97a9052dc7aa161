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
#include "module/tablestore/data_table.h"
#include "module/tablestore/table_manager.h"
#include "platform/file.h"
#include "platform/text.h"

using tablestore::CDataTablePtr;
using tablestore::CTableManager;
using tablestore::TABLEVALUE;

namespace {

std::string Show(std::u16string_view s) {
    return platform::ToUtf8(s);
}
std::u16string Num(uint64_t v) {
    return platform::FromUtf8(std::to_string(v));
}

// A database folder of its own, ending in a backslash, removed afterwards.
class CTestDatabase {
public:
    CTestDatabase() {
        static std::atomic<unsigned> counter{0};
        std::u16string base = std::filesystem::temp_directory_path().u16string();
        for (char16_t& c : base)
            c = c == u'/' ? u'\\' : c;
        while (!base.empty() && base.back() == u'\\')
            base.pop_back();
        m_root = base + u"\\vornic-search-" + Num(std::random_device{}()) + u"-" + Num(counter++);
        m_folder = m_root + u"\\";
        platform::CreateDirectoryTree(m_root);
        EXPECT_TRUE(CreateGroupsTable(m_folder));
        EXPECT_TRUE(CreateDisksTable(m_folder));
    }
    ~CTestDatabase() {
        m_open.clear();
        tables.CloseAll();
        platform::RemoveDirectoryTree(m_root);
    }

    void AddGroup(uint32_t id, const char16_t* name) {
        CDataTablePtr t;
        ASSERT_TRUE(tables.GetTable(m_folder, kGroupsTable, t));
        const TABLEVALUE v[] = {{kColId, &id}, {kColName, name}};
        ASSERT_TRUE(t->Insert(2, v));
    }
    // Adds a disk and its empty file table, named after the disk id.
    std::u16string AddDisk(uint32_t id, uint32_t group, const char16_t* name) {
        const std::u16string dfile = u"00000000-0000-4000-8000-" + Pad(id);
        EXPECT_TRUE(CreateFileTable(m_folder, dfile));
        CDataTablePtr t;
        EXPECT_TRUE(tables.GetTable(m_folder, kDisksTable, t));
        const uint32_t type = kDiskCdRom;
        const platform::FileTime date = platform::FileTime::FromValue(132000000000000000ull);
        const TABLEVALUE v[] = {{kColId, &id},       {kColType, &type},
                                {kColDate, &date},   {kColName, name},
                                {kColGroup, &group}, {kColDiskFile, dfile.c_str()}};
        EXPECT_TRUE(t->Insert(6, v));
        // Held until Flush: a table that every insert opened afresh would reload its indexes.
        m_open.push_back(std::make_unique<CDataTablePtr>());
        EXPECT_TRUE(tables.GetTable(m_folder, dfile, *m_open.back()));
        return dfile;
    }
    void AddItem(const std::u16string& dfile, uint32_t id, uint32_t parent, uint8_t type,
                 const std::u16string& name, uint64_t size = 0,
                 uint64_t date = 130000000000000000ull) {
        CDataTablePtr t;
        ASSERT_TRUE(tables.GetTable(m_folder, dfile, t));
        const uint8_t folder = IsContainerItemType(type) ? 1 : 0;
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
        m_open.clear();
        tables.CloseAll();
    }

    const std::u16string& Folder() const { return m_folder; }
    CTableManager tables;

private:
    static std::u16string Pad(uint32_t id) {
        std::u16string s = Num(id);
        return std::u16string(12 - s.size(), u'0') + s;
    }
    std::u16string m_root, m_folder;
    std::vector<std::unique_ptr<CDataTablePtr>> m_open;
};

class CCollect : public ISearchObserver {
public:
    explicit CCollect(CSearchState& state) : m_state(state) {}
    void OnFolderText(const char16_t*) override {}
    void OnFlush() override {
        ++flushes;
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

std::vector<SEARCHRESULT> Search(CTestDatabase& db, const SEARCHCRITERIA& criteria,
                                 bool snapshots = true) {
    CSearchState state;
    CCollect observer(state);
    SEARCHENVIRONMENT env;
    env.tables = &db.tables;
    env.folder = db.Folder();
    env.state = &state;
    env.useSnapshots = snapshots;
    RunSearch(criteria, observer, env);
    EXPECT_EQ(observer.ends, 1);
    EXPECT_EQ(state.running.load(), 0u);
    EXPECT_TRUE(state.pending.empty());
    return state.results;
}

SEARCHCRITERIA Criteria(const char16_t* typed) {
    SEARCHCRITERIA c;
    SetNamePattern(&c, typed);
    return c;
}

// "name@in-folder" of every hit, sorted.
std::vector<std::string> Places(const std::vector<SEARCHRESULT>& hits) {
    std::vector<std::string> out;
    for (const SEARCHRESULT& h : hits)
        out.push_back(Show(h.name) + "@" + Show(h.inFolder));
    std::sort(out.begin(), out.end());
    return out;
}

// Two disks in group "CDs", one without a group, one whose group does not exist.
class SearchScopes : public ::testing::Test {
protected:
    void SetUp() override {
        db.AddGroup(1, u"CDs");
        const std::u16string d1 = db.AddDisk(1, 1, u"Disk1");
        db.AddItem(d1, 1, 0, kItemFolder, u"docs");
        db.AddItem(d1, 2, 1, kItemFile, u"a.txt", 10);
        db.AddItem(d1, 3, 1, kItemArchive, u"docs.zip", 5000);
        db.AddItem(d1, 4, 3, kItemArchiveFolder, u"sub");
        db.AddItem(d1, 5, 4, kItemArchiveFile, u"c.txt", 2047);
        db.AddItem(d1, 6, 0, kItemFile, u"top.TXT", 3000000);
        db.AddItem(d1, 7, 0, kItemFile, u"REPORT.doc");
        const std::u16string d2 = db.AddDisk(2, 0, u"Loose");
        db.AddItem(d2, 1, 0, kItemFile, u"x.txt");
        db.AddItem(d2, 2, 0, kItemFolder, u"deep");
        db.AddItem(d2, 3, 2, kItemFile, u"y.txt");
        const std::u16string d3 = db.AddDisk(3, 9, u"Orphan");
        db.AddItem(d3, 1, 0, kItemFile, u"z.txt");
        db.Flush();
    }
    CTestDatabase db;
};

TEST_F(SearchScopes, HitsAndInFolderTexts) {
    struct Case {
        const char* label;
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
    SEARCHCRITERIA criteria = Criteria(u"");
    criteria.disk = 1;
    criteria.scopePath = u"CDs/Disk1";
    std::vector<SEARCHRESULT> hits = Search(db, criteria);
    ASSERT_EQ(hits.size(), 7u);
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
    EXPECT_EQ(zip.folder, 1);
    EXPECT_EQ(zip.sizeLow, 5000u);
}

TEST_F(SearchScopes, SizeAndTypeConditionsNeverHitFolders) {
    SEARCHCRITERIA atLeastZero = Criteria(u"");
    atLeastZero.sizeCondition = 1;
    EXPECT_EQ(Search(db, atLeastZero).size(), 7u);  // every file, none of the 4 containers
    SEARCHCRITERIA typed = Criteria(u"");
    typed.caseSensitive = 1;
    typed.typeCondition = 1;
    typed.extensions = {u".txt"};
    EXPECT_EQ(Places(Search(db, typed)).size(), 6u);  // top.TXT included
}

// A generated catalog: every hit set equals an independent filter over an independent listing,
// and the snapshot walk gives the same hits in the same order as the walk by selections.
TEST(SearchGenerated, MatchesIndependentFilterAndSelectionOrder) {
    CTestDatabase db;
    db.AddGroup(4, u"Music");
    std::mt19937 rng(12345);
    struct Listed {
        uint32_t disk, id;
        bool folder;
        std::u16string name, inFolder;
        uint64_t size;
    };
    std::vector<Listed> listing;
    const char16_t* stems[] = {u"Song", u"remix", u"notes", u"Photo", u"ReMiX_live", u"a"};
    const char16_t* exts[] = {u".mp3", u".MP3", u".txt", u".mp3.bak", u"", u".jpg"};
    for (uint32_t disk = 1; disk <= 2; ++disk) {
        const std::u16string dfile = db.AddDisk(disk, disk == 1 ? 4 : 0, disk == 1 ? u"A" : u"B");
        const std::u16string diskText = disk == 1 ? u"Music/A" : u"B";
        // Folders first get ids; items then arrive in a shuffled order so equal "p_id" keys
        // land at different places of the index.
        std::vector<std::pair<uint32_t, std::u16string>> folders = {{0, diskText}};
        std::vector<std::tuple<uint32_t, uint32_t, bool, std::u16string, uint64_t>> rows;
        for (uint32_t id = 1; id <= 1500; ++id) {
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
             return l.name.size() >= 4 && (l.name.substr(l.name.size() - 4) == u".mp3" ||
                                           l.name.substr(l.name.size() - 4) == u".MP3");
         }},
        // Needs backtracking: the last "3" of the name is the one that counts.
        {u"s*3?",
         [](const Listed& l) {
             const std::u16string& n = l.name;
             return n.size() >= 3 && (n[0] == u's' || n[0] == u'S') && n[n.size() - 2] == u'3';
         }},
    };
    for (const Case& c : cases) {
        const SEARCHCRITERIA criteria = Criteria(c.typed);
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
        for (size_t i = 0; i < fast.size(); ++i) {
            ASSERT_EQ(fast[i].disk, slow[i].disk) << i;
            ASSERT_EQ(fast[i].id, slow[i].id) << Show(c.typed) << " hit " << i;
            ASSERT_EQ(Show(fast[i].inFolder), Show(slow[i].inFolder));
        }
    }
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
    db.AddItem(dfile, depth + 2, 0, kItemFolder, u"loop");
    db.Flush();
    for (bool snapshots : {true, false}) {
        std::vector<SEARCHRESULT> hits = Search(db, Criteria(u"leaf"), snapshots);
        ASSERT_EQ(hits.size(), 1u);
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
    EXPECT_EQ(state.results.size(), 11u);  // the first batch: more than 10 pending
    EXPECT_EQ(state.running.load(), 0u);
    EXPECT_EQ(state.stop.load(), 1u);
}

}  // namespace
