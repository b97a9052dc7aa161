// Damage a crash, a power cut or a bad sector leaves in the table files, and what the store,
// the check and the repair make of it: each case shows the fault and that nothing committed is
// lost.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "module/catalog/catalog_check.h"
#include "module/catalog/catalog_items.h"
#include "module/catalog/catalog_operations.h"
#include "module/catalog/catalog_rows.h"
#include "module/search/search_engine.h"
#include "module/tablestore/data_table.h"
#include "module/tablestore/table_manager.h"
#include "platform/file.h"
#include "platform/text.h"
#include "tests/catalog/catalog_fixture.h"

using tablestore::CDataTablePtr;
using tablestore::CSelectResultPtr;
using tablestore::TABLEVALUE;

namespace {

std::string Utf8(const std::u16string& text) { return platform::ToUtf8(text); }

void WriteFileBytes(const std::u16string& path, const std::string& bytes) {
    platform::File file;
    ASSERT_TRUE(file.Open(path.c_str(), platform::kAccessWrite, 0,
                          platform::Disposition::CreateAlways));
    ASSERT_TRUE(bytes.empty() ||
                platform::WriteExact(file.Get(), bytes.data(), uint32_t(bytes.size())));
}

// "id<TAB>name" of every group, as a reader of the catalog sees them; "error" when they cannot
// be read.
std::string Groups() {
    CDataTablePtr table;
    CSelectResultPtr rows;
    if (!TheCatalogDatabase().GetTable(kGroupsTable, table) || !table->SelectAll(rows))
        return "error";
    std::string out;
    while (rows->MoveNext()) {
        GROUPROW group;
        if (!ReadGroupRow(*rows.Get(), &group)) return "unreadable row";
        out += std::to_string(group.id) + "\t" + Utf8(group.name) + "\n";
    }
    return out;
}

std::string Problems(const std::vector<TABLEPROBLEM>& problems) {
    std::string out;
    for (const TABLEPROBLEM& p : problems)
        out += Utf8(p.table) + " (" + std::to_string(p.diskId) + "): " + Utf8(p.text) + "\n";
    return out;
}

std::vector<TABLEPROBLEM> Check() {
    TheCatalogDatabase().Tables().CloseAll();
    std::vector<TABLEPROBLEM> problems;
    // A disk table that cannot be read at all ends the check early, with a problem saying so.
    CheckDatabase(TheCatalogDatabase(), &problems, nullptr);
    return problems;
}

std::vector<TABLEPROBLEM> Repair() {
    TheCatalogDatabase().Tables().CloseAll();
    std::vector<TABLEPROBLEM> unrepaired;
    EXPECT_TRUE(TheCatalogDatabase().CheckAndRepair(nullptr, &unrepaired));
    TheCatalogDatabase().Tables().CloseAll();
    return unrepaired;
}

bool Mentions(const std::vector<TABLEPROBLEM>& problems, const char16_t* text) {
    for (const TABLEPROBLEM& p : problems)
        if (p.text.find(text) != std::u16string::npos) return true;
    return false;
}

class CDurabilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_db.AddGroup(u"ab"), 1u);
        ASSERT_EQ(m_db.AddGroup(u"cd"), 2u);
        TheCatalogDatabase().Tables().CloseAll();
    }
    std::u16string GroupsTbl() const { return m_db.TablesFolder() + kGroupsTable + u".tbl"; }
    // Offset of the record count in the groups table's header (two columns).
    static constexpr std::size_t kCountAt = 4 + 24 * 2;
    static constexpr std::size_t kRecordsAt = 16 + 24 * 2;

    CCatalogFixture m_db;
};

// The header says the table holds no record while its one record is live, and the index
// stamp still matches (a crash between the two halves of an update of a one-row table leaves
// the same). Nothing may read that as an empty table or hand out its id again.
TEST_F(CDurabilityTest, ARecordTheHeaderDoesNotCountIsNeverTakenAsAbsent) {
    ASSERT_TRUE(DeleteGroupRow(2));
    TheCatalogDatabase().Tables().CloseAll();
    std::string bytes = ReadFileBytes(GroupsTbl());
    const uint32_t zero[2] = {0, 0xFFFFFFFF};
    bytes.replace(kCountAt, 8, reinterpret_cast<const char*>(zero), 8);
    WriteFileBytes(GroupsTbl(), bytes);
    // The .idx (one entry) no longer matches a count of 0: written anew as an empty table's
    // sections with the same stamp, as the crash would have left them.
    uint32_t stamp;
    std::memcpy(&stamp, bytes.data() + kCountAt + 8, 4);
    const uint32_t empty[6] = {0, 0xFFFFFFFF, stamp, 0, 0xFFFFFFFF, stamp};
    WriteFileBytes(m_db.TablesFolder() + kGroupsTable + u".idx",
                   std::string(reinterpret_cast<const char*>(empty), sizeof empty));

    EXPECT_EQ(Groups(), "error");
    EXPECT_EQ(platform::GetLastError(), platform::kErrorFileCorrupt);
    uint32_t id = 0;
    EXPECT_FALSE(CreateGroup(u"new", &id, nullptr)) << "took id " << id;
    EXPECT_TRUE(Mentions(Check(), u"the header counts 0 live records, the file holds 1"))
        << Problems(Check());
    EXPECT_EQ(Problems(Repair()), "");
    EXPECT_EQ(Groups(), "1\tab\n");
    ASSERT_TRUE(CreateGroup(u"new", &id, nullptr));
    EXPECT_EQ(id, 2u);
    EXPECT_EQ(Problems(Check()), "");
}

// Bytes after the last whole record (an append cut short by a power cut) while the .idx
// stamp still matches: nothing may be appended after them, since the repair would then move
// the new record out together with the junk.
TEST_F(CDurabilityTest, BytesAfterTheLastRecordStopAppendsUntilRepaired) {
    WriteFileBytes(GroupsTbl(), ReadFileBytes(GroupsTbl()) + std::string("\x30\x00\x00", 3));
    EXPECT_FALSE(RenameObject({kObjectGroup, 1, 0}, u"renamed"));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorFileCorrupt);
    EXPECT_TRUE(Mentions(Check(), u"bytes that are no whole record")) << Problems(Check());
    EXPECT_EQ(Problems(Repair()), "");
    ASSERT_TRUE(RenameObject({kObjectGroup, 1, 0}, u"renamed"));
    EXPECT_EQ(Problems(Repair()), "");
    EXPECT_EQ(Groups(), "2\tcd\n1\trenamed\n");
    EXPECT_EQ(ReadFileBytes(m_db.TablesFolder() + kGroupsTable + u".damaged"),
              std::string("\x30\x00\x00", 3));
}

// A text whose terminator was overwritten: every read stays inside the record (the sanitizer
// build would catch a read past it), the table asks for a repair instead of printing garbage,
// the check names the record, and the repair sets it aside and keeps the others.
TEST_F(CDurabilityTest, ATextWithoutItsTerminatorIsNeverReadPastItsRecord) {
    std::string bytes = ReadFileBytes(GroupsTbl());
    // First record: length word, id, then the name "ab" (length 6: a, b, terminator).
    const std::size_t terminator = kRecordsAt + 4 + 4 + 4 + 4;
    bytes[terminator] = 'X';
    bytes[terminator + 1] = 0;
    WriteFileBytes(GroupsTbl(), bytes);
    EXPECT_EQ(Groups(), "error");
    EXPECT_EQ(platform::GetLastError(), platform::kErrorFileCorrupt);
    EXPECT_TRUE(Mentions(Check(), u"without its terminator")) << Problems(Check());
    EXPECT_EQ(Problems(Repair()), "");
    EXPECT_EQ(Groups(), "2\tcd\n");
    EXPECT_EQ(Problems(Check()), "");
}

// Damage in the column descriptors of the two fixed tables: their layout is known, so the
// repair writes it back and every row stays readable; damage it cannot mend is reported.
TEST_F(CDurabilityTest, TheFixedTablesGetTheirColumnDescriptorsBack) {
    ASSERT_EQ(m_db.AddDisk(u"Disk", 1), 1u);
    TheCatalogDatabase().Tables().CloseAll();
    const std::u16string disksTbl = m_db.TablesFolder() + kDisksTable + u".tbl";
    struct Damage {
        const char* what;
        std::u16string path;
        std::size_t at;
        std::string bytes;
    } damages[] = {
        {"groups: type of \"name\" made integer", GroupsTbl(), 4 + 24 + 16, std::string(4, '\0')},
        {"groups: name of \"id\" garbled", GroupsTbl(), 4, "x\0y\0"},
        {"groups: column count", GroupsTbl(), 0, "\x09\x00\x00\x00"},
        {"disks: flags of \"group\" lost", disksTbl, 4 + 24 * 4 + 20, std::string(4, '\0')},
        {"disks: type of \"dfile\" out of range", disksTbl, 4 + 24 * 6 + 16, "\x07\x00\x00\x00"},
    };
    for (const Damage& d : damages) {
        const std::string good = ReadFileBytes(d.path);
        std::string bytes = good;
        bytes.replace(d.at, d.bytes.size(), d.bytes);
        WriteFileBytes(d.path, bytes);
        EXPECT_NE(Problems(Check()), "") << d.what;
        EXPECT_EQ(Problems(Repair()), "") << d.what;
        EXPECT_EQ(Groups(), "1\tab\n2\tcd\n") << d.what;
        DISKROW disk;
        EXPECT_TRUE(ReadDiskRow(TheCatalogDatabase(), 1, &disk)) << d.what;
        EXPECT_EQ(Problems(Check()), "") << d.what;
        TheCatalogDatabase().Tables().CloseAll();
        EXPECT_EQ(ReadFileBytes(d.path), good) << d.what;
    }
    // A groups table cut inside its descriptors cannot be mended: the repair says so.
    WriteFileBytes(GroupsTbl(), ReadFileBytes(GroupsTbl()).substr(0, 30));
    std::vector<TABLEPROBLEM> unrepaired;
    TheCatalogDatabase().Tables().CloseAll();
    EXPECT_FALSE(TheCatalogDatabase().CheckAndRepair(nullptr, &unrepaired));
    ASSERT_EQ(unrepaired.size(), 1u) << Problems(unrepaired);
    EXPECT_EQ(unrepaired[0].table, kGroupsTable);
}

// One catalog's table beyond repair, another catalog's table gone, a table without a row: the
// repair goes through the others and names each; 'delete disk' removes a row without table.
TEST_F(CDurabilityTest, TablesTheRepairCannotMendAreNamed) {
    std::u16string broken, gone, kept;
    ASSERT_EQ(m_db.AddDisk(u"Broken", 1, kDiskHard, 0, &broken), 1u);
    ASSERT_EQ(m_db.AddDisk(u"Gone", 1, kDiskHard, 0, &gone), 2u);
    ASSERT_EQ(m_db.AddDisk(u"Kept", 2, kDiskHard, 0, &kept), 3u);
    ASSERT_TRUE(m_db.AddItem(kept, 1, 0, kItemFile, u"kept.txt"));
    TheCatalogDatabase().Tables().CloseAll();
    const std::u16string folder = m_db.TablesFolder();
    WriteFileBytes(folder + broken + u".tbl", "short");
    platform::DeleteFile((folder + gone + u".tbl").c_str());
    platform::DeleteFile((folder + gone + u".idx").c_str());
    ASSERT_TRUE(CreateFileTable(folder, u"stray"));

    const std::vector<TABLEPROBLEM> unrepaired = Repair();
    EXPECT_EQ(unrepaired.size(), 3u) << Problems(unrepaired);
    for (const TABLEPROBLEM& p : unrepaired) {
        if (p.table == broken) {
            EXPECT_EQ(p.diskId, 1u);
            EXPECT_EQ(p.catalog, u"Broken");
        } else if (p.table == gone) {
            EXPECT_EQ(p.diskId, 2u);
            EXPECT_NE(p.text.find(u"'delete disk 2'"), std::u16string::npos) << Utf8(p.text);
        } else {
            EXPECT_EQ(p.table, u"stray");
            EXPECT_NE(p.text.find(u"belongs to no catalog"), std::u16string::npos);
        }
    }
    EXPECT_EQ(Check().size(), 3u) << Problems(Check());
    ASSERT_TRUE(DeleteCatalog(2));
    EXPECT_EQ(Check().size(), 2u) << Problems(Check());
    ITEMROW item;
    CDataTablePtr table;
    ASSERT_TRUE(TheCatalogDatabase().GetTable(kept, table));
    EXPECT_TRUE(ReadItemRow(*table.Get(), 1, &item));
}

// A search over a catalog whose table needs a repair says which catalog it could not search,
// and still finds what the others hold.
TEST_F(CDurabilityTest, ASearchNamesTheCatalogsItCouldNotSearch) {
    std::u16string one, two;
    ASSERT_EQ(m_db.AddDisk(u"One", 1, kDiskHard, 0, &one), 1u);
    ASSERT_EQ(m_db.AddDisk(u"Two", 1, kDiskHard, 0, &two), 2u);
    ASSERT_TRUE(m_db.AddItem(one, 1, 0, kItemFile, u"hit.txt"));
    ASSERT_TRUE(m_db.AddItem(two, 1, 0, kItemFile, u"hit.txt"));
    ASSERT_TRUE(m_db.MakeIndexesStale(two));

    struct CRecorder : ISearchObserver {
        explicit CRecorder(CSearchState& s) : state(s) {}
        bool OnHit(const SEARCHHIT& hit) override {
            hits.push_back(hit.disk);
            return true;
        }
        void OnFolderText(const char16_t*) override {}
        void OnFlush() override {}
        void OnSearchEnd() override {}
        void OnCatalogSkipped(uint32_t disk, const std::u16string& name, uint32_t reason) override {
            skipped.push_back(std::to_string(disk) + " " + Utf8(name) + " " + std::to_string(reason));
        }
        CSearchState& state;
        std::vector<uint32_t> hits;
        std::vector<std::string> skipped;
    };
    for (bool snapshots : {true, false}) {
        TheCatalogDatabase().Tables().CloseAll();
        CSearchState state;
        CRecorder recorder(state);
        SEARCHCRITERIA criteria;
        SetNamePattern(&criteria, u"hit");
        SEARCHENVIRONMENT environment;
        environment.tables = &TheCatalogDatabase().Tables();
        environment.folder = TheCatalogDatabase().GetFolder();
        environment.state = &state;
        environment.useSnapshots = snapshots;
        RunSearch(criteria, recorder, environment);
        EXPECT_EQ(recorder.hits, std::vector<uint32_t>{1}) << snapshots;
        EXPECT_EQ(recorder.skipped, std::vector<std::string>{"2 Two 1392"}) << snapshots;
    }
}

// Read-only use: everything reads, nothing is written, not even a missing .idx.
TEST_F(CDurabilityTest, AReadOnlyDatabaseIsReadAndNeverWritten) {
    const std::u16string idx = m_db.TablesFolder() + kGroupsTable + u".idx";
    platform::DeleteFile(idx.c_str());
    const std::string before = ReadFileBytes(GroupsTbl());
    TheCatalogDatabase().SetReadOnly(true);
    EXPECT_EQ(Groups(), "error");  // two rows and no index: a repair is needed
    EXPECT_EQ(platform::GetLastError(), platform::kErrorFileCorrupt);
    EXPECT_FALSE(CreateGroup(u"x", nullptr, nullptr));
    TheCatalogDatabase().Tables().CloseAll();
    TheCatalogDatabase().SetReadOnly(false);
    EXPECT_FALSE(FileExists(idx));
    EXPECT_EQ(ReadFileBytes(GroupsTbl()), before);
    EXPECT_EQ(Problems(Repair()), "");
    TheCatalogDatabase().SetReadOnly(true);
    EXPECT_EQ(Groups(), "1\tab\n2\tcd\n");
    EXPECT_FALSE(RenameObject({kObjectGroup, 1, 0}, u"x"));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
    TheCatalogDatabase().Tables().CloseAll();
    TheCatalogDatabase().SetReadOnly(false);
    EXPECT_EQ(Groups(), "1\tab\n2\tcd\n");
}

// A record that cannot be written whole (a full disk) is given back: the table stays open and
// usable, and what was written before it reads without a repair.
TEST_F(CDurabilityTest, AFullDiskLosesOnlyTheRecordThatDidNotFit) {
    static platform::FileMethods real;
    static bool full;
    real = platform::DefaultFileMethods();
    full = false;
    platform::FileMethods methods = real;
    methods.writeAt = [](platform::FileHandle f, uint64_t o, const void* b, uint32_t n,
                         uint32_t* done) {
        if (full && n > 12) {  // records, not headers
            real.writeAt(f, o, b, n / 2, done);
            platform::SetLastError(platform::kErrorDiskFull);
            return false;
        }
        return real.writeAt(f, o, b, n, done);
    };
    const platform::FileMethods previous = platform::ReplaceFileMethods(methods);
    {
        CDataTablePtr groups;
        ASSERT_TRUE(TheCatalogDatabase().GetTable(kGroupsTable, groups));
        const TABLEVALUE first[] = {{kColName, u"ef"}};
        ASSERT_TRUE(groups->Insert(1, first));
        full = true;
        const TABLEVALUE second[] = {{kColName, u"a name that does not fit"}};
        EXPECT_FALSE(groups->Insert(1, second));
        EXPECT_EQ(platform::GetLastError(), platform::kErrorDiskFull);
        EXPECT_TRUE(groups->IsOpen());
        full = false;
        EXPECT_EQ(groups->GetRecordCount(), 3u);
    }
    platform::ReplaceFileMethods(previous);
    TheCatalogDatabase().Tables().CloseAll();
    EXPECT_EQ(Groups(), "1\tab\n2\tcd\n3\tef\n");
    EXPECT_EQ(Problems(Check()), "");
}

}  // namespace
