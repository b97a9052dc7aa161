/*
 * Lists the members of an old-format RAR archive by following its chain of block headers.
 * IsRarArchive checks the marker block and the archive header after it, and hands back the offset
 * of the first later block, or 0 when the archive header says the headers are encrypted.
 * ReadRarHeaders starts at that offset and gives each file header's name, unpacked size and time
 * to the cataloger. It moves on to the next block by adding this block's header size and data
 * size. A short read inside a header makes the archive Damaged; a read failure makes it
 * ReadFailed.
 */
#include "module/scan/rar_reader.h"

namespace {

constexpr uint8_t kMarker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr uint8_t kArchiveHeader = 0x73;
constexpr uint8_t kFileHeader = 0x74;
constexpr uint8_t kEndOfArchive = 0x7B;
constexpr uint16_t kLongBlock = 0x8000;
constexpr uint16_t kLargeFile = 0x0100;
constexpr uint16_t kFolderBits = 0x00E0;
constexpr uint16_t kEncryptedHeaders = 0x0080;
constexpr uint32_t kBlockSize = 7;
constexpr uint32_t kFileFieldsSize = 25;
constexpr uint32_t kHighSizesSize = 8;

// Maps a read that did not bring every byte. A failed read stays a read failure; a short read
// means the header claims more bytes than the file holds.
ArchiveStatus FromRead(ReadResult r) {
    return r == ReadResult::Failed ? ArchiveStatus::ReadFailed : ArchiveStatus::Damaged;
}

}  // namespace

ArchiveStatus IsRarArchive(IArchiveSource& source, uint64_t* first) {
    uint8_t block[kBlockSize];
    ReadResult r = ReadExactAt(source, 0, block, kBlockSize);
    if (r == ReadResult::Failed) return ArchiveStatus::ReadFailed;
    // Any result but Ok, a short first read included, turns the file away as not this format,
    // whatever bytes the buffer holds.
    for (uint32_t i = 0; i < kBlockSize; ++i) {
        if (r != ReadResult::Ok || block[i] != kMarker[i]) return ArchiveStatus::NotThisFormat;
    }
    r = ReadExactAt(source, kBlockSize, block, kBlockSize);
    if (r == ReadResult::Failed) return ArchiveStatus::ReadFailed;
    // The block right after the 7-byte marker must be the archive header; its own size is the
    // little-endian value at offset 5.
    if (r != ReadResult::Ok || block[2] != kArchiveHeader) return ArchiveStatus::NotThisFormat;
    const uint16_t size = Le16(block + 5);
    // A size below 7 could not even hold the common block fields, so the file is not taken as RAR.
    if (size < kBlockSize) return ArchiveStatus::NotThisFormat;
    *first = (Le16(block + 3) & kEncryptedHeaders) ? 0 : kBlockSize + uint64_t(size);
    return ArchiveStatus::Listed;
}

ArchiveStatus ReadRarHeaders(CArchiveCataloger& cataloger, IArchiveSource& source,
                             uint64_t first) {
    // Encrypted headers cannot be walked without the password.
    if (first == 0) return ArchiveStatus::Listed;
    // One buffer from the cataloger holds every name in turn; each name is zero-terminated at
    // nameSize before it is handed on.
    uint8_t* name = cataloger.WorkBuffer();
    uint64_t at = first;
    for (;;) {
        uint8_t block[kBlockSize];
        const ReadResult r = ReadExactAt(source, at, block, kBlockSize);
        if (r == ReadResult::Failed) return ArchiveStatus::ReadFailed;
        // A chain that stops exactly at a block boundary without an end block still counts as a
        // complete list.
        if (r == ReadResult::Short) return ArchiveStatus::Listed;
        const uint8_t type = block[2];
        const uint16_t flags = Le16(block + 3);
        const uint32_t headerSize = Le16(block + 5);
        // A header size below 7 is refused before anything else, so each step moves at least 7
        // bytes forward unless the sum wraps.
        if (headerSize < kBlockSize) return ArchiveStatus::Damaged;
        if (type == kEndOfArchive) return ArchiveStatus::Listed;

        uint64_t dataSize = 0;
        if (type == kFileHeader) {
            uint8_t fields[kFileFieldsSize];
            // A file header needs its 25 fixed bytes after the 7 common ones; fields[13] and
            // fields[19] are block offsets 20 and 26.
            if (headerSize < kBlockSize + kFileFieldsSize) return ArchiveStatus::Damaged;
            const ReadResult rf = ReadExactAt(source, at + kBlockSize, fields, kFileFieldsSize);
            if (rf != ReadResult::Ok) return FromRead(rf);
            uint64_t packed = Le32(fields);
            uint64_t unpacked = Le32(fields + 4);
            const uint32_t stamp = Le32(fields + 13);
            const uint32_t nameSize = Le16(fields + 19);
            uint32_t nameAt = kBlockSize + kFileFieldsSize;
            // Large files add the high 32 bits of both sizes and push the name from offset 32 to
            // 40. For example, low packed 0x10 with high 1 gives 0x100000010.
            if (flags & kLargeFile) {
                uint8_t high[kHighSizesSize];
                if (headerSize < nameAt + kHighSizesSize) return ArchiveStatus::Damaged;
                const ReadResult rh = ReadExactAt(source, at + nameAt, high, kHighSizesSize);
                if (rh != ReadResult::Ok) return FromRead(rh);
                packed |= uint64_t(Le32(high)) << 32;
                unpacked |= uint64_t(Le32(high + 4)) << 32;
                nameAt += kHighSizesSize;
            }
            // The earlier checks guarantee headerSize >= nameAt, so this subtraction cannot wrap;
            // the name must end within the header.
            if (nameSize > headerSize - nameAt) return ArchiveStatus::Damaged;
            const ReadResult rn = ReadExactAt(source, at + nameAt, name, nameSize);
            if (rn != ReadResult::Ok) return FromRead(rn);
            name[nameSize] = 0;
            // Packed data is stepped over only when the long-block flag says that a data size is
            // present.
            if (flags & kLongBlock) dataSize = packed;
            // A header is a folder only when all three bits are set. For example, flags 0x00E0
            // give a folder entry, while 0x0020 or 0x00C0 give a file.
            if ((flags & kFolderBits) != kFolderBits) {
                cataloger.AddEntry(name, nameSize, unpacked, DosStampToFileTime(stamp));
            } else {
                cataloger.AddFolderEntry(name, nameSize, DosStampToFileTime(stamp));
            }
        } else if (flags & kLongBlock) {
            uint8_t add[4];
            if (headerSize < kBlockSize + 4) return ArchiveStatus::Damaged;
            const ReadResult ra = ReadExactAt(source, at + kBlockSize, add, sizeof add);
            if (ra != ReadResult::Ok) return FromRead(ra);
            dataSize = Le32(add);
        }
        // A next position that is not past this one (only by wrapping) would loop for ever.
        const uint64_t next = at + headerSize + dataSize;
        if (next <= at) return ArchiveStatus::Damaged;
        at = next;
    }
}
