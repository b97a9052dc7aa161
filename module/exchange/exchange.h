// Export and import of catalogs through export files.
//
// Both operations run on a worker thread and report only through the observer: status texts,
// progress positions from 0 to 1000 and error texts meant for a message box. The cancel flag is
// set by the user-interface thread and read between disks (and between items of a 2.1
// conversion).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "module/catalog/catalog_database.h"
#include "module/catalog/progress_observer.h"
#include "module/exchange/export_file.h"

enum : uint32_t { kExportAll = 0, kExportGroup = 1, kExportDisk = 2 };

// How long a worker waits after its final progress of 1000, so the full bar is seen.
inline constexpr uint32_t kWorkerEndPause = 100;

struct CExportRequest {
    uint32_t m_scope = kExportAll;
    uint32_t m_id = 0;  // group id (scope 1) or disk id (scope 2)
    std::u16string m_fileName;
    uint32_t m_exported = 0;  // disks written
};

// Writes the disks of the request into a new version 3.0 export file. Any failure, a cancel
// included, deletes the file, so an export is complete or absent.
void RunExport(CCatalogDatabase& database, CExportRequest& request, IProgressObserver& observer,
               const std::atomic<bool>& cancel, uint32_t endPause = kWorkerEndPause);

// Imports the selected entries of an examined and listed export file and fills its imported,
// not imported and errors counters. Only the first failure of a run is reported as an error
// text (apart from the messages of creating a disk for a 2.1 file). A write to the database
// that fails (a full disk) ends the run at that entry: its code goes to m_writeError and the
// entry's index to m_writeErrorEntry, and the entries after it count as not imported.
void RunImport(CCatalogDatabase& database, CExportFileInfo& info, IProgressObserver& observer,
               const std::atomic<bool>& cancel, uint32_t endPause = kWorkerEndPause);

// The steps of an import, for the worker and for tests.
//
// 0 go on, 1 skip as a duplicate, or kImportErrDisksTable / kImportErrDiskLookup.
uint32_t CheckDuplicate(CCatalogDatabase& database, const std::u16string& name, uint32_t mode);
// Imports one 3.0 entry as a new disk: 0 or an import result code. The copied table is opened
// and its indexes checked (and rebuilt when stale) before the disk row is added; a table that
// cannot be opened fails with kImportErrRead and its files are deleted.
// writeError (may be null) receives the Win32 code of a failed write to the database.
uint32_t ImportDisk30(CCatalogDatabase& database, const CExportFileInfo& info, size_t index,
                      uint32_t* writeError = nullptr);
