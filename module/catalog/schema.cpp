/*
 * Defines the column layouts of the groups table, the disks table and the per-catalog file tables,
 * and creates each table under a folder path by appending the table name. Each Create function
 * returns the table store's Create result. A file table whose name fails IsValidFileTableName is
 * not created and gives 0. New file table names come from a fresh UUID string.
 */
#include "module/catalog/schema.h"

#include "module/tablestore/data_table.h"
#include "platform/uuid.h"

using tablestore::kColumnAutoNumber;
using tablestore::kColumnByte;
using tablestore::kColumnIndexed;
using tablestore::kColumnInteger;
using tablestore::kColumnMarked;
using tablestore::kColumnRequired;
using tablestore::kColumnText;
using tablestore::kColumnTime;
using tablestore::TABLECOLUMN;

namespace {

// Every table's id column is indexed, marked, auto-numbered and required.
constexpr uint32_t kIdFlags = kColumnIndexed | kColumnMarked | kColumnAutoNumber | kColumnRequired;

// N is taken from the array, so the column count passed to Create always matches it.
template <size_t N>
int CreateTable(const std::u16string& prefix, const TABLECOLUMN (&columns)[N]) {
    tablestore::CDataTable table;
    return table.Create(prefix.c_str(), columns, uint32_t(N));
}

}  // namespace

const TABLECOLUMN kGroupColumns[2] = {
    {u"id", kColumnInteger, kIdFlags},
    {u"name", kColumnText, kColumnIndexed | kColumnMarked | kColumnRequired},
};

const TABLECOLUMN kDiskColumns[7] = {
    {u"id", kColumnInteger, kIdFlags},
    {u"type", kColumnInteger, kColumnRequired},
    {u"date", kColumnTime, kColumnRequired},
    {u"name", kColumnText, kColumnIndexed | kColumnMarked | kColumnRequired},
    {u"group", kColumnInteger, kColumnIndexed},
    {u"desc", kColumnText, 0},
    {u"dfile", kColumnText, kColumnMarked | kColumnRequired},
};

const TABLECOLUMN kFileColumns[10] = {
    {u"id", kColumnInteger, kIdFlags},
    {u"folder", kColumnByte, 0},
    {u"type", kColumnByte, kColumnRequired},
    {u"sizel", kColumnInteger, 0},
    {u"sizeh", kColumnInteger, 0},
    {u"name", kColumnText, kColumnIndexed | kColumnRequired},
    {u"desc", kColumnText, 0},
    {u"icon", kColumnText, 0},
    {u"date", kColumnTime, kColumnRequired},
    {u"p_id", kColumnInteger, kColumnIndexed},
};

int CreateGroupsTable(const std::u16string& folder) {
    // folder is joined to the name with no separator added, so it needs its own trailing one.
    return CreateTable(folder + kGroupsTable, kGroupColumns);
}

int CreateDisksTable(const std::u16string& folder) {
    return CreateTable(folder + kDisksTable, kDiskColumns);
}

int CreateFileTable(const std::u16string& folder, const std::u16string& name) {
    // The name is checked here because it is appended to a path; the fixed table names are not
    // checked.
    if (!IsValidFileTableName(name)) return 0;
    return CreateTable(folder + name, kFileColumns);
}

bool IsValidFileTableName(const std::u16string& name) {
    // Empty names, names over 255 units and the names . and .. are refused outright.
    if (name.empty() || name.size() > 255 || name == u"." || name == u"..") return false;
    for (char16_t c : name) {
        // Control characters, backslash, slash and colon are refused, so the appended name stays
        // one component inside the folder.
        if (c < 0x20 || c == u'\\' || c == u'/' || c == u':') return false;
    }
    return true;
}

// A fresh UUID string per catalog, so new file tables do not clash by name.
std::u16string NewFileTableName() { return platform::NewUuidString(); }
