#include "module/catalog/catalog_rows.h"

#include <cstring>

#include "module/catalog/catalog_database.h"
#include "module/catalog/schema.h"

using tablestore::CDataTable;
using tablestore::CDataTablePtr;
using tablestore::CSelectResult;
using tablestore::CSelectResultPtr;

namespace {

// Values inside a row are unaligned: copy them out.
bool GetU32(CSelectResult& rows, const char16_t* column, uint32_t* value) {
    const void* field = nullptr;
    if (!rows.GetValue(column, &field) || field == nullptr) return false;
    std::memcpy(value, field, sizeof *value);
    return true;
}

bool GetByte(CSelectResult& rows, const char16_t* column, uint8_t* value) {
    const void* field = nullptr;
    if (!rows.GetValue(column, &field) || field == nullptr) return false;
    *value = *static_cast<const uint8_t*>(field);
    return true;
}

bool GetTime(CSelectResult& rows, const char16_t* column, platform::FileTime* value) {
    const void* field = nullptr;
    if (!rows.GetValue(column, &field) || field == nullptr) return false;
    uint32_t words[2];
    std::memcpy(words, field, sizeof words);
    value->dwLowDateTime = words[0];
    value->dwHighDateTime = words[1];
    return true;
}

bool GetText(CSelectResult& rows, const char16_t* column, std::u16string* value) {
    const void* field = nullptr;
    if (!rows.GetValue(column, &field) || field == nullptr) return false;
    // The table store has checked that the text and its terminator lie inside the row; the
    // characters may sit at an odd address.
    const uint8_t* bytes = static_cast<const uint8_t*>(field);
    value->clear();
    for (;; bytes += 2) {
        char16_t c;
        std::memcpy(&c, bytes, 2);
        if (c == 0) break;
        value->push_back(c);
    }
    return true;
}

// Selects the rows whose "id" is id and reads the first one with read.
template <typename Row>
bool ReadById(CDataTable& table, uint32_t id, Row* row,
              bool (*read)(CSelectResult&, Row*)) {
    CSelectResultPtr rows;
    if (!table.Select(kColId, &id, rows)) return false;
    return rows->MoveNext() && read(*rows.Get(), row);
}

template <typename Row>
bool ReadFixedById(CCatalogDatabase& database, const char16_t* name, uint32_t id, Row* row,
                   bool (*read)(CSelectResult&, Row*)) {
    CDataTablePtr table;
    return database.GetTable(name, table) && ReadById(*table.Get(), id, row, read);
}

}  // namespace

bool ReadGroupRow(CSelectResult& rows, GROUPROW* row) {
    return GetU32(rows, kColId, &row->id) && GetText(rows, kColName, &row->name);
}

bool ReadDiskRow(CSelectResult& rows, DISKROW* row) {
    return GetU32(rows, kColId, &row->id) && GetU32(rows, kColType, &row->type) &&
           GetTime(rows, kColDate, &row->date) && GetText(rows, kColName, &row->name) &&
           GetU32(rows, kColGroup, &row->group) && GetText(rows, kColDesc, &row->desc) &&
           GetText(rows, kColDiskFile, &row->fileTable);
}

bool ReadItemRow(CSelectResult& rows, ITEMROW* row) {
    uint32_t low = 0;
    uint32_t high = 0;
    if (!(GetU32(rows, kColId, &row->id) && GetByte(rows, kColFolder, &row->folder) &&
          GetByte(rows, kColType, &row->type) && GetU32(rows, kColSizeLow, &low) &&
          GetU32(rows, kColSizeHigh, &high) && GetText(rows, kColName, &row->name) &&
          GetText(rows, kColDesc, &row->desc) && GetText(rows, kColIcon, &row->icon) &&
          GetTime(rows, kColDate, &row->date) && GetU32(rows, kColParentId, &row->parentId))) {
        return false;
    }
    row->size = (uint64_t(high) << 32) | low;
    return true;
}

bool ReadGroupRow(CCatalogDatabase& database, uint32_t id, GROUPROW* row) {
    return ReadFixedById<GROUPROW>(database, kGroupsTable, id, row, ReadGroupRow);
}

bool ReadDiskRow(CCatalogDatabase& database, uint32_t id, DISKROW* row) {
    return ReadFixedById<DISKROW>(database, kDisksTable, id, row, ReadDiskRow);
}

bool ReadItemRow(CDataTable& table, uint32_t id, ITEMROW* row) {
    return ReadById<ITEMROW>(table, id, row, ReadItemRow);
}
