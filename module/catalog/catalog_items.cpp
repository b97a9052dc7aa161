/*
 * Builds identifier lists that name the module root, groups, catalogs and folders, and reads the
 * names and paths of those objects from the module-wide database. Every item is a 2-byte
 * little-endian cb that counts itself, then a kind byte and its payload. AddItem gives a payload
 * this framing and adds it to a CItemId. BuildItemId and GetItemPath first read the disk row for
 * its group and file table, then follow "p_id" links upward to 0, stopping with failure after more
 * steps than the table has records. Lists under construction live in CListBuilder, whose
 * destructor frees what it still holds.
 */
#include "module/catalog/catalog_items.h"

#include <cstring>
#include <vector>

#include "module/catalog/catalog_database.h"
#include "module/catalog/catalog_rows.h"
#include "module/catalog/schema.h"

using tablestore::CDataTable;
using tablestore::CDataTablePtr;

namespace {

// cb counts its own two bytes and is stored low byte first. For example, a 5-byte group payload
// gives cb 7, stored as 07 00.
bool AddItem(CItemId& list, const std::vector<uint8_t>& payload, bool atFront) {
    std::vector<uint8_t> item(2 + payload.size());
    const uint16_t cb = uint16_t(item.size());
    item[0] = uint8_t(cb);
    item[1] = uint8_t(cb >> 8);
    std::memcpy(item.data() + 2, payload.data(), payload.size());
    const DCITEMID* id = reinterpret_cast<const DCITEMID*>(item.data());
    return atFront ? list.Prepend(id) : list.Append(id);
}

void PutU32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
}

// The kind byte comes first, then the id, lowest byte first. For example, kind 1 with id 258 gives
// 01 02 01 00 00.
std::vector<uint8_t> IdPayload(uint8_t kind, uint32_t id) {
    std::vector<uint8_t> payload{kind};
    PutU32(payload, id);
    return payload;
}

// Owns a list under construction; frees it unless it is handed out.
class CListBuilder : public CItemId {
public:
    ~CListBuilder() override { Free(); }
};

// Builds the list of a catalog: root, its group when it has one, the catalog itself.
bool AppendCatalogList(CItemId& list, uint32_t diskId, std::u16string* fileTable) {
    DISKROW disk;
    if (!ReadDiskRow(TheCatalogDatabase(), diskId, &disk)) return false;
    // The file table is handed out before any item is appended, so a caller has it even when a
    // later append fails.
    if (fileTable) *fileTable = disk.fileTable;
    if (!AppendRootItem(list)) return false;
    // Group 0 means the catalog belongs to no group, so no group item is added.
    if (disk.group != 0 && !AppendGroupItem(list, disk.group)) return false;
    return AppendCatalogItem(list, diskId);
}

}  // namespace

bool AppendRootItem(CItemId& list) {
    std::vector<uint8_t> payload{kItemKindRoot};
    // Each UTF-16 unit is written low byte first, and one zero byte ends the name: 1 + 20 + 1 = 22
    // payload bytes, giving cb 24.
    for (const char16_t* c = kModuleItemName; *c; ++c) {
        payload.push_back(uint8_t(*c));
        payload.push_back(uint8_t(*c >> 8));
    }
    payload.push_back(0);
    return AddItem(list, payload, false);
}

bool AppendGroupItem(CItemId& list, uint32_t groupId) {
    return AddItem(list, IdPayload(kItemKindGroup, groupId), false);
}

bool AppendCatalogItem(CItemId& list, uint32_t diskId) {
    return AddItem(list, IdPayload(kItemKindCatalog, diskId), false);
}

// Folders are prepended because BuildItemId walks from the item upward; prepending keeps the list
// in top-down order. The 9-byte payload gives cb 11.
bool PrependFolderItem(CItemId& list, uint32_t itemId, uint32_t diskId) {
    std::vector<uint8_t> payload = IdPayload(kItemKindFolder, itemId);
    PutU32(payload, diskId);
    return AddItem(list, payload, true);
}

int GetParentId(CDataTable& table, uint32_t itemId, uint32_t* parentId) {
    ITEMROW item;
    if (!ReadItemRow(table, itemId, &item)) return 0;
    *parentId = item.parentId;
    return 1;
}

int IsFileItem(CDataTable& table, uint32_t itemId) {
    ITEMROW item;
    return ReadItemRow(table, itemId, &item) && item.folder == 0;
}

int GetObjectName(uint32_t id, uint32_t kind, std::u16string* name) {
    CCatalogDatabase& database = TheCatalogDatabase();
    switch (kind) {
        case kObjectGroup: {
            GROUPROW group;
            if (!ReadGroupRow(database, id, &group)) return 0;
            *name = group.name;
            return 1;
        }
        case kObjectCatalog: {
            DISKROW disk;
            if (!ReadDiskRow(database, id, &disk)) return 0;
            *name = disk.name;
            return 1;
        }
        case kObjectItem: {
            // For kind 2, name holds the file table's name on entry; it is replaced with the
            // item's name only on success.
            if (!IsValidFileTableName(*name)) return 0;
            CDataTablePtr table;
            if (!database.GetTable(*name, table)) return 0;
            ITEMROW item;
            if (!ReadItemRow(*table.Get(), id, &item)) return 0;
            *name = item.name;
            return 1;
        }
        default:
            return 0;
    }
}

DCITEMID* BuildItemId(uint32_t kind, uint32_t id, uint32_t diskId, bool startAtParent) {
    CListBuilder list;
    // Only kObjectItem falls through to the walk below; every other kind returns here.
    switch (kind) {
        case kObjectRoot:
            if (!AppendRootItem(list)) return nullptr;
            return list.Detach();
        case kObjectGroup:
            if (!AppendRootItem(list)) return nullptr;
            if (id != 0 && !AppendGroupItem(list, id)) return nullptr;
            return list.Detach();
        case kObjectCatalog:
            if (!AppendCatalogList(list, id, nullptr)) return nullptr;
            return list.Detach();
        case kObjectItem:
            break;
        default:
            return nullptr;
    }

    std::u16string fileTable;
    if (!AppendCatalogList(list, diskId, &fileTable)) return nullptr;
    CDataTablePtr table;
    if (!IsValidFileTableName(fileTable) || !TheCatalogDatabase().GetTable(fileTable, table)) {
        return nullptr;
    }
    // Folders gather in their own list, which is appended after the catalog's list once the walk
    // ends.
    CListBuilder folders;
    // A chain longer than the table has rows can only be a loop of "p_id" values in a damaged
    // table; it ends the build instead of running forever.
    uint64_t stepsLeft = uint64_t(table->GetRecordCount()) + 1;
    uint32_t item = id;
    bool first = true;
    for (;;) {
        if (stepsLeft-- == 0) return nullptr;
        // Only the first step can skip the item. For example, file 9 in top folder 4 with
        // startAtParent puts only folder 4 in the list.
        if (!(first && startAtParent && IsFileItem(*table.Get(), item))) {
            if (!PrependFolderItem(folders, item, diskId)) return nullptr;
        }
        first = false;
        uint32_t parent = 0;
        if (!GetParentId(*table.Get(), item, &parent)) return nullptr;
        // The top folder is added before its parent 0 ends the walk.
        if (parent == 0) break;
        item = parent;
    }
    // An empty folder list (a top-level file with startAtParent) adds nothing.
    if (folders.Get() != nullptr && !list.AppendList(folders.Get())) return nullptr;
    return list.Detach();
}

int GetItemPath(uint32_t itemId, uint32_t diskId, std::u16string* path) {
    CCatalogDatabase& database = TheCatalogDatabase();
    DISKROW disk;
    if (!ReadDiskRow(database, diskId, &disk)) return 0;
    // The text is appended to what *path already holds; it is never cleared.
    if (disk.group != 0) {
        GROUPROW group;
        if (!ReadGroupRow(database, disk.group, &group)) return 0;
        *path += group.name + u"/";
    }
    *path += disk.name;
    if (itemId == 0) return 1;

    CDataTablePtr table;
    if (!IsValidFileTableName(disk.fileTable) || !database.GetTable(disk.fileTable, table)) {
        return 0;
    }
    std::u16string items;
    uint64_t stepsLeft = uint64_t(table->GetRecordCount()) + 1;  // see BuildItemId
    for (uint32_t item = itemId; item != 0;) {
        ITEMROW row;
        if (stepsLeft-- == 0 || !ReadItemRow(*table.Get(), item, &row)) return 0;
        // Each name goes in front of the ones already read: "a.txt", then "docs/a.txt".
        items = items.empty() ? row.name : row.name + u"/" + items;
        item = row.parentId;
    }
    *path += u"/" + items;
    return 1;
}
