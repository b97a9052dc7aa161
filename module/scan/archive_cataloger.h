// Lists the directory of a ZIP, LHA or RAR archive and hands its entries out folder by folder
// in the shape of a folder enumeration, so that the scan walks an archive the way it walks a
// disk folder. Nothing is decompressed: names, sizes and times come from the headers alone.
//
// An entry's path uses backslashes; every slash of the stored name becomes one. Names are
// converted from the ANSI code page up to their first zero byte. Times are the archive's DOS
// times taken as UTC, without any time-zone conversion (the archive does not say which zone
// it was written in). Every folder that the file paths imply is listed once, with the time of
// the first file that implied it; a folder stored in the archive as an entry of its own is
// listed, with its own time, only when no file implies it (an empty folder, or an archive that
// holds folders only).
//
// The readers tell three outcomes apart (ArchiveStatus): the bytes are not this format, the
// directory is damaged (the entries before the damage are kept), or a read failed. Every
// length, count and offset taken from the archive is checked against the bytes really there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "module/scan/archive_source.h"
#include "platform/file.h"
#include "platform/types.h"

// Archive kind codes handed to CArchiveCataloger::Open; 1 and any other value are refused.
enum : uint32_t {
    ARCHIVE_ZIP = 0,
    ARCHIVE_LHA = 2,
    ARCHIVE_RAR = 3,
};

enum class ArchiveStatus {
    Listed,         // the whole directory was read
    NotThisFormat,  // refused: the bytes are not an archive of the kind asked for
    Damaged,        // the directory ends in damage; the entries before it were kept
    ReadFailed,     // the file could not be opened or a read failed
};

class CArchiveItem {
public:
    virtual ~CArchiveItem() = default;

    uint32_t depth = 0;  // number of separators in the path; 0 at the archive's root
    uint32_t kind = 0;   // 0 file, 1 folder
    platform::FileTime lastWriteTime;
    uint64_t size = 0;  // uncompressed size in bytes, all 64 bits
    std::u16string path;
    uint32_t lastSeparator = 0;  // position of the last separator in the path; 0 when none
};

class CArchiveCataloger {
public:
    // Size of the work buffer: a 22-byte ZIP end record, a 65,535-byte comment and one byte.
    static constexpr uint32_t kWorkBufferSize = 22 + 65535 + 1;

    CArchiveCataloger();
    virtual ~CArchiveCataloger();
    CArchiveCataloger(const CArchiveCataloger&) = delete;
    CArchiveCataloger& operator=(const CArchiveCataloger&) = delete;

    // Opens the file read-only and lists it as the given kind. True when the archive was read
    // and holds at least one entry; Status() then says whether the directory ended in damage.
    // After a failure the entries read so far stay until the next Open or Close.
    bool Open(const std::u16string& path, uint32_t kind);
    // The same over bytes already at hand (tests, fuzzing); the source must outlive the call.
    bool OpenSource(IArchiveSource& source, uint32_t kind);
    // Empties the list and closes the file; always true.
    bool Close();

    // The next entry directly inside folder (empty for the root, else the folder's path and
    // one backslash) at or after *cursor, which the call advances. Files come first in
    // archive order, then the implied folders in the order they were implied.
    bool FindNext(const std::u16string& folder, uint32_t* cursor, platform::FindData* data);

    // Adds a folder entry for every folder the paths imply; false when the list is empty.
    bool AddImpliedFolders();

    ArchiveStatus Status() const { return m_status; }
    const std::vector<CArchiveItem>& Entries() const { return m_entries; }

    // For the readers: the work buffer and the construction of one file entry from a raw
    // name (converted up to its first zero byte), the 64-bit size and the entry's time.
    uint8_t* WorkBuffer() { return m_work.get(); }
    void AddEntry(const uint8_t* name, uint32_t length, uint64_t size,
                  const platform::FileTime& time);
    // A folder stored as an entry of its own (a ZIP name ending in a slash, a RAR folder
    // header, an LHA -lhd- member). Trailing separators are dropped; an empty name is ignored.
    // AddImpliedFolders lists it only when no file implies it already.
    void AddFolderEntry(const uint8_t* name, uint32_t length, const platform::FileTime& time);

private:
    // The indexes of the entries directly inside each folder (key as FindNext takes it).
    void BuildFolderIndex();

    std::vector<CArchiveItem> m_entries;
    // Folder entries of the archive, until AddImpliedFolders merges them into m_entries.
    std::vector<CArchiveItem> m_storedFolders;
    platform::File m_file;
    std::unique_ptr<uint8_t[]> m_work;
    ArchiveStatus m_status = ArchiveStatus::NotThisFormat;
    std::unordered_map<std::u16string, std::vector<uint32_t>> m_folderIndex;
    bool m_indexBuilt = false;
};

// Visits every entry depth first: a folder's files, then each of its folders followed at once by
// that folder's contents (FindNext hands out a folder's files before its folders). The walk keeps
// its own stack because one stored path may nest tens of thousands of folders. The visitor gets
// the whole entry; the find data FindNext fills cuts long names.
template <typename Visit>
void WalkArchiveEntries(CArchiveCataloger& cataloger, Visit visit) {
    struct Frame {
        std::u16string folder;
        uint32_t cursor;
    };
    std::vector<Frame> stack;
    stack.push_back({std::u16string(), 0});
    platform::FindData data;
    while (!stack.empty()) {
        uint32_t cursor = stack.back().cursor;
        if (!cataloger.FindNext(stack.back().folder, &cursor, &data)) {
            stack.pop_back();
            continue;
        }
        stack.back().cursor = cursor;
        const CArchiveItem& item = cataloger.Entries()[cursor - 1];
        visit(item);
        if (item.kind == 1) stack.push_back({item.path + u"\\", 0});
    }
}

// An MS-DOS date (high 16 bits) and time (low 16 bits) as a FILETIME taken as UTC, through
// the variant-time conversion: a date out of range rolls over into the neighbouring month
// (the zero stamp is 1979-11-30); 0 when the time of day is out of range.
platform::FileTime DosStampToFileTime(uint32_t stamp);
