// Typed rows of the three catalog tables, read from selections.
#pragma once

#include <cstdint>
#include <string>

#include "module/tablestore/data_table.h"
#include "module/tablestore/select_result.h"
#include "platform/types.h"

class CCatalogDatabase;

struct GROUPROW {
    uint32_t id = 0;
    std::u16string name;
};

struct DISKROW {
    uint32_t id = 0;
    uint32_t type = 0;
    platform::FileTime date;
    std::u16string name;
    uint32_t group = 0;
    std::u16string desc;
    std::u16string fileTable;  // "dfile"
};

struct ITEMROW {
    uint32_t id = 0;
    uint8_t folder = 0;
    uint8_t type = 0;
    uint64_t size = 0;  // "sizeh" and "sizel" together
    std::u16string name;
    std::u16string desc;
    std::u16string icon;
    platform::FileTime date;
    uint32_t parentId = 0;
};

// One column of the current row of a selection; false when the row has no value there. Values
// inside a row may be unaligned, so they are copied out; a text is read up to its terminator,
// which the table store has checked lies inside the row.
bool GetRowU32(const tablestore::CSelectResult& rows, const char16_t* column, uint32_t* value);
bool GetRowByte(const tablestore::CSelectResult& rows, const char16_t* column, uint8_t* value);
bool GetRowTime(const tablestore::CSelectResult& rows, const char16_t* column,
                platform::FileTime* value);
bool GetRowText(const tablestore::CSelectResult& rows, const char16_t* column,
                std::u16string* value);

// The current row of a selection of the matching table; false when a column is missing or
// its value cannot be read.
bool ReadGroupRow(tablestore::CSelectResult& rows, GROUPROW* row);
bool ReadDiskRow(tablestore::CSelectResult& rows, DISKROW* row);
bool ReadItemRow(tablestore::CSelectResult& rows, ITEMROW* row);

// The row with that "id"; false when there is none or the table cannot be read.
bool ReadGroupRow(CCatalogDatabase& database, uint32_t id, GROUPROW* row);
bool ReadDiskRow(CCatalogDatabase& database, uint32_t id, DISKROW* row);
bool ReadItemRow(tablestore::CDataTable& table, uint32_t id, ITEMROW* row);
