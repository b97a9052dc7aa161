// Reading groups, catalogs and items, and naming them with item identifier lists.
//
// Item payloads (after the 2-byte cb of each item; ids are u32, little-endian, unaligned):
//
//   KIND  CB   PAYLOAD AFTER THE KIND BYTE                     OBJECT
//   3     24   "Vezu Darus" in UTF-16LE, then one zero byte    module root
//   0     7    group id                                        group
//   1     7    disk id                                         catalog (disk)
//   2     11   item id, then disk id                           folder inside a catalog
#pragma once

#include <cstdint>
#include <string>

#include "contract/item_id.h"
#include "module/tablestore/data_table.h"

// Kinds of object that GetObjectName and BuildItemId name.
enum : uint32_t {
    kObjectGroup = 0,
    kObjectCatalog = 1,
    kObjectItem = 2,
    kObjectRoot = 3,
};

// The item kinds of the identifier lists (the byte at offset 2 of an item).
enum : uint8_t {
    kItemKindGroup = 0,
    kItemKindCatalog = 1,
    kItemKindFolder = 2,
    kItemKindRoot = 3,
};

// The module's name as its root item carries it.
inline constexpr const char16_t* kModuleItemName = u"Vezu Darus";

// The "p_id" of an item of a file table; 0 when the item is not there.
int GetParentId(tablestore::CDataTable& table, uint32_t itemId, uint32_t* parentId);

// Nonzero when the item exists and its "folder" byte is 0.
int IsFileItem(tablestore::CDataTable& table, uint32_t itemId);

// The "name" of a group (kind 0), catalog (1) or item (2). For kind 2, name holds the name of
// the item's file table on entry. On failure name is left as it was.
int GetObjectName(uint32_t id, uint32_t kind, std::u16string* name);

// A new absolute identifier list of an object of the module-wide database, allocated with the
// task allocator and freed by the caller; null on failure. Kind 3: the root alone; kind 0: the
// root, then the group (id 0: the root alone); kind 1: root, the disk's group when it has one,
// the disk; kind 2: the disk's list followed by every folder from the top down to the item.
// With startAtParent a file item stops at its folder.
DCITEMID* BuildItemId(uint32_t kind, uint32_t id, uint32_t diskId, bool startAtParent);

// "group/catalog/folder/.../item" (the group part only when the catalog has one; the item part
// only for itemId != 0). On failure path holds what was found so far.
int GetItemPath(uint32_t itemId, uint32_t diskId, std::u16string* path);

// Appends one item of each kind to a list; false when the memory cannot be had.
bool AppendRootItem(CItemId& list);
bool AppendGroupItem(CItemId& list, uint32_t groupId);
bool AppendCatalogItem(CItemId& list, uint32_t diskId);
bool PrependFolderItem(CItemId& list, uint32_t itemId, uint32_t diskId);
