/*
 * Sets up each test's catalog database in its own temporary folder through the module-wide manager
 * returned by TheCatalogDatabase, then fills it with groups, disks and items by inserting rows
 * directly into the tables. The constructor closes whatever tables the manager still holds before
 * pointing it at the new folder and creating the database empty, so rows from an earlier fixture
 * never carry over. The destructor closes them again so the folder can be removed. AddDisk creates
 * the disk's file table before inserting its row, and AddItem writes into such a table by name.
 * MakeIndexesStale works around the manager to leave a table whose index no longer matches it.
 */
#include "tests/catalog/catalog_fixture.h"

#include <fstream>
#include <sstream>

#include "module/tablestore/data_table.h"
#include "platform/file.h"

using tablestore::CDataTable;
using tablestore::CDataTablePtr;
using tablestore::TABLEVALUE;

namespace {

// Inserts one row through the module-wide manager; the new row's "id" (0 on failure).
uint32_t InsertAndGetId(const std::u16string& table, const TABLEVALUE* values, uint32_t n) {
    CDataTablePtr holder;
    if (!TheCatalogDatabase().GetTable(table, holder)) return 0;
    // The id is read back as the last value of the id column after the insert, so the table itself
    // assigns it. Any failing step yields 0, which every caller treats as failure.
    if (!holder->Insert(n, values)) return 0;
    const void* last = nullptr;
    if (!holder->GetLastValue(kColId, &last)) return 0;
    return tablestore::LoadU32(last);
}

}  // namespace

CCatalogFixture::CCatalogFixture() {
    // Closing first keeps tables of a previous folder from staying cached under the same names.
    TheCatalogDatabase().Tables().CloseAll();
    TheCatalogDatabase().SetDatabaseFolder(Path());
    TheCatalogDatabase().CreateOrClean();
}

CCatalogFixture::~CCatalogFixture() { TheCatalogDatabase().Tables().CloseAll(); }

uint32_t CCatalogFixture::AddGroup(const std::u16string& name) {
    const TABLEVALUE values[] = {{kColName, name.c_str()}};
    return InsertAndGetId(kGroupsTable, values, 1);
}

uint32_t CCatalogFixture::AddDisk(const std::u16string& name, uint32_t group, uint32_t type,
                                  uint64_t date, std::u16string* fileTable) {
    const std::u16string file = NewFileTableName();
    // An empty name or a failed table creation stops before any disk row is written, so no row
    // refers to a table that was never made.
    if (file.empty() || !CreateFileTable(TablesFolder(), file)) return 0;
    // date is taken as a raw FileTime value; the default 0 gives the zero time.
    const platform::FileTime time = platform::FileTime::FromValue(date);
    const TABLEVALUE values[] = {
        {kColType, &type}, {kColDate, &time},       {kColName, name.c_str()},
        {kColGroup, &group}, {kColDesc, u""}, {kColDiskFile, file.c_str()},
    };
    // The count 6 must match the number of entries in values.
    const uint32_t id = InsertAndGetId(kDisksTable, values, 6);
    // fileTable is written only when the insert succeeded.
    if (id != 0 && fileTable) *fileTable = file;
    return id;
}

bool CCatalogFixture::AddItem(const std::u16string& fileTable, uint32_t id, uint32_t parentId,
                              uint8_t type, const std::u16string& name, uint64_t size) {
    // The folder column is 1 exactly when IsContainerItemType accepts the type, so callers never
    // pass it.
    const uint8_t folder = IsContainerItemType(type) ? 1 : 0;
    // The 64-bit size is split over two 32-bit columns: 5000 stores low 5000 and high 0, while
    // 2^32 + 1 stores low 1 and high 1.
    const uint32_t low = uint32_t(size);
    const uint32_t high = uint32_t(size >> 32);
    // Every item gets this same fixed date.
    const platform::FileTime date = platform::FileTime::FromValue(0x01D0000000000000ull);
    const TABLEVALUE values[] = {
        {kColId, &id},          {kColFolder, &folder},   {kColType, &type},
        {kColSizeLow, &low},    {kColSizeHigh, &high},   {kColName, name.c_str()},
        {kColDate, &date},      {kColParentId, &parentId},
    };
    CDataTablePtr holder;
    // The count 8 must match the entries in values; if the named table cannot be opened, nothing
    // is inserted and false is returned.
    return TheCatalogDatabase().GetTable(fileTable, holder) && holder->Insert(8, values);
}

bool CCatalogFixture::MakeIndexesStale(const std::u16string& table) {
    // Flush what the manager holds so the .idx file is current, then change the table in a
    // private object and close it without a flush.
    TheCatalogDatabase().Tables().CloseAll();
    CDataTable direct;
    if (!direct.Open((TablesFolder() + table).c_str(), tablestore::kOpenLoadOnUse)) return false;
    // An empty table has no row to key the update on, so it counts as failure.
    if (direct.GetRecordCount() == 0) return false;
    // Re-inserting a copy of the first row moves the header stamp on.
    tablestore::CSelectResultPtr rows;
    if (!direct.SelectAll(rows) || !rows->MoveNext()) return false;
    const void* id = nullptr;
    if (!rows->GetValue(kColId, &id)) return false;
    const uint32_t key = tablestore::LoadU32(id);
    // The update is keyed on the first row's own id and gives no column values.
    if (!direct.Update(kColId, &key, 0, nullptr)) return false;
    direct.Close();  // no flush: the index sections keep the old stamp
    return true;
}

std::string ReadFileBytes(const std::u16string& path) {
    platform::File file;
    if (!file.Open(path.c_str(), platform::kAccessRead,
                   platform::kShareRead | platform::kShareWrite,
                   platform::Disposition::OpenExisting)) {
        return {};
    }
    uint64_t size = 0;
    // A failed open, size query or read all give an empty string, the same as an empty file gives.
    if (!platform::GetFileSize(file.Get(), &size)) return {};
    std::string bytes(size, '\0');
    // ReadExact is skipped for a zero size.
    if (size && !platform::ReadExact(file.Get(), bytes.data(), uint32_t(size))) return {};
    return bytes;
}

bool FileExists(const std::u16string& path) {
    // Any path whose attributes can be read counts, so a folder exists too.
    return platform::GetFileAttributes(path.c_str()) != platform::kInvalidAttributes;
}
