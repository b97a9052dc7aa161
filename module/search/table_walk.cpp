#include "module/search/table_walk.h"

#include <cstring>

#include "module/catalog/schema.h"

using tablestore::CDataTable;
using tablestore::CSelectResult;
using tablestore::CSelectResultPtr;

namespace {

// Values inside a row may be unaligned: copy them out.
bool GetU32(CSelectResult& rows, const char16_t* column, uint32_t* value) {
    const void* field = nullptr;
    if (!rows.GetValue(column, &field) || field == nullptr)
        return false;
    std::memcpy(value, field, sizeof *value);
    return true;
}

bool GetByte(CSelectResult& rows, const char16_t* column, uint8_t* value) {
    const void* field = nullptr;
    if (!rows.GetValue(column, &field) || field == nullptr)
        return false;
    *value = *static_cast<const uint8_t*>(field);
    return true;
}

bool GetTime(CSelectResult& rows, const char16_t* column, platform::FileTime* value) {
    const void* field = nullptr;
    if (!rows.GetValue(column, &field) || field == nullptr)
        return false;
    uint32_t words[2];
    std::memcpy(words, field, sizeof words);
    value->dwLowDateTime = words[0];
    value->dwHighDateTime = words[1];
    return true;
}

// The table store has checked that a text and its terminator lie inside the row.
bool GetText(CSelectResult& rows, const char16_t* column, std::u16string* value) {
    const void* field = nullptr;
    if (!rows.GetValue(column, &field) || field == nullptr)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(field);
    value->clear();
    for (;; bytes += 2) {
        char16_t c;
        std::memcpy(&c, bytes, 2);
        if (c == 0)
            break;
        value->push_back(c);
    }
    return true;
}

}  // namespace

bool ReadSearchDisks(CDataTable& disks, std::vector<SEARCHDISK>* rows) {
    rows->clear();
    CSelectResultPtr all;
    if (!disks.SelectAll(all))
        return false;
    while (all->MoveNext()) {
        SEARCHDISK row;
        if (GetText(*all.Get(), kColDiskFile, &row.dfile) &&
            GetText(*all.Get(), kColName, &row.name) && GetU32(*all.Get(), kColId, &row.id) &&
            GetU32(*all.Get(), kColGroup, &row.group)) {
            rows->push_back(std::move(row));
        }
    }
    return true;
}

bool ReadGroupName(CDataTable& groups, uint32_t id, std::u16string* name) {
    CSelectResultPtr rows;
    return groups.Select(kColId, &id, rows) && rows->MoveNext() &&
           GetText(*rows.Get(), kColName, name);
}

bool CTableLevel::Select(CDataTable& table, uint32_t parent) {
    return table.Select(kColParentId, &parent, m_rows) != 0;
}

bool CTableLevel::Next(WALKITEM* item) {
    if (!m_rows->MoveNext())
        return false;
    CSelectResult& rows = *m_rows.Get();
    item->complete =
        GetTime(rows, kColDate, &item->date) && GetU32(rows, kColSizeLow, &item->sizeLow) &&
        GetU32(rows, kColSizeHigh, &item->sizeHigh) && GetByte(rows, kColFolder, &item->folder) &&
        GetByte(rows, kColType, &item->type) && GetText(rows, kColName, &m_name) &&
        GetU32(rows, kColId, &item->id);
    item->name = m_name;
    return true;
}

bool CTableSource::Open(uint32_t parent, Level** level) {
    auto opened = std::make_unique<Level>();
    if (!opened->Select(m_table, parent))
        return false;
    *level = opened.release();
    return true;
}
