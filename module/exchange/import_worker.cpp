#include <cstdio>

#include "module/catalog/schema.h"
#include "module/exchange/exchange.h"
#include "module/exchange/table_rows.h"
#include "module/tablestore/table_manager.h"
#include "platform/time.h"

using tablestore::CDataTable;
using tablestore::CDataTablePtr;

namespace {

inline constexpr const char16_t* kCannotOpenNewTable =
    u"Cannot open new disk table. Please check and repair database if needed.";
inline constexpr const char16_t* kTableAccessError =
    u"Error acessing Vezu Daru table. Please check and repair database if needed.";
inline constexpr const char16_t* kCannotMakeTableName = u"Cannot create new disk table.";
inline constexpr const char16_t* kCannotCreateTable =
    u"Cannot create new disk table. Please check and repair database if needed.";
inline constexpr const char16_t* kCannotAddDisk =
    u"Cannot add new disk to database. Please check and repair database if needed.";

std::u16string ImportErrorText(const std::u16string& name) {
    return u"Error has occured importing " + name + u". Import file or database is corrupted.";
}

std::u16string ImportErrorText(const std::u16string& name, uint32_t code) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "(0x%08X)", unsigned(code));
    return ImportErrorText(name) + u" " + std::u16string(hex, hex + std::char_traits<char>::length(hex));
}

// Keeps the first failed write's error code: the last error of the call that just failed,
// or a write fault when it left none.
void NoteWriteError(uint32_t* writeError) {
    const uint32_t error = platform::GetLastError();
    if (writeError != nullptr && *writeError == 0)
        *writeError = error != 0 ? error : platform::kErrorWriteFault;
}

void DeleteTableFiles(const std::u16string& prefix) {
    platform::DeleteFile((prefix + u".tbl").c_str());
    platform::DeleteFile((prefix + u".idx").c_str());
}

// Finds the group of this name or adds it; 0 or an import result code.
uint32_t ResolveGroup(CCatalogDatabase& database, const std::u16string& name, uint32_t* group,
                      uint32_t* writeError) {
    *group = 0;
    if (name.empty()) return 0;
    CDataTablePtr groups;
    uint32_t last = 0;
    if (!database.GetTable(kGroupsTable, groups) || !GetLastId(*groups.Get(), &last)) {
        return kImportErrGroupsTable;
    }
    bool found = false;
    uint32_t id = 0;
    if (!FindByText(*groups.Get(), kColName, name, &found, &id)) return kImportErrGroupLookup;
    if (found && id != 0) {
        *group = id;
        return 0;
    }
    platform::SetLastError(0);
    if (!InsertGroupRow(*groups.Get(), last + 1, name)) {
        if (platform::GetLastError() != 0) NoteWriteError(writeError);
        return kImportErrGroupsTable;
    }
    // The new group reaches the indexes at once, so that a full disk later on cannot leave
    // the list of groups in need of repair.
    if (!groups->Flush()) {
        NoteWriteError(writeError);
        return kImportErrGroupsTable;
    }
    *group = last + 1;
    return 0;
}

// Adds the rows of a 2.1 folder tree to a new file table, ids counting up from the table's
// greatest.
class CFileTableSink : public IFolderTreeSink {
public:
    CFileTableSink(CDataTable& table, uint32_t lastId, uint32_t* writeError)
        : m_table(table), m_lastId(lastId), m_writeError(writeError) {}

    // A row that cannot be added ends the conversion; a failed write also notes its error.
    uint32_t AddItem(uint8_t type, const std::u16string& name, uint32_t sizeLow,
                     uint32_t sizeHigh, const platform::FileTime& date,
                     uint32_t parentId) override {
        const uint32_t id = m_lastId + 1;
        platform::SetLastError(0);
        if (!InsertItemRow(m_table, id, type, name, sizeLow, sizeHigh, date, parentId)) {
            if (platform::GetLastError() != 0 || !m_table.IsOpen()) NoteWriteError(m_writeError);
            return 0;
        }
        m_lastId = id;
        return id;
    }

private:
    CDataTable& m_table;
    uint32_t m_lastId;
    uint32_t* m_writeError;
};

// 1 created (and its table name), 2 skipped as a duplicate, 0 failed.
int CreateDisk21(CCatalogDatabase& database, const std::u16string& name, uint32_t mode,
                 IProgressObserver& observer, std::u16string* tableName, uint32_t* writeError) {
    CDataTablePtr disks;
    uint32_t last = 0;
    if (!database.GetTable(kDisksTable, disks) || !GetLastId(*disks.Get(), &last)) {
        observer.OnErrorText(kTableAccessError);
        return 0;
    }
    bool found = false;
    if (!FindByText(*disks.Get(), kColName, name, &found, nullptr)) return 0;
    if (found && mode == kSkipDuplicates) return 2;
    DISKROW disk;
    disk.fileTable = NewFileTableName();
    if (disk.fileTable.empty()) {
        observer.OnErrorText(kCannotMakeTableName);
        return 0;
    }
    platform::SetLastError(0);
    if (!CreateFileTable(database.GetFolder(), disk.fileTable)) {
        NoteWriteError(writeError);
        DeleteTableFiles(database.GetFolder() + disk.fileTable);
        observer.OnErrorText(kCannotCreateTable);
        return 0;
    }
    disk.id = last + 1;
    disk.type = kDiskCdR;
    disk.name = name;
    disk.date = platform::GetSystemTimeAsFileTime();
    platform::SetLastError(0);
    if (!InsertDiskRow(*disks.Get(), disk)) {
        if (platform::GetLastError() != 0) NoteWriteError(writeError);
        // Nothing refers to the new table: it goes again.
        DeleteTableFiles(database.GetFolder() + disk.fileTable);
        observer.OnErrorText(kCannotAddDisk);
        return 0;
    }
    if (!disks->Flush()) {
        NoteWriteError(writeError);
        observer.OnErrorText(kCannotAddDisk);
        return 0;
    }
    *tableName = disk.fileTable;
    return 1;
}

// Imports one 2.1 entry; true when it was imported or skipped (skipped sets *skipped).
// A failure has either been reported by the creation step or is reported here when first.
bool ImportEntry21(CCatalogDatabase& database, CExportFileInfo& info, size_t index,
                   IProgressObserver& observer, const std::atomic<bool>& cancel,
                   uint32_t* imported, uint32_t* notImported, uint32_t* errors,
                   uint32_t* writeError) {
    const CExportDiskEntry& entry = info.m_entries[index];
    std::u16string tableName;
    const int created = CreateDisk21(database, entry.m_name, info.m_duplicatesMode, observer,
                                     &tableName, writeError);
    if (created == 2) {
        ++*notImported;
        return true;
    }
    if (created == 0) {
        ++*errors;
        return false;
    }
    CDataTablePtr table;
    if (!database.GetTable(tableName, table)) {
        if (*errors == 0) observer.OnErrorText(kCannotOpenNewTable);
        ++*errors;
        return false;
    }
    uint32_t last = 0;
    bool converted = false;
    if (GetLastId(*table.Get(), &last)) {
        CFileTableSink sink(*table.Get(), last, writeError);
        converted = ReadFolderTree(info, entry, sink, &cancel);
    }
    // The rows added so far, a partly imported disk's too, reach the indexes here, where a
    // failure can still be told; the release cannot report one.
    if (!table->Flush()) {
        NoteWriteError(writeError);
        converted = false;
    }
    table.Release();
    if (!converted) {
        if (*errors == 0) observer.OnErrorText(ImportErrorText(entry.m_name).c_str());
        ++*errors;
        return false;
    }
    ++*imported;
    return true;
}

}  // namespace

uint32_t CheckDuplicate(CCatalogDatabase& database, const std::u16string& name, uint32_t mode) {
    CDataTablePtr disks;
    if (!database.GetTable(kDisksTable, disks)) return kImportErrDisksTable;
    bool found = false;
    if (!FindByText(*disks.Get(), kColName, name, &found, nullptr)) return kImportErrDiskLookup;
    return found && mode == kSkipDuplicates ? 1 : 0;
}

uint32_t ImportDisk30(CCatalogDatabase& database, const CExportFileInfo& info, size_t index,
                      uint32_t* writeError) {
    const CExportDiskEntry& entry = info.m_entries[index];
    DISKROW disk;
    disk.fileTable = NewFileTableName();
    if (disk.fileTable.empty()) return kImportErrTableName;
    const std::u16string prefix = database.GetFolder() + disk.fileTable;
    platform::SetLastError(0);
    if (const uint32_t code = CopyBlocksBack(info, entry, prefix)) {
        if (code == kImportErrWrite || code == kImportErrCreate) NoteWriteError(writeError);
        return code;
    }
    // A damaged file must never add a catalog that cannot be browsed.
    if (!CheckCopiedFileTable(prefix)) {
        DeleteTableFiles(prefix);
        return kImportErrRead;
    }
    uint32_t code = ResolveGroup(database, entry.m_group, &disk.group, writeError);
    if (code == 0) {
        CDataTablePtr disks;
        uint32_t last = 0;
        disk.type = entry.m_type;
        disk.date = entry.m_date;
        disk.name = entry.m_name;
        disk.desc = entry.m_description;
        if (!database.GetTable(kDisksTable, disks) || !GetLastId(*disks.Get(), &last)) {
            code = kImportErrDisksTable;
        } else {
            disk.id = last + 1;
            platform::SetLastError(0);
            if (!InsertDiskRow(*disks.Get(), disk)) {
                if (platform::GetLastError() != 0) NoteWriteError(writeError);
                code = kImportErrDisksTable;
            } else if (!disks->Flush()) {
                // The row is in the table, only its indexes are not: the files stay with it.
                NoteWriteError(writeError);
                return kImportErrDisksTable;
            }
        }
    }
    if (code != 0) DeleteTableFiles(prefix);
    return code;
}

void RunImport(CCatalogDatabase& database, CExportFileInfo& info, IProgressObserver& observer,
               const std::atomic<bool>& cancel, uint32_t endPause) {
    uint32_t imported = 0;
    uint32_t notImported = 0;
    uint32_t errors = 0;
    uint32_t writeError = 0;
    info.m_writeError = 0;
    info.m_writeErrorEntry = -1;
    const int32_t count = info.m_diskCount;
    for (int32_t i = 0; i < count && size_t(i) < info.m_entries.size(); ++i) {
        if (writeError != 0) {
            // A write failed: the rest would only fail too, or fill the disk to its end.
            ++notImported;
            continue;
        }
        const CExportDiskEntry& entry = info.m_entries[size_t(i)];
        if (!entry.m_selected) {
            ++notImported;
        } else {
            observer.OnStatusText((u"Importing " + entry.m_name + u"...").c_str());
            if (info.m_version == kExportVersion21) {
                ImportEntry21(database, info, size_t(i), observer, cancel, &imported,
                              &notImported, &errors, &writeError);
            } else if (info.m_version == kExportVersion30) {
                uint32_t code = CheckDuplicate(database, entry.m_name, info.m_duplicatesMode);
                if (code == 1) {
                    ++notImported;
                } else {
                    if (code == 0) code = ImportDisk30(database, info, size_t(i), &writeError);
                    if (code == 0) {
                        ++imported;
                    } else {
                        if (errors == 0) {
                            observer.OnErrorText(ImportErrorText(entry.m_name, code).c_str());
                        }
                        ++errors;
                    }
                }
            }
        }
        if (writeError != 0) {
            info.m_writeError = writeError;
            info.m_writeErrorEntry = i;
        }
        observer.OnProgress(uint32_t(double(i) * (1000.0 / double(count))));
        if (cancel.load()) break;
    }
    info.m_imported = imported;
    info.m_notImported = notImported;
    info.m_errors = errors;
    observer.OnProgress(1000);
    platform::Sleep(endPause);
}
