// Reading the catalog tables for a search through the table store itself: the disk rows, a
// group's name, and the children of one folder by a "p_id" selection. The engine uses the
// selection walk when a file table cannot be read as a snapshot (table_snapshot.h); both give
// the same items in the same order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "module/tablestore/data_table.h"
#include "module/tablestore/select_result.h"
#include "platform/types.h"

// One item as the walk reads it. name stays valid until the next item is read from any level
// of its source.
struct WALKITEM {
    bool complete = false;  // every field the search reads was there
    int8_t matched = -1;    // 0 or 1 when already tested against the criteria, else -1
    uint32_t id = 0;
    uint8_t type = 0;
    uint8_t folder = 0;
    uint32_t sizeLow = 0;
    uint32_t sizeHigh = 0;
    platform::FileTime date;
    std::u16string_view name;
};

// What the search reads of a "data_disks" row.
struct SEARCHDISK {
    uint32_t id = 0;
    uint32_t group = 0;
    std::u16string name;
    std::u16string dfile;
};

// Every row of "data_disks" in file order that has "dfile", "name", "id" and "group"; false
// when the table cannot be read.
bool ReadSearchDisks(tablestore::CDataTable& disks, std::vector<SEARCHDISK>* rows);

// The "name" of group id; false when it cannot be read.
bool ReadGroupName(tablestore::CDataTable& groups, uint32_t id, std::u16string* name);

// The children of one folder, in the order of the "p_id" selection.
class CTableLevel {
public:
    bool Select(tablestore::CDataTable& table, uint32_t parent);
    bool Next(WALKITEM* item);

private:
    tablestore::CSelectResultPtr m_rows;
    std::u16string m_name;
};

class CTableSource {
public:
    using Level = CTableLevel;
    explicit CTableSource(tablestore::CDataTable& table) : m_table(table) {}
    // A failed selection ends that level: no level is opened.
    bool Open(uint32_t parent, Level** level);

private:
    tablestore::CDataTable& m_table;
};
