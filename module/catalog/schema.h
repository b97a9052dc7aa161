// The catalog's tables: two fixed tables and one file table per catalogued disk.
//
// "data_groups"  one row per group
//     id      integer  indexed, marked, auto-number, required   group id, 1 or more
//     name    text     indexed, marked, required                group name, not empty
//
// "data_disks"   one row per catalog (disk)
//     id      integer  indexed, marked, auto-number, required   disk id, 1 or more
//     type    integer  required                                 disk type code, 1..12
//     date    time     required                                 creation time, UTC
//     name    text     indexed, marked, required                catalog name
//     group   integer  indexed                                  group id; 0 = directly under root
//     desc    text     -                                        free description
//     dfile   text     marked, required                         table name of the file table
//
// file table     named by "dfile" (a 36-character UUID); one row per item of the disk
//     id      integer  indexed, marked, auto-number, required   item id, unique within the disk
//     folder  byte     -                                        1 for item types 1, 3 and 5
//     type    byte     required                                 item type, 1..5
//     sizel   integer  -                                        size in bytes, low 32 bits
//     sizeh   integer  -                                        size in bytes, high 32 bits
//     name    text     indexed, required                        name without path
//     desc    text     -                                        carried by export and import
//     icon    text     -                                        carried by export and import
//     date    time     required                                 time stamp from the source
//     p_id    integer  indexed                                  containing item; 0 at the top
//
// Items form a forest by "p_id"; a group owns the disks whose "group" is its "id".
#pragma once

#include <cstdint>
#include <string>

#include "module/catalog/catalog_types.h"
#include "module/tablestore/table_column.h"

inline constexpr const char16_t* kGroupsTable = u"data_groups";
inline constexpr const char16_t* kDisksTable = u"data_disks";

// Column names shared by the three kinds of table.
inline constexpr const char16_t* kColId = u"id";
inline constexpr const char16_t* kColName = u"name";
inline constexpr const char16_t* kColType = u"type";
inline constexpr const char16_t* kColDate = u"date";
inline constexpr const char16_t* kColDesc = u"desc";
// "data_disks" only.
inline constexpr const char16_t* kColGroup = u"group";
inline constexpr const char16_t* kColDiskFile = u"dfile";
// File tables only.
inline constexpr const char16_t* kColFolder = u"folder";
inline constexpr const char16_t* kColSizeLow = u"sizel";
inline constexpr const char16_t* kColSizeHigh = u"sizeh";
inline constexpr const char16_t* kColIcon = u"icon";
inline constexpr const char16_t* kColParentId = u"p_id";

// Column descriptors of the three tables, in file order.
extern const tablestore::TABLECOLUMN kGroupColumns[2];
extern const tablestore::TABLECOLUMN kDiskColumns[7];
extern const tablestore::TABLECOLUMN kFileColumns[10];

// Creates the two empty files of a table with the given descriptors (folder ends in a
// backslash); nonzero on success.
int CreateGroupsTable(const std::u16string& folder);
int CreateDisksTable(const std::u16string& folder);
int CreateFileTable(const std::u16string& folder, const std::u16string& name);

// True for a name that can only name a table inside the database folder: not empty, at most
// 255 characters, no path separator, drive colon or control character, and not "." or "..".
// "dfile" values come from files and must pass this before they become a path.
bool IsValidFileTableName(const std::u16string& name);

// A name for a new file table: a fresh UUID in its 36-character lower-case form; empty when
// none could be made.
std::u16string NewFileTableName();
