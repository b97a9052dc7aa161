// The rows of "data_groups", "data_disks" and the file tables that export and import read and
// add, over the table store.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module/catalog/catalog_database.h"
#include "module/catalog/catalog_rows.h"
#include "module/tablestore/data_table.h"
#include "platform/types.h"

// The ids of every disk (byGroup false, in the order the table returns them) or of the disks of
// one group; rows whose id cannot be read are left out. False when the table or the selection
// fails.
bool SelectDiskIds(CCatalogDatabase& database, bool byGroup, uint32_t groupId,
                   std::vector<uint32_t>* ids);

// The greatest value of an indexed integer column (0 for an empty table).
bool GetLastId(tablestore::CDataTable& table, uint32_t* id);

// Whether a row's text column equals the text (the table's case-insensitive comparison); the
// first such row's "id" when found and wanted. False when the selection fails.
bool FindByText(tablestore::CDataTable& table, const char16_t* column, const std::u16string& text,
                bool* found, uint32_t* id);

// Adds a "data_disks" row; nonzero on success.
int InsertDiskRow(tablestore::CDataTable& disks, const DISKROW& disk);
// Adds a "data_groups" row; nonzero on success.
int InsertGroupRow(tablestore::CDataTable& groups, uint32_t id, const std::u16string& name);
// Adds a file-table row with the "desc" and "icon" columns left empty; nonzero on success.
int InsertItemRow(tablestore::CDataTable& table, uint32_t id, uint8_t type, const std::u16string& name,
                  uint32_t sizeLow, uint32_t sizeHigh, const platform::FileTime& date,
                  uint32_t parentId);

// Opens a table copied from an export file privately and makes sure it can be browsed: the
// columns of a file table, a sound header and indexes that load, rebuilding them when they are
// stale. False when the table cannot be made usable.
bool CheckCopiedFileTable(const std::u16string& prefix);
