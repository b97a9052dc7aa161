// Export files (".vnx"): catalogs carried between databases.
//
// Version 3.0 is written; versions 3.0 and 2.1 are read. All integers are little-endian.
//
// Version 3.0
//   OFFSET  SIZE   DESCRIPTION
//   0       4      "VN30"
//   4       ...    disk records back to back, up to the end of the file (no count)
// Disk record
//   type         4       disk type code of "data_disks"
//   date         8       FILETIME (UTC) of the disk
//   name         string  disk name
//   group        string  name of the disk's group; empty when it has none
//   description  string  disk description
//   table block  8 + n   u32 n, u32 ~n, then the n bytes of the disk's .tbl file
//   index block  8 + m   the same for the .idx file
// String field: u32 byte count L (even, non-zero), then L bytes of UTF-16LE ending in one NUL.
//
// Version 2.1
//   OFFSET  SIZE   DESCRIPTION
//   0       4      "VN10"
//   4       ...    disk records back to back
// Disk record
//   0       4      "VNCF"
//   4       4      u32 data size, never 0
//   8       1      u8 name length, never 0
//   9       n      disk name in the ANSI code page, no terminator
//   9 + n   size   data block: bytes 0..11 unused, the root folder list at byte 12
// Folder list (offsets relative to the data block)
//   0       4      u32 item count
//   4       4      unused
//   8       ...    item records back to back
// Item record
//   0       2      u16 record length = 24 + name length (name length below 260)
//   2       1      kind: 0 file, 1 folder, 3 archive
//   2       2      the same two bytes read as u16: non-zero when the item has a child list
//   4       4      u32 offset of the child folder list; 0xFFFFFFFF for an empty list
//   8       4      size, low 32 bits
//   12      4      size, high 32 bits
//   16      8      FILETIME, copied unchanged
//   24      n      item name in the ANSI code page, no terminator
//
// Every length, count and offset read from a file is checked against the bytes that are really
// there before anything is allocated or read, so a damaged file fails cleanly.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/types.h"

enum : uint32_t { kExportVersionUnknown = 0, kExportVersion21 = 1, kExportVersion30 = 2 };
enum : uint32_t { kImportDuplicates = 1, kSkipDuplicates = 2 };

// Result codes of a disk import; 0 is success. Shown to the user as "(0x%08X)".
enum : uint32_t {
    kImportErrDisksTable = 0x807F0001,
    kImportErrDiskLookup = 0x807F0002,
    kImportErrTableName = 0x807F0003,
    kImportErrRead = 0x807F0004,
    kImportErrWrite = 0x807F0005,
    kImportErrSeek = 0x807F0006,
    kImportErrComplement = 0x807F0007,
    kImportErrCreate = 0x807F0008,
    kImportErrMemory = 0x807F0009,
    kImportErrGroupsTable = 0x807F000A,
    kImportErrGroupLookup = 0x807F000B,
};

inline constexpr uint32_t kExportCopyChunk = 262144;
// Deeper 2.1 folder trees than this are taken as damage: no real disk nests so far.
inline constexpr uint32_t kMaxFolderDepth = 10000;

inline constexpr const char16_t* kTypeTextUnknown = u"Unknown";
inline constexpr const char16_t* kTypeText21 = u"Vornic 2.1 Export file";
inline constexpr const char16_t* kTypeText30 = u"Vornic 3.0 Export file";
inline constexpr const char16_t* kTypeText21Corrupted = u"Vornic 2.1 Export file (Corrupted)";
inline constexpr const char16_t* kTypeText30Corrupted = u"Vornic 3.0 Export file (Corrupted)";

// One disk listed from an export file.
struct CExportDiskEntry {
    std::u16string m_name;
    std::u16string m_group;        // 3.0 only
    std::u16string m_description;  // 3.0 only
    platform::FileTime m_date;     // 3.0 only
    // File offset of the table block (3.0) or of the data block (2.1). Kept in 64 bits so that
    // export files above 4 GiB are read where they really are.
    uint64_t m_dataPosition = 0;
    uint32_t m_dataSize = 0;  // 2.1: size of the data block
    uint32_t m_type = 0;      // 12 ("Various") for every 2.1 disk
    uint32_t m_selected = 0;  // set by the caller; only selected entries are imported
};

// An export file being examined and imported.
class CExportFileInfo {
public:
    // Closes any previous file and opens this one for reading; on success the export date text
    // is the file's last-write time in local time ("%c").
    bool OpenForExamination(const std::u16string& path);
    // Reads the magic and sets version and type text; an unrecognised file is closed.
    bool Recognise();
    // Lists every disk record into the entries; a corrupted file is closed (the entries read
    // before the fault stay) and false comes back.
    bool List();
    void Close();

    bool IsOpen() const { return m_file.IsValid(); }
    platform::FileHandle Handle() const { return m_file.Get(); }
    uint64_t FileSize() const { return m_fileSize; }

    int32_t m_diskCount = 0;
    std::u16string m_typeText = kTypeTextUnknown;
    uint32_t m_version = kExportVersionUnknown;
    std::u16string m_exportDateText;
    uint32_t m_duplicatesMode = kImportDuplicates;
    uint32_t m_imported = 0;
    uint32_t m_notImported = 0;
    uint32_t m_errors = 0;
    // The Win32 code of the write to the database that ended the last import (0: none) and
    // the index of the entry it was importing.
    uint32_t m_writeError = 0;
    int32_t m_writeErrorEntry = -1;
    std::vector<CExportDiskEntry> m_entries;

private:
    bool List30();
    bool List21();

    platform::File m_file;
    uint64_t m_fileSize = 0;
};

// Reads a string field at the current position of a file whose size is fileSize. False when the
// field is invalid or runs past the end of the file; nothing is allocated for a count that the
// file cannot hold.
bool ReadStringField(platform::FileHandle file, uint64_t fileSize, std::u16string* text);

// Writes a string field; true only when every byte was written.
bool WriteStringField(platform::FileHandle file, const std::u16string& text);

// Writes the file at path as a block (size, complement, bytes). Fails for a missing, unreadable
// or empty file, a short write, or a file whose length changed while it was copied.
bool WriteFileBlock(platform::FileHandle out, const std::u16string& path);

// Copies the table and index blocks of a 3.0 entry to prefix + ".tbl" / ".idx". Returns 0 or
// an import result code; on failure the files created for this disk are deleted.
uint32_t CopyBlocksBack(const CExportFileInfo& info, const CExportDiskEntry& entry,
                        const std::u16string& prefix);

// Receives the items of a 2.1 folder tree, parents before children.
class IFolderTreeSink {
public:
    virtual ~IFolderTreeSink() = default;
    // Adds one item; returns its new row id, or 0 when it could not be added (which fails the
    // disk). type is the catalog item type (1 to 7 after the archive offset).
    virtual uint32_t AddItem(uint8_t type, const std::u16string& name, uint32_t sizeLow,
                             uint32_t sizeHigh, const platform::FileTime& date,
                             uint32_t parentId) = 0;
};

// Reads the folder tree of a 2.1 entry depth first, in file order, handing every item to the
// sink. A cancel request stops after the current item and counts as success. Fails on any
// damage: short reads, offsets outside the data block, unknown kinds, a list that is reached
// twice (a cycle), more items than the block can hold, or more than kMaxFolderDepth levels.
bool ReadFolderTree(const CExportFileInfo& info, const CExportDiskEntry& entry,
                    IFolderTreeSink& sink, const std::atomic<bool>* cancel);
