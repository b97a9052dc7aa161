/*
 * Turns the current row of a table-store selection into the typed GROUPROW, DISKROW and ITEMROW
 * structs, one column at a time. The GetRow helpers fetch a column's raw field pointer and copy
 * the value out. The Read*Row(rows, row) readers chain them with &&, so the first missing column
 * stops the read and leaves the struct partly filled. The id-based overloads select on the "id"
 * column, step to the first match and pass it to the matching reader; the group and disk ones
 * first fetch their fixed table from the database.
 */
#include "module/catalog/catalog_rows.h"

#include <cstring>

#include "module/catalog/catalog_database.h"
#include "module/catalog/schema.h"

using tablestore::CDataTable;
using tablestore::CDataTablePtr;
using tablestore::CSelectResult;
using tablestore::CSelectResultPtr;

namespace {

// Selects the rows whose "id" is id and reads the first one with read.
template <typename Row>
bool ReadById(CDataTable& table, uint32_t id, Row* row,
              bool (*read)(CSelectResult&, Row*)) {
    CSelectResultPtr rows;
    // The key is passed by address, as Select expects a pointer to the column's value.
    if (!table.Select(kColId, &id, rows)) return false;
    // An empty selection fails at MoveNext without calling read; rows after the first with the
    // same id are ignored.
    return rows->MoveNext() && read(*rows.Get(), row);
}

template <typename Row>
bool ReadFixedById(CCatalogDatabase& database, const char16_t* name, uint32_t id, Row* row,
                   bool (*read)(CSelectResult&, Row*)) {
    // A table that cannot be fetched gives false before any select runs.
    CDataTablePtr table;
    return database.GetTable(name, table) && ReadById(*table.Get(), id, row, read);
}

}  // namespace

bool GetRowU32(const CSelectResult& rows, const char16_t* column, uint32_t* value) {
    const void* field = nullptr;
    // A column that exists but holds no value gives a null field and is treated like a missing
    // column.
    if (!rows.GetValue(column, &field) || field == nullptr) return false;
    std::memcpy(value, field, sizeof *value);
    return true;
}

bool GetRowByte(const CSelectResult& rows, const char16_t* column, uint8_t* value) {
    const void* field = nullptr;
    if (!rows.GetValue(column, &field) || field == nullptr) return false;
    *value = *static_cast<const uint8_t*>(field);
    return true;
}

bool GetRowTime(const CSelectResult& rows, const char16_t* column, platform::FileTime* value) {
    const void* field = nullptr;
    if (!rows.GetValue(column, &field) || field == nullptr) return false;
    // A time is stored as two 32-bit words, low word first; both are copied out together, then
    // split into the FileTime halves.
    uint32_t words[2];
    std::memcpy(words, field, sizeof words);
    value->dwLowDateTime = words[0];
    value->dwHighDateTime = words[1];
    return true;
}

bool GetRowText(const CSelectResult& rows, const char16_t* column, std::u16string* value) {
    const void* field = nullptr;
    if (!rows.GetValue(column, &field) || field == nullptr) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(field);
    // Cleared first, so an empty stored text leaves value empty rather than keeping earlier
    // content.
    value->clear();
    // Two bytes are read per step as one UTF-16 unit until a zero unit; the terminator itself is
    // not appended.
    for (;; bytes += 2) {
        char16_t c;
        std::memcpy(&c, bytes, 2);
        if (c == 0) break;
        value->push_back(c);
    }
    return true;
}

bool ReadGroupRow(CSelectResult& rows, GROUPROW* row) {
    return GetRowU32(rows, kColId, &row->id) && GetRowText(rows, kColName, &row->name);
}

bool ReadDiskRow(CSelectResult& rows, DISKROW* row) {
    return GetRowU32(rows, kColId, &row->id) && GetRowU32(rows, kColType, &row->type) &&
           GetRowTime(rows, kColDate, &row->date) && GetRowText(rows, kColName, &row->name) &&
           GetRowU32(rows, kColGroup, &row->group) && GetRowText(rows, kColDesc, &row->desc) &&
           GetRowText(rows, kColDiskFile, &row->fileTable);
}

bool ReadItemRow(CSelectResult& rows, ITEMROW* row) {
    uint32_t low = 0;
    uint32_t high = 0;
    if (!(GetRowU32(rows, kColId, &row->id) && GetRowByte(rows, kColFolder, &row->folder) &&
          GetRowByte(rows, kColType, &row->type) && GetRowU32(rows, kColSizeLow, &low) &&
          GetRowU32(rows, kColSizeHigh, &high) && GetRowText(rows, kColName, &row->name) &&
          GetRowText(rows, kColDesc, &row->desc) && GetRowText(rows, kColIcon, &row->icon) &&
          GetRowTime(rows, kColDate, &row->date) && GetRowU32(rows, kColParentId, &row->parentId))) {
        return false;
    }
    // The size is only written once every column has been read, e.g. high 1 and low 5 give
    // 4294967301.
    row->size = (uint64_t(high) << 32) | low;
    return true;
}

bool ReadGroupRow(CCatalogDatabase& database, uint32_t id, GROUPROW* row) {
    return ReadFixedById<GROUPROW>(database, kGroupsTable, id, row, ReadGroupRow);
}

bool ReadDiskRow(CCatalogDatabase& database, uint32_t id, DISKROW* row) {
    return ReadFixedById<DISKROW>(database, kDisksTable, id, row, ReadDiskRow);
}

// Item rows live in per-catalog file tables, so this overload takes the table itself rather than
// the database.
bool ReadItemRow(CDataTable& table, uint32_t id, ITEMROW* row) {
    return ReadById<ITEMROW>(table, id, row, ReadItemRow);
}
