/*
 * Reads and writes the export format laid out in export_file.h. One CExportFileInfo is driven
 * through OpenForExamination, Recognise and List in that order. The first opens the file and
 * records its size and write time, the second checks the four-byte magic and sets the version, and
 * the third walks the disk records into m_entries, noting where each record's data starts; either
 * later step closes the file when it fails. The free functions handle string fields and blocks
 * that carry a size and its complement: export writes blocks with WriteFileBlock, and import reads
 * them back with CopyBlocksBack from an entry's recorded position.
 */
#include "module/exchange/export_file.h"

#include <cstring>
#include <memory>
#include <new>

#include "platform/text.h"
#include "platform/time.h"

using platform::FileHandle;
using platform::SeekFrom;

namespace {

// Builds the value lowest byte first whatever the host order: bytes 01 02 00 00 give 0x201, that
// is 513.
uint32_t LoadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Inverse of LoadU32, so a value stored here and loaded there comes back unchanged.
void StoreU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Reads up to n bytes; the count actually read, or -1 when the read itself failed.
int64_t ReadSome(FileHandle file, void* buffer, uint32_t n) {
    uint32_t done = 0;
    // A short count is not an error here; callers compare the result with what they asked for,
    // which is how an end of file is told apart from a failed read.
    if (!platform::Files().read(file, buffer, n, &done)) return -1;
    return done;
}

bool Tell(FileHandle file, uint64_t* position) {
    return platform::SeekFile(file, 0, SeekFrom::Current, position);
}

// Landing anywhere other than the requested position counts as failure.
bool SeekTo(FileHandle file, uint64_t position) {
    uint64_t landed = 0;
    return platform::SeekFile(file, int64_t(position), SeekFrom::Begin, &landed) &&
           landed == position;
}

}  // namespace

bool CExportFileInfo::OpenForExamination(const std::u16string& path) {
    // Closing first means a failed open leaves the object closed rather than still holding the
    // previous file.
    Close();
    if (!m_file.Open(path.c_str(), platform::kAccessRead, platform::kShareRead,
                     platform::Disposition::OpenExisting)) {
        return false;
    }
    // A size that cannot be read becomes 0; List reads the size again before it bounds anything by
    // it.
    if (!platform::GetFileSize(m_file.Get(), &m_fileSize)) m_fileSize = 0;
    platform::FileTime written;
    // When the write time cannot be read, the date text of an earlier file stays as it was.
    if (platform::GetFileWriteTime(m_file.Get(), &written)) {
        m_exportDateText = platform::FormatLocalTime(written);
    }
    return true;
}

void CExportFileInfo::Close() {
    m_file.Reset();
    m_fileSize = 0;
}

bool CExportFileInfo::Recognise() {
    // Reset first so that a failed recognition never keeps the version of an earlier file.
    m_version = kExportVersionUnknown;
    m_typeText = kTypeTextUnknown;
    uint8_t magic[4];
    if (!m_file.IsValid() || !platform::SeekFile(m_file.Get(), 0, SeekFrom::Begin) ||
        ReadSome(m_file.Get(), magic, 4) != 4) {
        Close();
        return false;
    }
    // Version 2.1 files start with "VN10", so the magic does not spell the version it stands for.
    if (std::memcmp(magic, "VN10", 4) == 0) {
        m_version = kExportVersion21;
        m_typeText = kTypeText21;
    } else if (std::memcmp(magic, "VN30", 4) == 0) {
        m_version = kExportVersion30;
        m_typeText = kTypeText30;
    } else {
        Close();
        return false;
    }
    return true;
}

bool CExportFileInfo::List() {
    // Cleared so that listing the same file a second time does not add its disks twice.
    m_entries.clear();
    m_diskCount = 0;
    // The seek skips the four magic bytes, so List does not depend on where Recognise left the
    // file pointer.
    if (!m_file.IsValid() || !platform::GetFileSize(m_file.Get(), &m_fileSize) ||
        !SeekTo(m_file.Get(), 4)) {
        Close();
        return false;
    }
    bool clean = false;
    if (m_version == kExportVersion30) {
        // The corrupted text is set before listing and replaced only on success, so a file that
        // fails part way shows as corrupted.
        m_typeText = kTypeText30Corrupted;
        clean = List30();
        if (clean) m_typeText = kTypeText30;
    } else if (m_version == kExportVersion21) {
        m_typeText = kTypeText21Corrupted;
        clean = List21();
        if (clean) m_typeText = kTypeText21;
    }
    // An unrecognised version lists nothing, so it is closed as well.
    if (!clean) Close();
    return clean;
}

bool CExportFileInfo::List30() {
    const FileHandle file = m_file.Get();
    // Fewer than four bytes where a record's type would start end the listing successfully; a
    // short read anywhere later in the record fails it.
    for (;;) {
        uint8_t head[8];
        if (ReadSome(file, head, 4) != 4) return true;  // the end of the last record
        CExportDiskEntry entry;
        entry.m_type = LoadU32(head);
        if (ReadSome(file, head, 8) != 8) return false;
        // The date is stored low word first, in the order the exporter writes the two halves.
        entry.m_date = platform::FileTime{LoadU32(head), LoadU32(head + 4)};
        // m_dataPosition is taken after the three strings, so it points at the table block header
        // that CopyBlocksBack seeks to.
        if (!ReadStringField(file, m_fileSize, &entry.m_name) ||
            !ReadStringField(file, m_fileSize, &entry.m_group) ||
            !ReadStringField(file, m_fileSize, &entry.m_description) ||
            !Tell(file, &entry.m_dataPosition)) {
            return false;
        }
        // The entry is kept before its blocks are checked, so a file cut inside a block header
        // still shows this disk, but m_diskCount does not count it and RunImport stops before it.
        m_entries.push_back(std::move(entry));
        // Both block headers must be there; the blocks themselves are checked on import, so a
        // file cut short inside its last block still lists.
        for (int block = 0; block < 2; ++block) {
            if (ReadSome(file, head, 8) != 8) return false;
            // Skips each block body by its size word alone; the complement is checked only by
            // CopyOneBlock on import.
            if (!platform::SeekFile(file, LoadU32(head), SeekFrom::Current)) return false;
        }
        ++m_diskCount;
    }
}

bool CExportFileInfo::List21() {
    const FileHandle file = m_file.Get();
    for (;;) {
        uint8_t head[9];
        if (ReadSome(file, head, 9) != 9) return true;  // a trailing fragment is ignored
        const uint32_t dataSize = LoadU32(head + 4);
        const uint8_t nameLength = head[8];
        if (std::memcmp(head, "VNCF", 4) != 0 || dataSize == 0 || nameLength == 0) return false;
        // 255 bytes hold any name, because the length is a single byte.
        char name[255];
        if (ReadSome(file, name, nameLength) != nameLength) return false;
        CExportDiskEntry entry;
        entry.m_name = platform::FromAnsi(name, nameLength);
        entry.m_type = 12;
        entry.m_dataSize = dataSize;
        // For 2.1 the position is the start of the data block, right after the name, which
        // ReadFolderTree takes as the base of every offset.
        if (!Tell(file, &entry.m_dataPosition)) return false;
        m_entries.push_back(std::move(entry));
        ++m_diskCount;
        if (!platform::SeekFile(file, dataSize, SeekFrom::Current)) return false;
    }
}

// The bounds check uses the position after the count: in a 100-byte file at position 40, a count
// of 62 fails and 60 passes, before anything is allocated.
bool ReadStringField(FileHandle file, uint64_t fileSize, std::u16string* text) {
    uint8_t head[4];
    uint64_t position = 0;
    if (ReadSome(file, head, 4) != 4 || !Tell(file, &position)) return false;
    const uint32_t bytes = LoadU32(head);
    if (bytes == 0 || bytes % 2 != 0 || position > fileSize || bytes > fileSize - position) {
        return false;
    }
    // The count is even, so bytes / 2 characters take exactly the bytes read.
    std::u16string field(bytes / 2, u'\0');
    if (ReadSome(file, field.data(), bytes) != bytes) return false;
    // The bytes are little-endian UTF-16, which is the memory order on every target we build.
    if (field.back() != u'\0') return false;
    // The NUL is part of the stored count but not of the text: a 2-byte field holds only the NUL
    // and gives an empty string.
    field.pop_back();
    *text = std::move(field);
    return true;
}

bool WriteStringField(FileHandle file, const std::u16string& text) {
    uint8_t head[4];
    // The count includes the NUL that c_str supplies, so an empty group is written as count 2
    // followed by one NUL character.
    StoreU32(head, uint32_t(2 * (text.size() + 1)));
    return platform::WriteExact(file, head, 4) &&
           platform::WriteExact(file, text.c_str(), uint32_t(2 * (text.size() + 1)));
}

bool WriteFileBlock(FileHandle out, const std::u16string& path) {
    // Tables held open by the module keep write access, so reading them needs write sharing.
    platform::File in;
    if (!in.Open(path.c_str(), platform::kAccessRead, platform::kShareRead | platform::kShareWrite,
                 platform::Disposition::OpenExisting)) {
        return false;
    }
    uint64_t size = 0;
    // Empty files are refused, and a size above 32 bits cannot go into the u32 header.
    if (!platform::GetFileSize(in.Get(), &size) || size == 0 || size > 0xFFFFFFFFu) return false;
    uint8_t head[8];
    StoreU32(head, uint32_t(size));
    // The complement lets the reader reject a damaged header: for size 5 the second word is
    // 0xFFFFFFFA.
    StoreU32(head + 4, ~uint32_t(size));
    if (!platform::WriteExact(out, head, 8)) return false;
    // The nothrow allocation turns a memory shortage into a plain false.
    std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[kExportCopyChunk]);
    if (!chunk) return false;
    uint64_t copied = 0;
    for (;;) {
        const int64_t got = ReadSome(in.Get(), chunk.get(), kExportCopyChunk);
        if (got < 0) return false;
        if (got == 0) break;
        // Never write more than the size announced in the header, even if the file grew.
        if (copied + uint64_t(got) > size) return false;
        if (!platform::WriteExact(out, chunk.get(), uint32_t(got))) return false;
        copied += uint64_t(got);
    }
    // A file that shrank after its header was written ends with fewer bytes than announced and
    // fails here.
    return copied == size;
}

namespace {

// The output file is created only after the header and its bounds pass, so a bad header leaves no
// new file behind.
uint32_t CopyOneBlock(FileHandle in, uint64_t fileSize, const std::u16string& path,
                      uint8_t* chunk) {
    uint8_t head[8];
    uint64_t position = 0;
    if (ReadSome(in, head, 8) != 8 || !Tell(in, &position)) return kImportErrRead;
    const uint32_t size = LoadU32(head);
    if (LoadU32(head + 4) != ~size) return kImportErrComplement;
    // A block that runs past the end of the file is a short read before anything is created.
    if (position > fileSize || size > fileSize - position) return kImportErrRead;
    platform::File out;
    // CreateAlways replaces any file already at the path.
    if (!out.Open(path.c_str(), platform::kAccessWrite, platform::kShareRead,
                  platform::Disposition::CreateAlways)) {
        return kImportErrCreate;
    }
    uint32_t left = size;
    while (left > 0) {
        // Copies in chunks of at most kExportCopyChunk: a 600000-byte block goes as 262144, 262144
        // and 75712 bytes.
        const uint32_t n = left < kExportCopyChunk ? left : kExportCopyChunk;
        if (ReadSome(in, chunk, n) != n) return kImportErrRead;
        if (!platform::WriteExact(out.Get(), chunk, n)) return kImportErrWrite;
        left -= n;
    }
    return 0;
}

}  // namespace

uint32_t CopyBlocksBack(const CExportFileInfo& info, const CExportDiskEntry& entry,
                        const std::u16string& prefix) {
    const FileHandle in = info.Handle();
    // The table block and then the index block are read in sequence from this position, the order
    // in which export wrote them.
    if (!SeekTo(in, entry.m_dataPosition)) return kImportErrSeek;
    std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[kExportCopyChunk]);
    if (!chunk) return kImportErrMemory;
    const std::u16string tablePath = prefix + u".tbl";
    const std::u16string indexPath = prefix + u".idx";
    uint32_t code = CopyOneBlock(in, info.FileSize(), tablePath, chunk.get());
    // The index is copied only after the table succeeded, so the first failing step decides the
    // code.
    if (code == 0) code = CopyOneBlock(in, info.FileSize(), indexPath, chunk.get());
    if (code != 0) {
        // The names are new, so deleting one that was never created is harmless. The error of
        // the failed step is what the caller wants to know.
        const uint32_t error = platform::GetLastError();
        platform::DeleteFile(tablePath.c_str());
        platform::DeleteFile(indexPath.c_str());
        // Restoring the error after the deletes keeps it for the caller, whose NoteWriteError
        // reads it.
        platform::SetLastError(error);
    }
    return code;
}
