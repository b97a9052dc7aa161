/*
 * Reads and adds rows of the disk, group and file tables for export and import over the table
 * store. Lookups walk a select result with MoveNext and read the id column through GetRowU32.
 * Inserts pass an array of column and value-pointer pairs that point into the caller's arguments,
 * so the values stay valid through Insert. CheckCopiedFileTable checks a copied table's columns
 * with indexes unopened, then loads its indexes, rebuilding them once when loading fails.
 */
#include "module/exchange/table_rows.h"

#include <string_view>

#include "module/catalog/schema.h"
#include "module/tablestore/select_result.h"
#include "module/tablestore/table_manager.h"

using tablestore::CDataTable;
using tablestore::CDataTablePtr;
using tablestore::CSelectResult;
using tablestore::CSelectResultPtr;
using tablestore::LoadU32;
using tablestore::TABLECOLUMN;
using tablestore::TABLEVALUE;

namespace {

// A descriptor's name up to its terminator; what follows it carries no meaning.
std::u16string_view ColumnName(const TABLECOLUMN& column) {
    // An unterminated name takes the whole array, so the scan never reads past it.
    size_t n = 0;
    while (n < std::size(column.name) && column.name[n] != 0) ++n;
    return std::u16string_view(column.name, n);
}

}  // namespace

bool SelectDiskIds(CCatalogDatabase& database, bool byGroup, uint32_t groupId,
                   std::vector<uint32_t>* ids) {
    CDataTablePtr disks;
    CSelectResultPtr rows;
    if (!database.GetTable(kDisksTable, disks)) return false;
    // The group filter passes the address of groupId as the key to match; otherwise every row is
    // selected.
    if (!(byGroup ? disks->Select(kColGroup, &groupId, rows) : disks->SelectAll(rows))) {
        return false;
    }
    while (rows->MoveNext()) {
        uint32_t id = 0;
        // A row whose id cannot be read is skipped, and an empty result still returns true.
        if (GetRowU32(*rows.Get(), kColId, &id)) ids->push_back(id);
    }
    return true;
}

bool GetLastId(CDataTable& table, uint32_t* id) {
    const void* value = nullptr;
    // A successful call that yields no value pointer also counts as failure, leaving *id
    // untouched.
    if (!table.GetLastValue(kColId, &value) || value == nullptr) return false;
    *id = LoadU32(value);
    return true;
}

bool FindByText(CDataTable& table, const char16_t* column, const std::u16string& text,
                bool* found, uint32_t* id) {
    CSelectResultPtr rows;
    if (!table.Select(column, text.c_str(), rows)) return false;
    *found = rows->MoveNext() != 0;
    // Only the first match is read; when its id cannot be read, *id becomes 0 while *found stays
    // true.
    if (*found && id != nullptr && !GetRowU32(*rows.Get(), kColId, id)) *id = 0;
    return true;
}

int InsertDiskRow(CDataTable& disks, const DISKROW& disk) {
    const TABLEVALUE values[] = {
        {kColId, &disk.id},
        {kColType, &disk.type},
        {kColDate, &disk.date},
        {kColName, disk.name.c_str()},
        {kColGroup, &disk.group},
        {kColDesc, disk.desc.c_str()},
        {kColDiskFile, disk.fileTable.c_str()},
    };
    return disks.Insert(uint32_t(std::size(values)), values);
}

int InsertGroupRow(CDataTable& groups, uint32_t id, const std::u16string& name) {
    const TABLEVALUE values[] = {{kColId, &id}, {kColName, name.c_str()}};
    return groups.Insert(uint32_t(std::size(values)), values);
}

int InsertItemRow(CDataTable& table, uint32_t id, uint8_t type, const std::u16string& name,
                  uint32_t sizeLow, uint32_t sizeHigh, const platform::FileTime& date,
                  uint32_t parentId) {
    // The folder column is derived from the type, not passed in.
    const uint8_t folder = IsContainerItemType(type) ? 1 : 0;
    const TABLEVALUE values[] = {
        {kColId, &id},          {kColFolder, &folder}, {kColType, &type},
        {kColSizeLow, &sizeLow}, {kColSizeHigh, &sizeHigh}, {kColName, name.c_str()},
        {kColDate, &date},      {kColParentId, &parentId},
    };
    return table.Insert(uint32_t(std::size(values)), values);
}

bool CheckCopiedFileTable(const std::u16string& prefix) {
    CDataTable table;
    if (!table.Open(prefix.c_str(), tablestore::kOpenNoIndexes)) return false;
    // The columns must be those of a file table, or nothing could browse or search it.
    const uint32_t count = uint32_t(std::size(kFileColumns));
    if (table.GetColumnCount() != count) return false;
    for (uint32_t i = 0; i < count; ++i) {
        TABLECOLUMN column;
        if (!table.GetColumn(i, &column) ||
            ColumnName(column) != ColumnName(kFileColumns[i]) ||
            column.type != kFileColumns[i].type || column.flags != kFileColumns[i].flags) {
            return false;
        }
    }
    // Closing first lets the same prefix be reopened with its indexes loaded; success then depends
    // on the flush as well.
    table.Close();
    if (table.Open(prefix.c_str(), tablestore::kOpenLoadIndexes)) return table.FlushAndClose() != 0;
    // Stale or damaged index sections: rebuild them from the records, then load them again.
    if (!table.Open(prefix.c_str(), tablestore::kOpenNoIndexes) || !table.RebuildIndexes() ||
        !table.FlushAndClose()) {
        return false;
    }
    // After the rebuild the table is opened once more with indexes, and a second load failure
    // gives false.
    return table.Open(prefix.c_str(), tablestore::kOpenLoadIndexes) && table.FlushAndClose();
}
