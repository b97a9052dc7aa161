// groups, disks: listings of the fixed tables, ordered by id.
#include <algorithm>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/errors.h"
#include "module/catalog/catalog_database.h"
#include "module/catalog/catalog_rows.h"
#include "module/catalog/schema.h"
#include "platform/text.h"
#include "platform/types.h"

using tablestore::CDataTablePtr;
using tablestore::CSelectResult;
using tablestore::CSelectResultPtr;

namespace {

// The error of the call that just failed; a read that failed without one met a damaged row.
uint32_t FailureError() {
    const uint32_t error = platform::GetLastError();
    return error != 0 ? error : platform::kErrorFileCorrupt;
}

// Every row of a fixed table, read with read and sorted by id; false (after the message) when
// the table cannot be read.
template <typename Row>
bool ReadAll(const CliContext& context, const char16_t* table, const char16_t* what,
             std::vector<Row>* rows, bool (*read)(CSelectResult&, Row*)) {
    CCatalogDatabase& database = TheCatalogDatabase();
    database.SetDatabaseFolder(CorePath(context.databasePath));
    CSelectResultPtr result;
    {
        CDataTablePtr holder;
        platform::SetLastError(0);
        if (!database.GetTable(table, holder) || !holder->SelectAll(result)) {
            ReportDatabaseFailure(context, what, FailureError());
            return false;
        }
    }
    while (result->MoveNext()) {
        Row row;
        platform::SetLastError(0);
        if (!read(*result.Get(), &row)) {
            ReportDatabaseFailure(context, what, FailureError());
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
    if (!ReadAll<GROUPROW>(context, kGroupsTable, u"cannot read the groups", &groups,
                           ReadGroupRow))
        return kExitFailed;
    for (const GROUPROW& group : groups)
        CRecord().Number("id", group.id).Text("name", group.name).Write();
    return kExitOk;
}

int RunDisks(CliContext& context) {
    if (!ExpectNoArguments(context, "disks")) return kExitUsage;
    std::vector<DISKROW> disks;
    if (!ReadAll<DISKROW>(context, kDisksTable, u"cannot read the catalogs", &disks, ReadDiskRow))
        return kExitFailed;
    for (const DISKROW& disk : disks) {
        CRecord()
            .Number("id", disk.id)
            .Number("group", disk.group)
            .Number("type", disk.type)
            .Time("date", disk.date.Value())
            .Text("name", disk.name)
            .Text("table", disk.fileTable)
            .Write();
    }
    return kExitOk;
}
