/*
 * Reads catalog rows through table-store selections. ReadSearchDisks and ReadGroupName fill plain
 * values, while CTableSource::Open selects the children of one parent into a heap-allocated
 * CTableLevel whose Next yields them one WALKITEM at a time.
 */
#include "module/search/table_walk.h"

#include "module/catalog/catalog_rows.h"
#include "module/catalog/schema.h"

using tablestore::CDataTable;
using tablestore::CSelectResult;
using tablestore::CSelectResultPtr;

bool ReadSearchDisks(CDataTable& disks, std::vector<SEARCHDISK>* rows) {
    rows->clear();
    CSelectResultPtr all;
    // An empty table still returns true with rows left empty.
    if (!disks.SelectAll(all))
        return false;
    while (all->MoveNext()) {
        SEARCHDISK row;
        // A row that lacks any of the four fields is skipped silently rather than failing the
        // read.
        if (GetRowText(*all.Get(), kColDiskFile, &row.dfile) &&
            GetRowText(*all.Get(), kColName, &row.name) && GetRowU32(*all.Get(), kColId, &row.id) &&
            GetRowU32(*all.Get(), kColGroup, &row.group)) {
            rows->push_back(std::move(row));
        }
    }
    return true;
}

bool ReadGroupName(CDataTable& groups, uint32_t id, std::u16string* name) {
    CSelectResultPtr rows;
    // Only the first matching row is used; no match gives false.
    return groups.Select(kColId, &id, rows) && rows->MoveNext() &&
           GetRowText(*rows.Get(), kColName, name);
}

bool CTableLevel::Select(CDataTable& table, uint32_t parent) {
    return table.Select(kColParentId, &parent, m_rows) != 0;
}

bool CTableLevel::Next(WALKITEM* item) {
    if (!m_rows->MoveNext())
        return false;
    CSelectResult& rows = *m_rows.Get();
    // A row with missing fields is still returned, with complete false, so the walk goes on past
    // it.
    item->complete =
        GetRowTime(rows, kColDate, &item->date) && GetRowU32(rows, kColSizeLow, &item->sizeLow) &&
        GetRowU32(rows, kColSizeHigh, &item->sizeHigh) &&
        GetRowByte(rows, kColFolder, &item->folder) && GetRowByte(rows, kColType, &item->type) &&
        GetRowText(rows, kColName, &m_name) && GetRowU32(rows, kColId, &item->id);
    // name views m_name, so the next call overwrites it.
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
