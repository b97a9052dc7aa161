/*
 * Lists a ZIP archive's entries into the cataloger from its central directory alone. IsZipArchive
 * first tries an end record at the file's very end, then searches the file's tail for one.
 * CheckEndRecord follows the record, or a ZIP64 locator and record when a field is saturated, to
 * where the directory starts and must end, and stores both in the ZipDirectory. ReadZipDirectory
 * is then called with that directory: it walks the headers from the start and hands each name,
 * size and DOS time to the cataloger. Both functions use the cataloger's work buffer, the first
 * for the search window and the second for each name.
 */
#include "module/scan/zip_reader.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint32_t kHeaderSignature = 0x02014B50;
constexpr uint32_t kEndSize = 22;
constexpr uint32_t kZip64LocatorSize = 20;
constexpr uint32_t kZip64EndSize = 56;
constexpr uint32_t kHeaderSize = 46;
constexpr uint16_t kZip64ExtraId = 0x0001;

ArchiveStatus FromRead(ReadResult r, ArchiveStatus onShort) {
    // A read that failed outright is reported as ReadFailed. A short read, where the file ended
    // early, becomes whatever status the caller passes in.
    return r == ReadResult::Failed ? ArchiveStatus::ReadFailed : onShort;
}

// Checks the end record found at offset `at` and, when it is acceptable, where its central
// directory lies. NotThisFormat for a record that does not describe a directory here.
ArchiveStatus CheckEndRecord(IArchiveSource& source, uint64_t at, const uint8_t* record,
                             ZipDirectory* directory) {
    // Field offsets follow the end-record table. end starts at the record's own offset, which is
    // where the directory must stop when there is no ZIP64 record.
    uint64_t disk = Le16(record + 4);
    uint64_t directoryDisk = Le16(record + 6);
    uint64_t entriesHere = Le16(record + 8);
    uint64_t entries = Le16(record + 10);
    uint64_t offset = Le32(record + 16);
    uint64_t end = at;

    const bool saturated = disk == 0xFFFF || directoryDisk == 0xFFFF || entriesHere == 0xFFFF ||
                           entries == 0xFFFF || offset == 0xFFFFFFFF;
    // If the locator is missing (a short read, or another signature), the saturated 16- and 32-bit
    // values are checked below exactly as they are.
    if (saturated && at >= kZip64LocatorSize) {
        uint8_t locator[kZip64LocatorSize];
        const ReadResult r = ReadExactAt(source, at - kZip64LocatorSize, locator, sizeof locator);
        if (r == ReadResult::Failed) return ArchiveStatus::ReadFailed;
        if (r == ReadResult::Ok && Le32(locator) == kZip64LocatorSignature) {
            const uint64_t recordAt = Le64(locator + 8);
            uint8_t zip64[kZip64EndSize];
            // The first test guards the subtraction. The second requires the 56-byte record to end
            // at or before the locator: with the locator at 1000, the record may start at 944 at
            // most.
            if (at - kZip64LocatorSize < kZip64EndSize ||
                recordAt > at - kZip64LocatorSize - kZip64EndSize) {
                return ArchiveStatus::NotThisFormat;
            }
            const ReadResult r64 = ReadExactAt(source, recordAt, zip64, sizeof zip64);
            if (r64 != ReadResult::Ok) return FromRead(r64, ArchiveStatus::NotThisFormat);
            if (Le32(zip64) != kZip64EndSignature) return ArchiveStatus::NotThisFormat;
            disk = Le32(zip64 + 16);
            directoryDisk = Le32(zip64 + 20);
            entriesHere = Le64(zip64 + 24);
            entries = Le64(zip64 + 32);
            offset = Le64(zip64 + 48);
            // With a ZIP64 record, the directory must end where that record begins rather than at
            // the 22-byte record.
            end = recordAt;
        }
    }
    // Only single-disk archives are accepted: both disk numbers must be zero and the two entry
    // counts must be equal.
    if (disk != 0 || directoryDisk != 0 || entriesHere != entries) {
        return ArchiveStatus::NotThisFormat;
    }
    // The directory needs room for at least one signature before end. An archive with no entries,
    // whose directory offset equals end, is therefore refused.
    if (offset >= end || end - offset < 4) return ArchiveStatus::NotThisFormat;
    uint8_t signature[4];
    const ReadResult r = ReadExactAt(source, offset, signature, sizeof signature);
    if (r != ReadResult::Ok) return FromRead(r, ArchiveStatus::NotThisFormat);
    if (Le32(signature) != kHeaderSignature) return ArchiveStatus::NotThisFormat;
    directory->start = offset;
    directory->end = end;
    return ArchiveStatus::Listed;
}

// The 64-bit uncompressed size from a ZIP64 extra field, or `size` unchanged.
uint64_t Zip64Size(const uint8_t* extra, uint32_t length, uint64_t size) {
    uint32_t i = 0;
    // i never passes length, because a block is skipped only when its n fits; so the subtraction
    // cannot wrap. Worked example: length 12, id 1, n 8 returns bytes 4 to 11.
    while (length - i >= 4) {
        const uint16_t id = Le16(extra + i);
        const uint16_t n = Le16(extra + i + 2);
        i += 4;
        if (n > length - i) break;
        if (id == kZip64ExtraId && n >= 8) return Le64(extra + i);
        i += n;
    }
    return size;
}

}  // namespace

ArchiveStatus IsZipArchive(CArchiveCataloger& cataloger, IArchiveSource& source,
                           ZipDirectory* directory) {
    uint64_t size = 0;
    if (!source.GetSize(&size)) return ArchiveStatus::ReadFailed;
    if (size < kEndSize) return ArchiveStatus::NotThisFormat;

    // The usual case first: no archive comment, the end record is the file's last 22 bytes.
    uint8_t record[kEndSize];
    // Fast path: the last 22 bytes form an end record with a comment length of zero.
    const ReadResult r = ReadExactAt(source, size - kEndSize, record, kEndSize);
    if (r != ReadResult::Ok) return FromRead(r, ArchiveStatus::NotThisFormat);
    if (Le32(record) == kEndSignature && Le16(record + 20) == 0) {
        const ArchiveStatus s = CheckEndRecord(source, size - kEndSize, record, directory);
        // Listed or ReadFailed ends the search at once; a rejected candidate falls through to the
        // window search.
        if (s != ArchiveStatus::NotThisFormat) return s;
    }

    // Otherwise search the last 65,558 bytes (the most a record and its comment can take).
    // Candidates are tried from the start of that window; one is taken only when its comment
    // ends within the file and its directory checks out.
    const uint32_t n = uint32_t(std::min<uint64_t>(size, CArchiveCataloger::kWorkBufferSize));
    const uint64_t base = size - n;
    uint8_t* window = cataloger.WorkBuffer();
    const ReadResult rw = ReadExactAt(source, base, window, n);
    if (rw != ReadResult::Ok) return FromRead(rw, ArchiveStatus::NotThisFormat);
    // Candidates are tried from the lowest offset up, and the first one CheckEndRecord accepts
    // wins.
    for (uint32_t i = 0; i + kEndSize <= n; ++i) {
        if (Le32(window + i) != kEndSignature) continue;
        const uint32_t comment = Le16(window + i + 20);
        // The record and its comment must end within the file. At i = n - 30, a comment of 8 bytes
        // fits exactly, while one of 10 bytes is skipped.
        if (uint64_t(i) + kEndSize + comment > n) continue;
        const ArchiveStatus s = CheckEndRecord(source, base + i, window + i, directory);
        if (s != ArchiveStatus::NotThisFormat) return s;
    }
    return ArchiveStatus::NotThisFormat;
}

ArchiveStatus ReadZipDirectory(CArchiveCataloger& cataloger, IArchiveSource& source,
                               const ZipDirectory& directory) {
    // Each name overwrites the search window IsZipArchive left in the work buffer; that window is
    // no longer needed once the directory holds its offsets. extra is reused from one header to
    // the next.
    uint8_t* name = cataloger.WorkBuffer();
    std::vector<uint8_t> extra;
    uint64_t at = directory.start;
    for (;;) {
        uint8_t header[kHeaderSize];
        const ReadResult r = ReadExactAt(source, at, header, kHeaderSize);
        if (r == ReadResult::Failed) return ArchiveStatus::ReadFailed;
        // A short read or a foreign signature ends the list normally. The entry count from the end
        // record is not compared with the headers read.
        if (r == ReadResult::Short || Le32(header) != kHeaderSignature) return ArchiveStatus::Listed;

        const uint32_t nameLength = Le16(header + 28);
        const uint32_t extraLength = Le16(header + 30);
        const uint32_t commentLength = Le16(header + 32);
        // Each length is at most 65535, so the sum cannot overflow 64 bits.
        const uint64_t next = at + kHeaderSize + nameLength + extraLength + commentLength;
        if (at >= directory.end || next > directory.end) return ArchiveStatus::Damaged;

        const ReadResult rn = ReadExactAt(source, at + kHeaderSize, name, nameLength);
        if (rn != ReadResult::Ok) return FromRead(rn, ArchiveStatus::Damaged);
        // The name is zero-terminated in the buffer, and its length is passed along as well.
        name[nameLength] = 0;

        uint64_t size = Le32(header + 24);
        // Without a ZIP64 block of at least 8 bytes, 0xFFFFFFFF stays as the size.
        if (size == 0xFFFFFFFF && extraLength > 0) {
            extra.resize(extraLength);
            const ReadResult re =
                ReadExactAt(source, at + kHeaderSize + nameLength, extra.data(), extraLength);
            if (re != ReadResult::Ok) return FromRead(re, ArchiveStatus::Damaged);
            size = Zip64Size(extra.data(), extraLength, size);
        }
        at = next;

        const bool folder =
            nameLength > 0 && (name[nameLength - 1] == '/' || name[nameLength - 1] == '\\');
        // The date at 14 goes in the high half and the time at 12 in the low half. Worked example:
        // date 0x5A21 and time 0x6000 give 0x5A216000.
        const uint32_t stamp = (uint32_t(Le16(header + 14)) << 16) | Le16(header + 12);
        if (folder) {
            cataloger.AddFolderEntry(name, nameLength, DosStampToFileTime(stamp));
        } else {
            cataloger.AddEntry(name, nameLength, size, DosStampToFileTime(stamp));
        }
    }
}
