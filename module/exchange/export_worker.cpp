/*
 * Writes a version 3.0 export file holding one disk, the disks of one group, or all disks, in the
 * layout of export_file.h. RunExport creates the file and writes the magic, then ExportRows or
 * ExportDisk append one record per disk. Each record is its header fields and three string fields,
 * then the disk's table and index files as blocks, with the table flushed first when the database
 * holds it open. Any failure or cancel deletes the partly written file, and an error text is shown
 * only when the run was not cancelled.
 */
#include "module/catalog/schema.h"
#include "module/exchange/exchange.h"
#include "module/exchange/table_rows.h"
#include "module/tablestore/data_table.h"
#include "module/tablestore/select_result.h"
#include "platform/file.h"
#include "platform/time.h"

using tablestore::CDataTable;
using tablestore::CDataTablePtr;

namespace {

inline constexpr const char16_t* kCannotCreate = u"Cannot create export file. Please check file name.";
inline constexpr const char16_t* kWriteError = u"Export file write error.";
inline constexpr const char16_t* kFailedAll =
    u"Failed to export data disk catalogs. Please check or repair Vezu Daru Database.";
inline constexpr const char16_t* kFailedGroup =
    u"Failed to export catalog group. Please check or repair Vezu Daru Database.";
inline constexpr const char16_t* kFailedDisk =
    u"Failed to export data disk. Please check or repair Vezu Daru Database.";

// The same little-endian order the reader's LoadU32 expects, so type and date come back unchanged.
void StoreU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Writes the index arrays of a table that the module holds open, so that the copy carries
// indexes matching its records. A table the manager cannot open is copied as it is.
bool FlushHeldTable(CCatalogDatabase& database, const std::u16string& name) {
    CDataTablePtr table;
    if (!database.GetTable(name, table)) return true;
    return table->Flush() != 0;
}

bool ExportDisk(CCatalogDatabase& database, platform::FileHandle out, uint32_t diskId,
                CExportRequest& request, IProgressObserver& observer) {
    // The group's name goes into the file, so a groups table that cannot be opened fails the
    // export; a group row that cannot be read leaves the name empty.
    CDataTablePtr groups;
    DISKROW disk;
    if (!database.GetTable(kGroupsTable, groups) || !ReadDiskRow(database, diskId, &disk))
        return false;
    GROUPROW group;
    // Group 0 means no group; the empty name written then is what import turns back into no group.
    if (disk.group != 0) ReadGroupRow(database, disk.group, &group);
    const std::u16string& groupName = group.name;

    observer.OnStatusText((u"Exporting " + disk.name + u"...").c_str());

    // Type, then the low and high date words, in one 12-byte write, the order List30 reads them
    // back.
    uint8_t head[12];
    StoreU32(head, disk.type);
    StoreU32(head + 4, disk.date.dwLowDateTime);
    StoreU32(head + 8, disk.date.dwHighDateTime);
    if (!platform::WriteExact(out, head, 12) || !WriteStringField(out, disk.name) ||
        !WriteStringField(out, groupName) || !WriteStringField(out, disk.desc)) {
        return false;
    }
    // The table name is checked before it is joined to the database folder to form a path.
    if (!IsValidFileTableName(disk.fileTable) || !FlushHeldTable(database, disk.fileTable)) {
        return false;
    }
    const std::u16string prefix = database.GetFolder() + disk.fileTable;
    if (!WriteFileBlock(out, prefix + u".tbl") || !WriteFileBlock(out, prefix + u".idx")) {
        return false;
    }
    // Counted only after both blocks are written, so a disk that fails part way is not counted.
    ++request.m_exported;
    return true;
}

// Exports every disk of the selection (all disks, or those of one group).
bool ExportRows(CCatalogDatabase& database, platform::FileHandle out, CExportRequest& request,
                IProgressObserver& observer, const std::atomic<bool>& cancel) {
    std::vector<uint32_t> ids;
    if (!SelectDiskIds(database, request.m_scope == kExportGroup, request.m_id, &ids)) {
        return false;
    }
    // Progress runs to 1000: with 4 disks each step is 250, so the observer gets 750 after the
    // third disk.
    const double step = ids.empty() ? 0.0 : 1000.0 / double(ids.size());
    uint32_t done = 0;
    for (uint32_t id : ids) {
        if (!ExportDisk(database, out, id, request, observer)) return false;
        ++done;
        observer.OnProgress(uint32_t(step * done));
        // Cancel is checked after each whole disk and returns false, so RunExport deletes the file
        // without an error text.
        if (cancel.load()) return false;
    }
    return true;
}

}  // namespace

void RunExport(CCatalogDatabase& database, CExportRequest& request, IProgressObserver& observer,
               const std::atomic<bool>& cancel, uint32_t endPause) {
    request.m_exported = 0;
    const char16_t* path = request.m_fileName.c_str();
    platform::File out;
    if (!out.Open(path, platform::kAccessWrite, platform::kShareRead,
                  platform::Disposition::CreateAlways)) {
        observer.OnErrorText(kCannotCreate);
        return;
    }
    if (!platform::WriteExact(out.Get(), "VN30", 4)) {
        out.Reset();
        platform::DeleteFile(path);
        observer.OnErrorText(kWriteError);
        return;
    }
    bool ok = false;
    const char16_t* failure = kFailedAll;
    // An unknown scope leaves ok false, so the file is deleted with the general failure text.
    switch (request.m_scope) {
        case kExportAll:
            ok = ExportRows(database, out.Get(), request, observer, cancel);
            break;
        case kExportGroup:
            failure = kFailedGroup;
            ok = ExportRows(database, out.Get(), request, observer, cancel);
            break;
        case kExportDisk:
            failure = kFailedDisk;
            ok = ExportDisk(database, out.Get(), request.m_id, request, observer);
            break;
        default:
            break;
    }
    // The file is closed first, so the delete below acts on a file no longer open here.
    out.Reset();
    if (!ok) {
        platform::DeleteFile(path);
        if (!cancel.load()) observer.OnErrorText(failure);
        return;
    }
    // Full progress and the pause come only after a successful export.
    observer.OnProgress(1000);
    platform::Sleep(endPause);
}
