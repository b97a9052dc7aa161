// Changes a user makes to the catalog database besides scanning and importing: new groups,
// renames, deletions and the decisions around them. Everything here runs on the calling
// thread and returns nonzero for success, 0 for failure; the long deletions and the moves run
// as workers (catalog_workers.h) under the status dialog or the command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contract/item_id.h"

namespace tablestore {
class CDataTable;
}

// One object of the lists the delete workers walk: a group or a catalog.
struct CATALOGENTRY {
    uint32_t kind = 0;  // kObjectGroup or kObjectCatalog (catalog_items.h)
    uint32_t id = 0;
    std::u16string name;
    std::u16string fileTable;  // "dfile", catalogs only
};

// What the last element of an absolute identifier list names.
struct OBJECTREF {
    uint32_t kind = 0;    // kObjectGroup, kObjectCatalog or kObjectItem
    uint32_t id = 0;      // group, disk or item id
    uint32_t diskId = 0;  // kObjectItem: the disk that holds the item
};

// Reads the last element of a list. Fails for a null or malformed list, a root element, an
// element of another kind or one too short for its ids.
int GetLastObject(const DCITEMID* list, OBJECTREF* object);

// Confirmation texts of the deletions, shared by the dialogs and the command line.
struct DELETECONFIRMATION {
    const char16_t* question;
    const char16_t* title;
};
// The question and title for a kind of object; null texts for any other kind.
DELETECONFIRMATION GetDeleteConfirmation(uint32_t kind);

// Titles and label format of the status dialog for each long operation.
inline constexpr const char16_t* kDeletingGroupTitle = u"Deleting group...";
inline constexpr const char16_t* kDeletingItemsTitle = u"Deleting catalog items...";
inline constexpr const char16_t* kMovingCatalogsTitle = u"Moving catalogs...";
inline constexpr const char16_t* kDeletingLabelFormat = u"Deleting %s...";
inline constexpr const char16_t* kMovingLabelFormat = u"Moving \"%s\" ...";

// The candidate names of new groups: "New Group", then "New Group (1)" up to "(999)".
inline constexpr uint32_t kLastNewGroupNumber = 999;
std::u16string NewGroupCandidate(uint32_t n);

// Adds a group to "data_groups". With an empty name it takes the first candidate that no
// group carries yet (names compare without regard to case); fails when all 1000 are taken.
// On success *id and *name (either may be null) hold what was inserted.
int CreateGroup(const std::u16string& requestedName, uint32_t* id, std::u16string* name);

// Renames a group, a catalog or an item of a catalog. An empty name fails, since every
// "name" column is required; names need not be unique.
int RenameObject(const OBJECTREF& object, const std::u16string& name);

// Removes one catalog: its "data_disks" row, then the two files of its file table (a crash in
// between leaves a table without a row, which the check reports, never a row without its
// table). A row whose table files are missing is removed all the same. Holders of the file
// table must have released it first.
int DeleteCatalog(uint32_t diskId);
// The same for a row already read: disks is the open "data_disks".
int DeleteCatalogRow(tablestore::CDataTable& disks, uint32_t diskId, const std::u16string& fileTable);

// The catalogs of a group ("group" equal to its id) as entries for the delete-group worker.
int ListGroupCatalogs(uint32_t groupId, std::vector<CATALOGENTRY>* catalogs);

// Deletes a group row; for a group without catalogs, which needs no worker.
int DeleteGroupRow(uint32_t groupId);

// The "dfile" of a catalog, checked to name a table inside the database folder.
int GetCatalogFileTable(uint32_t diskId, std::u16string* fileTable);

// True when the item exists in the catalog's file table.
int ItemExists(uint32_t diskId, uint32_t itemId);

// True for 0 (no group) and for the id of an existing group: the groups catalogs can move to.
int IsMoveTarget(uint32_t groupId);
