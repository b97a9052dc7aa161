// groups, disks: listings of the fixed tables, ordered by id.
#include <algorithm>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "module/catalog/catalog_database.h"
#include "module/catalog/catalog_rows.h"
#include "module/catalog/schema.h"
#include "platform/text.h"

using tablestore::CDataTablePtr;
using tablestore::CSelectResult;
using tablestore::CSelectResultPtr;

namespace {

inline constexpr const char16_t* kTableError =
    u"Error acessing Vezu Daru table. Please check and repair database if needed.";

std::u16string Number(uint64_t value) { return platform::FromUtf8(std::to_string(value)); }

// Every row of a fixed table, read with read and sorted by id; false (after the message) when
// the table cannot be read.
template <typename Row>
bool ReadAll(const CliContext& context, const char16_t* table, std::vector<Row>* rows,
             bool (*read)(CSelectResult&, Row*)) {
    CCatalogDatabase& database = TheCatalogDatabase();
    database.SetDatabaseFolder(context.databasePath);
    CSelectResultPtr result;
    {
        CDataTablePtr holder;
        if (!database.GetTable(table, holder) || !holder->SelectAll(result)) {
            WriteError(kTableError);
            return false;
        }
    }
    while (result->MoveNext()) {
        Row row;
        if (!read(*result.Get(), &row)) {
            WriteError(kTableError);
            return false;
        }
        rows->push_back(row);
    }
    std::stable_sort(rows->begin(), rows->end(),
                     [](const Row& a, const Row& b) { return a.id < b.id; });
    return true;
}

}  // namespace

int RunGroups(CliContext& context) {
    if (!ExpectNoArguments(context, "groups")) return kExitUsage;
    std::vector<GROUPROW> groups;
    if (!ReadAll<GROUPROW>(context, kGroupsTable, &groups, ReadGroupRow)) return kExitFailed;
    for (const GROUPROW& group : groups) WriteRecord({Number(group.id), group.name});
    return kExitOk;
}

int RunDisks(CliContext& context) {
    if (!ExpectNoArguments(context, "disks")) return kExitUsage;
    std::vector<DISKROW> disks;
    if (!ReadAll<DISKROW>(context, kDisksTable, &disks, ReadDiskRow)) return kExitFailed;
    for (const DISKROW& disk : disks) {
        WriteRecord({Number(disk.id), Number(disk.group), Number(disk.type),
                     FormatUtcTime(disk.date.Value()), disk.name, disk.fileTable});
    }
    return kExitOk;
}
