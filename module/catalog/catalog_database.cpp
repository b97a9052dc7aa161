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

int CCatalogDatabase::CheckTable(const std::u16string& name) {
    const std::u16string prefix = GetFolder() + name;
    CDataTablePtr table;
    if (GetTable(name, table)) {
        // A table whose .tbl header is sound can still carry stale index sections (after a
        // crash or a failed write), and every indexed operation on it would fail. Loading
        // them finds that out; a table already in use keeps the indexes it has.
        if (table->EnsureIndexes()) return 1;
        // Rebuilt in the shared object itself, so that other holders keep a valid table:
        // reopened without loading the old indexes, rebuilt, written, and reopened as usual.
        const int rebuilt = table->Open(prefix.c_str(), tablestore::kOpenNoIndexes) &&
                            table->RebuildIndexes() && table->Flush();
        const int reopened = table->Open(prefix.c_str(), tablestore::kOpenLoadOnUse);
        return rebuilt && reopened && table->EnsureIndexes();
    }
    CDataTable privateTable;
    if (!privateTable.Open(prefix.c_str(), tablestore::kOpenNoIndexes)) return 0;
    const int rebuilt = privateTable.RebuildIndexes();
    return privateTable.FlushAndClose() && rebuilt;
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
    (void)unrepaired;
    Status(observer, kCheckingGroups);
    if (!CheckTable(kGroupsTable)) return 0;
    Position(observer, 100);
    Status(observer, kCheckingDisks);
    if (!CheckTable(kDisksTable)) return 0;
    Position(observer, 200);

    CSelectResultPtr disks;
    {
        CDataTablePtr table;
        if (!GetTable(kDisksTable, table)) return 0;
        if (!table->SelectAll(disks)) return 0;
    }
    const uint32_t n = disks->GetCount();
    for (uint32_t i = 0; disks->MoveNext(); ++i) {
        std::u16string name;
        std::u16string file;
        if (GetRowText(*disks.Get(), kColName, &name) && GetRowText(*disks.Get(), kColDiskFile, &file)) {
            Status(observer, u"Checking and repairing " + name + u"...");
            // A "dfile" that is not a plain name would reach files outside the database
            // folder; such a row is left alone. One damaged catalog does not stop the check
            // of the others.
            if (IsValidFileTableName(file)) CheckTable(file);
        }
        Position(observer, 200 + uint32_t(uint64_t(i + 1) * 800 / n));
    }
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
