#include "module/catalog/catalog_operations.h"

#include "module/catalog/catalog_database.h"
#include "module/catalog/catalog_items.h"
#include "module/catalog/catalog_rows.h"
#include "module/catalog/schema.h"
#include "module/tablestore/data_table.h"
#include "platform/text.h"

using tablestore::CDataTable;
using tablestore::CDataTablePtr;
using tablestore::CSelectResultPtr;
using tablestore::TABLEVALUE;

namespace {

uint32_t ReadU32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

// Bytes of an element: cb, kind byte, then one or two u32 ids.
constexpr uint16_t kIdElementSize = 7;
constexpr uint16_t kFolderElementSize = 11;

// The greatest "id" of a table plus 1 (1 for an empty table); 0 when it cannot be had or the
// ids are exhausted.
uint32_t NextId(CDataTable& table) {
    const void* last = nullptr;
    if (!table.GetLastValue(kColId, &last) || last == nullptr) return 0;
    return tablestore::LoadU32(last) + 1;
}

}  // namespace

int GetLastObject(const DCITEMID* list, OBJECTREF* object) {
    if (list == nullptr || GetItemIdListSize(list) < kItemIdTerminatorSize) return 0;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(list);
    const uint8_t* last = nullptr;
    for (;;) {
        const uint16_t cb = uint16_t(bytes[0] | bytes[1] << 8);
        if (cb == 0) break;
        last = bytes;
        bytes += cb;
    }
    if (last == nullptr) return 0;
    const uint16_t cb = uint16_t(last[0] | last[1] << 8);
    if (cb < 3) return 0;
    OBJECTREF found;
    switch (last[2]) {
        case kItemKindGroup:
            if (cb < kIdElementSize) return 0;
            found.kind = kObjectGroup;
            found.id = ReadU32(last + 3);
            break;
        case kItemKindCatalog:
            if (cb < kIdElementSize) return 0;
            found.kind = kObjectCatalog;
            found.id = ReadU32(last + 3);
            break;
        case kItemKindFolder:
            if (cb < kFolderElementSize) return 0;
            found.kind = kObjectItem;
            found.id = ReadU32(last + 3);
            found.diskId = ReadU32(last + 7);
            break;
        default:
            return 0;
    }
    *object = found;
    return 1;
}

DELETECONFIRMATION GetDeleteConfirmation(uint32_t kind) {
    switch (kind) {
        case kObjectGroup:
            return {u"Are you sure you want to delete this group and all its catalogs?",
                    u"Confirm Group Delete"};
        case kObjectCatalog:
            return {u"Are you sure you want to delete this catalog?", u"Confirm Catalog Delete"};
        case kObjectItem:
            return {u"Are you sure you want to delete this catalog item?",
                    u"Confirm Catalog Item Delete"};
        default:
            return {nullptr, nullptr};
    }
}

std::u16string NewGroupCandidate(uint32_t n) {
    if (n == 0) return u"New Group";
    return u"New Group (" + platform::FromUtf8(std::to_string(n)) + u")";
}

int CreateGroup(const std::u16string& requestedName, uint32_t* id, std::u16string* name) {
    CDataTablePtr groups;
    if (!TheCatalogDatabase().GetTable(kGroupsTable, groups)) return 0;

    std::u16string chosen = requestedName;
    if (chosen.empty()) {
        for (uint32_t n = 0; n <= kLastNewGroupNumber && chosen.empty(); ++n) {
            const std::u16string candidate = NewGroupCandidate(n);
            uint32_t count = 0;
            if (!groups->Count(kColName, candidate.c_str(), &count, nullptr, nullptr, 1)) {
                return 0;
            }
            if (count == 0) chosen = candidate;
        }
        if (chosen.empty()) return 0;
    }

    const uint32_t newId = NextId(*groups.Get());
    if (newId == 0) return 0;
    const TABLEVALUE values[] = {{kColId, &newId}, {kColName, chosen.c_str()}};
    // A change whose indexes cannot be written is not reported as made.
    if (!groups->Insert(2, values) || !groups->Flush()) return 0;
    if (id) *id = newId;
    if (name) *name = chosen;
    return 1;
}

int RenameObject(const OBJECTREF& object, const std::u16string& name) {
    if (name.empty()) return 0;
    const TABLEVALUE value = {kColName, name.c_str()};
    CCatalogDatabase& database = TheCatalogDatabase();
    CDataTablePtr table;
    switch (object.kind) {
        case kObjectGroup:
            if (!database.GetTable(kGroupsTable, table)) return 0;
            break;
        case kObjectCatalog:
            if (!database.GetTable(kDisksTable, table)) return 0;
            break;
        case kObjectItem: {
            std::u16string fileTable;
            if (!GetCatalogFileTable(object.diskId, &fileTable)) return 0;
            if (!database.GetTable(fileTable, table)) return 0;
            break;
        }
        default:
            return 0;
    }
    return table->Update(kColId, &object.id, 1, &value) && table->Flush();
}

int GetCatalogFileTable(uint32_t diskId, std::u16string* fileTable) {
    DISKROW disk;
    if (!ReadDiskRow(TheCatalogDatabase(), diskId, &disk)) return 0;
    if (!IsValidFileTableName(disk.fileTable)) return 0;
    *fileTable = disk.fileTable;
    return 1;
}

int ItemExists(uint32_t diskId, uint32_t itemId) {
    std::u16string fileTable;
    CDataTablePtr table;
    ITEMROW item;
    return GetCatalogFileTable(diskId, &fileTable) &&
           TheCatalogDatabase().GetTable(fileTable, table) &&
           ReadItemRow(*table.Get(), itemId, &item);
}

int DeleteCatalogRow(CDataTable& disks, uint32_t diskId, const std::u16string& fileTable) {
    CCatalogDatabase& database = TheCatalogDatabase();
    // A "dfile" that could name something outside the database folder is never deleted; the
    // row still goes, so a damaged row does not stay in the tree for ever. So does a row whose
    // table files are already gone.
    const bool ours = IsValidFileTableName(fileTable);
    // Files held open cannot be removed on Windows; refusing keeps row and files together.
    if (ours && database.Tables().GetRefCount(fileTable) > 0) return 0;
    // The row's deleted mark is in the file before the table's files go (every write reaches
    // the file at once): a crash in between leaves a table without a row, never a row
    // without its table.
    if (!disks.Delete(kColId, &diskId)) return 0;
    if (ours) database.Tables().DeleteTable(database.GetFolder(), fileTable);
    return disks.Flush();
}

int DeleteCatalog(uint32_t diskId) {
    CDataTablePtr disks;
    if (!TheCatalogDatabase().GetTable(kDisksTable, disks)) return 0;
    CSelectResultPtr rows;
    if (!disks->Select(kColId, &diskId, rows) || !rows->MoveNext()) return 0;
    DISKROW disk;
    if (!ReadDiskRow(*rows.Get(), &disk)) return 0;
    return DeleteCatalogRow(*disks.Get(), disk.id, disk.fileTable);
}

int ListGroupCatalogs(uint32_t groupId, std::vector<CATALOGENTRY>* catalogs) {
    CDataTablePtr disks;
    if (!TheCatalogDatabase().GetTable(kDisksTable, disks)) return 0;
    CSelectResultPtr rows;
    if (!disks->Select(kColGroup, &groupId, rows)) return 0;
    catalogs->clear();
    while (rows->MoveNext()) {
        DISKROW disk;
        if (!ReadDiskRow(*rows.Get(), &disk)) return 0;
        catalogs->push_back({kObjectCatalog, disk.id, disk.name, disk.fileTable});
    }
    return 1;
}

int DeleteGroupRow(uint32_t groupId) {
    CDataTablePtr groups;
    return TheCatalogDatabase().GetTable(kGroupsTable, groups) &&
           groups->Delete(kColId, &groupId) && groups->Flush();
}

int IsMoveTarget(uint32_t groupId) {
    if (groupId == 0) return 1;
    GROUPROW group;
    return ReadGroupRow(TheCatalogDatabase(), groupId, &group);
}
