#include "module/catalog/catalog_database.h"

#include "module/catalog/catalog_rows.h"
#include "module/catalog/schema.h"
#include "module/tablestore/data_table.h"
#include "module/tablestore/select_result.h"
#include "platform/file.h"
#include "platform/text.h"

using tablestore::CDataTable;
using tablestore::CDataTablePtr;
using tablestore::CSelectResult;
using tablestore::CSelectResultPtr;

namespace {

inline constexpr const char16_t* kTablesSubfolder = u"\\Ferranes\\";

// Texts of the check, as the database wizard shows them.
inline constexpr const char16_t* kCheckingGroups = u"Checking and repairing group table...";
inline constexpr const char16_t* kCheckingDisks = u"Checking and repairing disk table...";

void Status(IProgressObserver* observer, const std::u16string& text) {
    if (observer) observer->OnStatusText(text.c_str());
}

void Position(IProgressObserver* observer, uint32_t position) {
    if (observer) observer->OnProgress(position);
}

}  // namespace

CCatalogDatabase::CCatalogDatabase() { platform::SetUserDefaultLocale(); }

CCatalogDatabase::~CCatalogDatabase() = default;

void CCatalogDatabase::SetDatabaseFolder(const std::u16string& path) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_folder = path + kTablesSubfolder;
}

std::u16string CCatalogDatabase::GetFolder() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_folder;
}

int CCatalogDatabase::GetTable(const std::u16string& name, CDataTablePtr& holder) {
    return m_tables.GetTable(GetFolder(), name, holder);
}

uint32_t CCatalogDatabase::GetState(bool allowCached) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (allowCached && m_state != kStateUnchecked) return m_state;
    }
    uint32_t state = kStateSound;
    bool disksFailed = false;
    {
        CDataTablePtr table;
        if (!GetTable(kDisksTable, table)) {
            disksFailed = true;
            state = kStateOneMissing;
        }
    }
    {
        CDataTablePtr table;
        if (!GetTable(kGroupsTable, table)) state = disksFailed ? kStateBothMissing : kStateOneMissing;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_state = state;
    return state;
}

int CCatalogDatabase::CreateOrClean() {
    std::u16string folder = GetFolder();
    // The folder without its final backslash (a doubled backslash before "Ferranes" stays).
    std::u16string bare = folder.substr(0, folder.size() - 1);
    // Whatever the removal leaves behind, creating the tables tells whether the folder is
    // usable: a table held open keeps its files, and creating it over them fails.
    platform::RemoveDirectoryTree(bare);
    platform::CreateDirectoryTree(bare);
    const bool disks = CreateDisksTable(folder) != 0;
    const bool groups = CreateGroupsTable(folder) != 0;
    return disks && groups;
}

int CCatalogDatabase::CheckTable(const std::u16string& name, uint32_t diskId,
                                 const std::u16string& catalog,
                                 std::vector<TABLEPROBLEM>* unrepaired) {
    const std::u16string prefix = GetFolder() + name;
    const auto report = [&](const std::u16string& text) {
        if (unrepaired) unrepaired->push_back({name, diskId, catalog, text});
        return 0;
    };
    // A table nobody holds open gets back the column descriptors the catalog gives it; damage
    // there would make every record unreadable. Whatever this finds, the steps below tell.
    if (m_tables.GetRefCount(name) < 0) {
        const tablestore::TABLECOLUMN* columns;
        uint32_t count;
        KnownColumns(name, &columns, &count);
        CDataTable::RestoreColumns(prefix.c_str(), columns, count, nullptr);
    }
    CDataTablePtr table;
    std::vector<std::u16string> found;
    if (GetTable(name, table)) {
        // A sound header can still come with stale index sections, records the header does
        // not count, bytes after the last record or unreadable fields: the whole table is
        // verified, and rebuilt when anything is wrong. A table in use elsewhere in the module
        // is rebuilt in its shared object, so that other holders keep a valid table:
        // reopened without loading the old indexes, rebuilt, written, and reopened as usual.
        table->Flush();
        if (!table->Verify(&found))
            return report(u"the table cannot be read: " +
                          DescribeTableError(platform::GetLastError()));
        if (found.empty() && table->EnsureIndexes() && HasKnownColumns(*table.Get(), name))
            return 1;
        if (!(table->Open(prefix.c_str(), tablestore::kOpenNoIndexes) &&
              table->RebuildIndexes() && table->Flush()))
            found.push_back(u"the rebuild failed: " +
                            DescribeTableError(platform::GetLastError()));
        table->Open(prefix.c_str(), tablestore::kOpenLoadOnUse);
        if (!table->IsOpen()) {
            for (const std::u16string& text : found) report(text);
            return report(u"the table cannot be opened after the rebuild: " +
                          DescribeTableError(platform::GetLastError()));
        }
    } else {
        CDataTable privateTable;
        if (!privateTable.Open(prefix.c_str(), tablestore::kOpenNoIndexes))
            return report(u"the table cannot be opened: " +
                          DescribeTableError(platform::GetLastError()));
        const int rebuilt = privateTable.RebuildIndexes();
        const uint32_t error = platform::GetLastError();
        if (!(privateTable.FlushAndClose() && rebuilt))
            return report(u"the rebuild failed: " +
                          DescribeTableError(rebuilt ? platform::GetLastError() : error));
        if (!GetTable(name, table))
            return report(u"the table cannot be opened after the rebuild: " +
                          DescribeTableError(platform::GetLastError()));
    }
    // What the rebuild could not mend is reported; a rebuilt table must verify clean.
    found.clear();
    if (!table->Verify(&found))
        return report(u"the table cannot be read: " + DescribeTableError(platform::GetLastError()));
    if (!HasKnownColumns(*table.Get(), name))
        found.push_back(u"the column descriptors differ from the catalog's layout");
    if (found.empty() && !table->EnsureIndexes())
        found.push_back(u"the indexes cannot be loaded: " +
                        DescribeTableError(platform::GetLastError()));
    for (const std::u16string& text : found) report(text);
    return found.empty() ? 1 : 0;
}

void CCatalogDatabase::SetReadOnly(bool readOnly) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_readOnly = readOnly;
    m_tables.SetReadOnly(readOnly);
}

bool CCatalogDatabase::IsReadOnly() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_readOnly;
}

int CCatalogDatabase::CheckAndRepair(IProgressObserver* observer,
                                     std::vector<TABLEPROBLEM>* unrepaired) {
    Status(observer, kCheckingGroups);
    if (!CheckTable(kGroupsTable, 0, u"", unrepaired)) return 0;
    Position(observer, 100);
    Status(observer, kCheckingDisks);
    if (!CheckTable(kDisksTable, 0, u"", unrepaired)) return 0;
    Position(observer, 200);

    CSelectResultPtr rows;
    {
        CDataTablePtr table;
        if (!GetTable(kDisksTable, table)) return 0;
        if (!table->SelectAll(rows)) return 0;
    }
    std::vector<DISKROW> disks;
    const uint32_t n = rows->GetCount();
    const std::u16string folder = GetFolder();
    for (uint32_t i = 0; rows->MoveNext(); ++i) {
        DISKROW disk;
        if (ReadDiskRow(*rows.Get(), &disk)) {
            disks.push_back(disk);
            Status(observer, u"Checking and repairing " + disk.name + u"...");
            // A "dfile" that is not a plain name would reach files outside the database
            // folder, and a table whose files are gone has nothing to repair: both are
            // reported with the stray tables below. One damaged catalog does not stop the
            // check of the others.
            if (IsValidFileTableName(disk.fileTable) &&
                platform::GetFileAttributes((folder + disk.fileTable + u".tbl").c_str()) !=
                    platform::kInvalidAttributes)
                CheckTable(disk.fileTable, disk.id, disk.name, unrepaired);
        }
        Position(observer, 200 + uint32_t(uint64_t(i + 1) * 800 / n));
    }
    std::vector<TABLEPROBLEM> strays;
    FindStrayTables(folder, disks, &strays);
    if (unrepaired) unrepaired->insert(unrepaired->end(), strays.begin(), strays.end());
    return 1;
}
CCatalogDatabase& TheCatalogDatabase() {
    static CCatalogDatabase database;
    return database;
}

namespace {
// The module-wide state is made when the module loads, not at its first use, so that the
// locale is the user's before any table compares text.
[[maybe_unused]] const bool g_databaseMade = (TheCatalogDatabase(), true);
}  // namespace
