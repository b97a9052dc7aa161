// The source scan: one drive or folder becomes one new disk catalog.
//
// CreateDisk adds the disk's row to "data_disks", creates the disk's own file table (named by
// a new UUID) and walks the source, inserting one row per folder, file, listed archive and
// archive entry. Nothing is undone on failure: the disk row and every row written so far stay,
// and a cancelled scan reports success with what it has.
//
// Two failures undo what they began: a source of which nothing at all could be read (missing,
// refused) leaves no disk behind, and a disk row that cannot be added takes its new table
// files with it. A write that fails while items are recorded (a full disk) ends the scan at
// once; the items recorded before it stay, readable as they are, and the observer is told how
// many there are.
//
// The walk keeps its own stack of folders on the heap instead of recursing, and takes each
// folder's listing whole before it descends, so neither the depth of the tree nor the number
// of open find handles grows with the depth: a tree thousands of levels deep scans on the
// 64 KiB stack of the scan thread. The listings are read ahead of the walk on a second thread
// (folder_read_ahead.h) while the walk records rows. Folders reached through a symbolic link
// or junction are recorded but never walked into, so a link loop cannot make the walk
// endless.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "module/scan/scan_observer.h"
#include "module/scan/scan_options.h"
#include "platform/file.h"
#include "platform/types.h"

class CArchiveCataloger;
class CCatalogDatabase;
namespace tablestore {
class CDataTable;
}

// The module-wide scan flags shared with the scan page: the page clears both before it starts
// the scan thread and raises cancel to stop it; the thread holds busy at 1 while it runs.
extern std::atomic<uint32_t> g_scanCancel;
extern std::atomic<uint32_t> g_scanBusy;

// Error texts shown to the user (the scan page's message box, the command line's stderr).
inline constexpr const char16_t* kScanErrorDisksTable =
    u"Error acessing Vezu Daru table. Please check and repair database if needed.";
inline constexpr const char16_t* kScanErrorCreateTable = u"Cannot create new disk table.";
inline constexpr const char16_t* kScanErrorAddDisk = u"Cannot add new disk to database.";
inline constexpr const char16_t* kScanErrorSource = u"Error scanning source directory.";

class CCatalogManager {
public:
    // database: where "data_disks" and the new file table live; cancel: the flag the walk
    // polls.
    explicit CCatalogManager(CCatalogDatabase& database,
                             std::atomic<uint32_t>& cancel = g_scanCancel);
    CCatalogManager(const CCatalogManager&) = delete;
    CCatalogManager& operator=(const CCatalogManager&) = delete;
    // Flushes and closes the file table if it is still open.
    virtual ~CCatalogManager();

    // Runs the whole scan on the calling thread; nonzero on success (a cancelled scan
    // included). *diskId is set as soon as the disk row exists, so it is nonzero after a later
    // failure or a cancel too, except when nothing at all could be read from the source: then
    // the disk is removed again and *diskId is 0. Failures are reported to the observer (may
    // be null) unless the scan has been cancelled; a failed write always is.
    int CreateDisk(const SCANOPTIONS* options, IScanObserver* observer, uint32_t* diskId);

    // Walks root + relativePath (relativePath is empty or ends in a backslash) and everything
    // below it into the open file table, the top items under parentId. Zero when a listing
    // failed with an error other than "access denied" or "path not found" (folders that
    // cannot be read are left empty), and, for the source of CreateDisk, when its own top
    // folder cannot be read at all.
    int ScanFolder(const std::u16string& root, const std::u16string& relativePath,
                   uint32_t diskId, uint32_t parentId);

    // Records the entries of an open archive below folderPath (empty for the archive's root,
    // else ending in a backslash) under parentId. Always nonzero.
    int ScanArchiveFolder(const std::u16string& folderPath, CArchiveCataloger& cataloger,
                          uint32_t diskId, uint32_t parentId);

    // Inserts one item; its new id, or 0 when a filter refused it (files and archive entries
    // only) or the insert failed. A failed write also ends the walk (WriteFailed()).
    uint32_t AddItem(uint32_t parentId, const char16_t* name, uint8_t kind, uint32_t diskId,
                     uint32_t sizeLow, uint32_t sizeHigh, const platform::FileTime& time);

    // Files and archive entries accepted so far.
    uint32_t GetFileCount() const { return m_fileCount; }
    // Items recorded in the file table so far.
    uint32_t GetItemsWritten() const { return m_itemsWritten; }
    // A write to the file table failed; the walk stops at once.
    bool WriteFailed() const { return m_writeError != 0; }

private:
    bool Cancelled() const { return m_cancel.load(std::memory_order_relaxed) != 0; }
    int Fail(const char16_t* text);
    // Ends the scan after a failed write (error: its Win32 code): the file table is flushed
    // and closed, the observer told; always 0.
    int FailWrite(uint32_t error);
    // Takes back a disk whose row was added: closes and deletes its file table and deletes
    // its row.
    void RemoveDisk(uint32_t diskId);
    // Keeps room on the disk for the file table's indexes, which are written only when the
    // table closes: a file beside the table grows ahead of them and is deleted just before
    // they are written, so that a full disk still lets the items recorded so far be closed
    // readable. False (with m_writeError set) when the room cannot be had.
    bool ReserveIndexRoom(uint32_t items);
    void ReleaseIndexRoom();
    // Opens the file at path as an archive of the given kind and records it with its
    // entries; false when it is not an archive that lists, or its row was refused, so that the
    // caller records it as a plain file.
    bool ScanArchive(const std::u16string& path, int kind, const char16_t* name,
                     uint32_t sizeLow, uint32_t sizeHigh, const platform::FileTime& time,
                     uint32_t diskId, uint32_t parentId);

    uint32_t m_fileCount = 0;
    const SCANOPTIONS* m_options = nullptr;
    IScanObserver* m_observer = nullptr;
    std::unique_ptr<tablestore::CDataTable> m_fileTable;
    CCatalogDatabase& m_database;
    std::atomic<uint32_t>& m_cancel;
    // The greatest id in the file table once known: the table is private to the scan, so
    // counting on from it gives what reading the greatest id before every insert would.
    uint32_t m_lastId = 0;
    bool m_lastIdKnown = false;
    // One archive cataloger (and its 64 KiB work buffer) for every archive of the walk.
    std::unique_ptr<CArchiveCataloger> m_cataloger;
    bool m_strictTop = false;
    // Set when the source's own top folder could not be read at all.
    bool m_topUnreadable = false;
    uint32_t m_itemsWritten = 0;
    // Win32 code of the first failed write of the file table; 0 while every write worked.
    uint32_t m_writeError = 0;
    std::u16string m_tablePrefix;
    platform::File m_reserve;
    uint64_t m_reserveSize = 0;
    bool m_includeEverything = false;
};
