// Verifying the whole database without changing it, and the problems that the verification
// and the repair report.
//
// The check walks every record of every table once (each record read to the end of the file,
// every field inside its record, every index entry a live record, counts and stamps), so its
// cost grows with the database; opening tables for normal use stays cheap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module/catalog/progress_observer.h"
#include "module/tablestore/table_column.h"

class CCatalogDatabase;
struct DISKROW;
namespace tablestore {
class CDataTable;
}

// One problem found in one table, or between "data_disks" and the table files.
struct TABLEPROBLEM {
    std::u16string table;    // table name ("data_disks", "data_groups" or a catalog's "dfile")
    uint32_t diskId = 0;     // the catalog whose file table it is; 0 for the fixed tables
    std::u16string catalog;  // that catalog's name, when known
    std::u16string text;     // what is wrong, one line, e.g. "index of column "p_id" is stale"
};

// Verifies every table of the database read-only and appends every problem found. Progress
// and status texts go to observer (may be null). Nonzero when the check could run to the end
// (problems or not); 0 when the database folder or "data_disks" could not be read at all,
// with a problem saying why.
int CheckDatabase(CCatalogDatabase& database, std::vector<TABLEPROBLEM>* problems,
                  IProgressObserver* observer);

// What a table failed with, in words for a problem line: "its files are missing", "it is in
// use by another program", "it needs a repair", ...
std::u16string DescribeTableError(uint32_t win32Error);

// The columns every table of the database has by its name: the two fixed tables, and the
// layout of a catalog's file table for any other name.
void KnownColumns(const std::u16string& name, const tablestore::TABLECOLUMN** columns,
                  uint32_t* count);
// Whether an open table has those columns.
bool HasKnownColumns(tablestore::CDataTable& table, const std::u16string& name);
// Rows of "data_disks" whose table files are missing or whose "dfile" is no plain name, and
// .tbl files of the folder (ending in a backslash) that no row names; each with what the user
// can do about it.
void FindStrayTables(const std::u16string& folder, const std::vector<DISKROW>& disks,
                     std::vector<TABLEPROBLEM>* problems);
