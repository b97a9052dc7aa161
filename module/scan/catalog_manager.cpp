#include "module/scan/catalog_manager.h"

#include <utility>
#include <vector>

#include "module/catalog/catalog_database.h"
#include "module/catalog/schema.h"
#include "module/catalog/wildcard.h"
#include "module/scan/archive_cataloger.h"
#include "module/scan/folder_read_ahead.h"
#include "module/tablestore/data_table.h"
#include "platform/file.h"
#include "platform/time.h"

std::atomic<uint32_t> g_scanCancel{0};
std::atomic<uint32_t> g_scanBusy{0};

namespace {

// The archive kind for a file name by its extension; -1 when it is not one the scan opens.
int ArchiveKindOf(const char16_t* name, size_t length) {
    // Most names end in something else: look for the dot before asking for the extension.
    if (length < 4 || name[length - 4] != u'.') return -1;
    std::u16string extension;
    if (!GetExtension(std::u16string_view(name, length), &extension)) return -1;
    if (extension == u"zip") return ARCHIVE_ZIP;
    if (extension == u"lha") return ARCHIVE_LHA;
    if (extension == u"rar") return ARCHIVE_RAR;
    return -1;
}

bool IsFileKind(uint8_t kind) { return kind == kItemFile || kind == kItemArchiveFile; }

// The file table's .idx: one section of (items + 3) words for each of its three indexed
// columns (id, name, p_id).
uint64_t IndexFileSize(uint32_t items) { return 3 * (uint64_t(items) + 3) * 4; }
// The room kept grows in steps of this size, at least a file system block ahead of the need.
constexpr uint32_t kReserveStep = 16 * 1024;
constexpr uint32_t kReserveSlack = 4 * 1024;

}  // namespace

CCatalogManager::CCatalogManager(CCatalogDatabase& database, std::atomic<uint32_t>& cancel)
    : m_database(database), m_cancel(cancel) {}

CCatalogManager::~CCatalogManager() {
    ReleaseIndexRoom();
    if (m_fileTable) m_fileTable->FlushAndClose();
}

int CCatalogManager::Fail(const char16_t* text) {
    if (!Cancelled() && m_observer != nullptr) m_observer->OnError(text);
    return 0;
}

bool CCatalogManager::ReserveIndexRoom(uint32_t items) {
    const uint64_t need = IndexFileSize(items) + kReserveSlack;
    if (need <= m_reserveSize) return true;
    if (!m_reserve.IsValid()) {
        if (!m_reserve.Open((m_tablePrefix + u".reserve").c_str(), platform::kAccessWrite, 0,
                            platform::Disposition::CreateAlways)) {
            const uint32_t error = platform::GetLastError();
            m_writeError = error != 0 ? error : platform::kErrorWriteFault;
            return false;
        }
    }
    static const std::vector<uint8_t> zeros(kReserveStep, 0);
    while (m_reserveSize < need) {
        platform::SetLastError(0);
        if (!platform::WriteExactAt(m_reserve.Get(), m_reserveSize, zeros.data(), kReserveStep)) {
            const uint32_t error = platform::GetLastError();
            m_writeError = error != 0 ? error : platform::kErrorDiskFull;
            return false;
        }
        m_reserveSize += kReserveStep;
    }
    return true;
}

void CCatalogManager::ReleaseIndexRoom() {
    if (!m_reserve.IsValid()) return;
    m_reserve.Reset();
    m_reserveSize = 0;
    platform::DeleteFile((m_tablePrefix + u".reserve").c_str());
}

int CCatalogManager::FailWrite(uint32_t error) {
    if (error == 0) error = platform::kErrorWriteFault;
    bool readable = false;
    ReleaseIndexRoom();
    if (m_fileTable) {
        // The failed insert was given back: what the table holds now is every item recorded
        // before it, and writing the indexes makes them read back as they are.
        // A table that closed itself on the failure holds them too, but needs repair.
        readable = m_fileTable->IsOpen() && m_fileTable->FlushAndClose() != 0;
        m_fileTable.reset();
    }
    if (m_observer != nullptr && m_observer->OnWriteFailed(error, m_itemsWritten, readable))
        return 0;
    return Fail(kScanErrorSource);
}

void CCatalogManager::RemoveDisk(uint32_t diskId) {
    ReleaseIndexRoom();
    if (m_fileTable) {
        m_fileTable->Close();
        m_fileTable.reset();
    }
    tablestore::CDataTablePtr disks;
    // The row goes before the files: a failure in between leaves a table without a row,
    // which the database check reports, never a row without its table.
    if (diskId != 0 &&
        (!m_database.GetTable(kDisksTable, disks) || !disks->Delete(kColId, &diskId) ||
         !disks->Flush())) {
        return;
    }
    disks.Release();
    tablestore::CDataTable::DeleteFiles(m_tablePrefix.c_str());
}

int CCatalogManager::CreateDisk(const SCANOPTIONS* options, IScanObserver* observer,
                                uint32_t* diskId) {
    if (options == nullptr || diskId == nullptr) return 0;
    m_options = options;
    m_observer = observer;
    m_fileCount = 0;
    m_itemsWritten = 0;
    m_writeError = 0;
    m_topUnreadable = false;
    // The wizard's default "*" accepts every name: no need to match it file by file.
    m_includeEverything = options->includeMask.find_first_not_of(u'*') == std::u16string::npos;

    tablestore::CDataTablePtr disks;
    if (!m_database.GetTable(kDisksTable, disks)) return Fail(kScanErrorDisksTable);
    const void* lastDiskId = nullptr;
    if (!disks->GetLastValue(kColId, &lastDiskId) || lastDiskId == nullptr)
        return Fail(kScanErrorDisksTable);
    const uint32_t newDiskId = tablestore::LoadU32(lastDiskId) + 1;

    const std::u16string tableName = NewFileTableName();
    if (Cancelled()) return 0;
    if (tableName.empty()) return Fail(kScanErrorCreateTable);

    const std::u16string folder = m_database.GetFolder();
    m_tablePrefix = folder + tableName;
    if (!CreateFileTable(folder, tableName)) {
        tablestore::CDataTable::DeleteFiles(m_tablePrefix.c_str());
        return Fail(kScanErrorCreateTable);
    }
    m_fileTable = std::make_unique<tablestore::CDataTable>();
    m_lastIdKnown = false;
    if (!m_fileTable->Open(m_tablePrefix.c_str(), tablestore::kOpenLoadOnUse)) {
        m_fileTable.reset();
        tablestore::CDataTable::DeleteFiles(m_tablePrefix.c_str());
        return Fail(kScanErrorCreateTable);
    }
    // The walk only appends to this table: its header is written once more when it closes.
    m_fileTable->BeginBatch();

    const platform::FileTime now = platform::GetSystemTimeAsFileTime();
    const char16_t* emptyText = u"";
    const tablestore::TABLEVALUE diskRow[] = {
        {kColId, &newDiskId},         {kColType, &options->type},
        {kColName, options->name.c_str()}, {kColGroup, &options->group},
        {kColDate, &now},             {kColDesc, emptyText},
        {kColDiskFile, tableName.c_str()},
    };
    if (!disks->Insert(7, diskRow)) {
        // Nothing refers to the new table: it goes again.
        disks.Release();
        RemoveDisk(0);
        return Fail(kScanErrorAddDisk);
    }
    // The disk row reaches the indexes now, so that a failure later on (a full disk) cannot
    // leave the list of disks in need of repair.
    if (!disks->Flush()) {
        const uint32_t error = platform::GetLastError();
        disks.Release();
        *diskId = newDiskId;
        m_writeError = error != 0 ? error : platform::kErrorWriteFault;
        return FailWrite(m_writeError);
    }
    disks.Release();
    *diskId = newDiskId;
    if (Cancelled()) return 0;

    const std::u16string& source = options->source;
    const std::u16string relative = !source.empty() && source.back() == u'\\' ? u"" : u"\\";
    m_strictTop = true;
    const int walked = ScanFolder(source, relative, newDiskId, 0);
    m_strictTop = false;
    if (m_writeError != 0) return FailWrite(m_writeError);
    if (!walked) {
        if (m_topUnreadable) {
            // Nothing at all could be read from the source (missing, refused): no disk.
            RemoveDisk(newDiskId);
            *diskId = 0;
        }
        return Fail(kScanErrorSource);
    }

    ReleaseIndexRoom();
    platform::SetLastError(0);
    if (!m_fileTable->FlushAndClose()) {
        m_fileTable.reset();
        const uint32_t error = platform::GetLastError();
        m_writeError = error != 0 ? error : platform::kErrorWriteFault;
        // Every item is in the table, but its indexes are not: it needs repair.
        if (m_observer != nullptr && m_observer->OnWriteFailed(m_writeError, m_itemsWritten, false))
            return 0;
        return Fail(kScanErrorSource);
    }
    m_fileTable.reset();
    return 1;
}

int CCatalogManager::ScanFolder(const std::u16string& root, const std::u16string& relativePath,
                                uint32_t diskId, uint32_t parentId) {
    if (Cancelled()) return 1;
    // The path being walked: root + relative path of the current folder (+ a name while it is
    // used as a file path).
    std::u16string path = root + relativePath;
    const size_t rootLength = root.size();
    CFolderReadAhead reader(root, relativePath, m_cancel);

    // One folder of the walk: its listing and the next entry to handle.
    struct Frame {
        std::unique_ptr<FolderListing> listing;
        size_t next = 0;
        size_t relativeLength = 0;  // the folder's relative path is path[root, +this)
        uint32_t parentId = 0;
    };
    // Frames are kept as the walk goes up and down, so the vector grows once per depth.
    std::vector<Frame> frames(1);
    size_t depth = 0;
    frames[0].listing = reader.Take(0, 0, path);
    frames[0].relativeLength = relativePath.size();
    frames[0].parentId = parentId;
    // Only the top folder that cannot be read fails: a source that is missing or refused
    // would otherwise give an empty catalog reported as a success.
    const ListResult top = frames[0].listing->result;
    if (top == ListResult::Failed || (top == ListResult::LeftEmpty && m_strictTop)) {
        m_topUnreadable = m_strictTop;
        return 0;
    }

    for (;;) {
        Frame& frame = frames[depth];
        const FolderListing& listing = *frame.listing;
        if (frame.next == listing.entries.size()) {
            if (listing.failed) return 0;
            reader.Recycle(std::move(frame.listing));
            if (depth == 0) return 1;
            --depth;
            path.resize(rootLength + frames[depth].relativeLength);
            if (Cancelled()) return 1;
            continue;
        }
        const size_t index = frame.next++;
        const LISTEDENTRY& entry = listing.entries[index];
        const char16_t* name = listing.NameOf(entry);
        const size_t nameLength = entry.nameLength;
        const uint32_t sizeLow = uint32_t(entry.size);
        const uint32_t sizeHigh = uint32_t(entry.size >> 32);

        if ((entry.attributes & platform::kAttrDirectory) == 0) {
            const int archiveKind =
                m_options != nullptr && m_options->archives ? ArchiveKindOf(name, nameLength)
                                                            : -1;
            bool listed = false;
            if (archiveKind >= 0) {
                const size_t folderLength = path.size();
                path.append(name, nameLength);
                listed = ScanArchive(path, archiveKind, name, sizeLow, sizeHigh,
                                     entry.lastWriteTime, diskId, frame.parentId);
                path.resize(folderLength);
            }
            if (!listed && !WriteFailed())
                AddItem(frame.parentId, name, kItemFile, diskId, sizeLow, sizeHigh,
                        entry.lastWriteTime);
            if (WriteFailed()) return 0;
        } else {
            const uint32_t id = AddItem(frame.parentId, name, kItemFolder, diskId, sizeLow,
                                        sizeHigh, entry.lastWriteTime);
            if (WriteFailed()) return 0;
            // A link or junction is recorded like a folder but never entered: its target is
            // catalogued where it really lives, and a loop of links cannot trap the walk.
            if (id != 0 && IsEnteredFolder(entry)) {
                path.append(name, nameLength);
                path.push_back(u'\\');
                if (m_observer != nullptr) {
                    m_observer->OnEnterFolder(path.c_str() + rootLength);
                    m_observer->OnFileCount(m_fileCount);
                }
                if (Cancelled()) return 1;
                const uint64_t serial = listing.serial;
                if (++depth == frames.size()) frames.emplace_back();
                // frame may have moved with the vector: only frames[...] from here on.
                Frame& inner = frames[depth];
                inner.listing = reader.Take(serial, index, path);
                inner.next = 0;
                inner.relativeLength = path.size() - rootLength;
                inner.parentId = id;
                if (inner.listing->result == ListResult::Failed) return 0;
                continue;
            }
        }
        if (Cancelled()) return 1;
    }
}

bool CCatalogManager::ScanArchive(const std::u16string& path, int kind, const char16_t* name,
                                  uint32_t sizeLow, uint32_t sizeHigh,
                                  const platform::FileTime& time, uint32_t diskId,
                                  uint32_t parentId) {
    if (!m_cataloger) m_cataloger = std::make_unique<CArchiveCataloger>();
    CArchiveCataloger& cataloger = *m_cataloger;
    bool listed = false;
    if (cataloger.Open(path.c_str(), kind)) {
        const uint32_t id = AddItem(parentId, name, kItemArchive, diskId, sizeLow, sizeHigh, time);
        if (id != 0) {
            ScanArchiveFolder(u"", cataloger, diskId, id);
            listed = true;
        }
    }
    // Also after a failed open: it may leave the file open with a partial list.
    cataloger.Close();
    return listed;
}

int CCatalogManager::ScanArchiveFolder(const std::u16string& folderPath,
                                       CArchiveCataloger& cataloger, uint32_t diskId,
                                       uint32_t parentId) {
    // Entry paths can nest as deep as their names allow (thousands of levels in a crafted
    // archive): the folders being listed are kept on the heap, not in recursive calls.
    struct Level {
        std::u16string path;
        uint32_t cursor;
        uint32_t parentId;
    };
    std::vector<Level> levels;
    levels.push_back({folderPath, 0, parentId});
    platform::FindData data;
    while (!levels.empty() && !Cancelled() && !WriteFailed()) {
        Level& level = levels.back();
        if (!cataloger.FindNext(level.path, &level.cursor, &data)) {
            levels.pop_back();
            continue;
        }
        if ((data.attributes & platform::kAttrDirectory) != 0) {
            const uint32_t id = AddItem(level.parentId, data.name.c_str(), kItemArchiveFolder,
                                        diskId, 0, 0, data.lastWriteTime);
            if (id != 0) levels.push_back({level.path + data.name + u'\\', 0, id});
        } else {
            AddItem(level.parentId, data.name.c_str(), kItemArchiveFile, diskId,
                    uint32_t(data.size), uint32_t(data.size >> 32), data.lastWriteTime);
        }
    }
    return 1;
}

uint32_t CCatalogManager::AddItem(uint32_t parentId, const char16_t* name, uint8_t kind,
                                  uint32_t /*diskId*/, uint32_t sizeLow, uint32_t sizeHigh,
                                  const platform::FileTime& time) {
    if (!m_fileTable || m_writeError != 0 || name == nullptr || name[0] == u'\0') return 0;
    if (IsFileKind(kind) && m_options != nullptr) {
        const SCANOPTIONS& options = *m_options;
        if (options.sizeFilter) {
            const uint64_t size = (uint64_t(sizeHigh) << 32) | sizeLow;
            if (size < uint64_t(options.sizeFrom) * 1024 || size > uint64_t(options.sizeTo) * 1024)
                return 0;
        }
        if (options.dateFilter && (platform::CompareFileTime(options.dateFrom, time) > 0 ||
                                   platform::CompareFileTime(options.dateTo, time) < 0))
            return 0;
        if (!m_includeEverything && !options.includeMask.empty() &&
            !MatchMask(name, options.includeMask))
            return 0;
        if (!options.excludeMask.empty() && MatchMask(name, options.excludeMask)) return 0;
    }
    if (!m_lastIdKnown) {
        const void* last = nullptr;
        if (!m_fileTable->GetLastValue(kColId, &last) || last == nullptr) return 0;
        m_lastId = tablestore::LoadU32(last);
        m_lastIdKnown = true;
    }
    const uint32_t id = m_lastId + 1;
    if (id == 0) return 0;
    // Counted before the insert: a file whose row is refused still counts as seen.
    if (IsFileKind(kind)) ++m_fileCount;
    if (!ReserveIndexRoom(m_itemsWritten + 1)) return 0;
    const uint8_t folder = IsContainerItemType(kind) ? 1 : 0;
    const tablestore::TABLEVALUE row[] = {
        {kColId, &id},           {kColType, &kind},         {kColName, name},
        {kColFolder, &folder},   {kColSizeLow, &sizeLow},   {kColSizeHigh, &sizeHigh},
        {kColDate, &time},       {kColParentId, &parentId},
    };
    platform::SetLastError(0);
    if (!m_fileTable->Insert(8, row)) {
        // A record the table refuses (no error code, the table still open) is one item
        // missing. A failed write is given back by the table, which keeps the rows before it;
        // the walk ends here, so that no later item is recorded without this one.
        const uint32_t error = platform::GetLastError();
        if (error != 0 || !m_fileTable->IsOpen())
            m_writeError = error != 0 ? error : platform::kErrorWriteFault;
        m_lastIdKnown = false;
        return 0;
    }
    m_lastId = id;
    ++m_itemsWritten;
    return id;
}
