// The ZIP reader: lists an archive from its central directory alone (no local header is read).
//
// End of central directory record (22 bytes, then the archive comment):
//   OFFSET SIZE DESCRIPTION
//        0    4 signature 0x06054B50
//        4    2 number of this disk: must be 0
//        6    2 disk where the central directory starts: must be 0
//        8    2 entries on this disk: must equal the total
//       10    2 total entries
//       12    4 central directory size
//       16    4 central directory offset from the start of the file
//       20    2 comment length; the comment must lie within the file
//
// When a field of the end record is saturated (0xFFFF / 0xFFFFFFFF) and a ZIP64 locator
// (20 bytes: signature 0x07064B50, disk u32, record offset u64, disks u32) sits just before
// it, the ZIP64 end record at that offset (signature 0x06064B50, 56 bytes) gives the disk
// numbers (u32 at 16 and 20), the entry counts (u64 at 24 and 32) and the directory's
// offset (u64 at 48) instead.
//
// Central directory file header (46 bytes, then name, extra field and comment):
//   OFFSET SIZE DESCRIPTION
//        0    4 signature 0x02014B50; anything else ends the list
//       12    2 last modification time (DOS)
//       14    2 last modification date (DOS)
//       24    4 uncompressed size; 0xFFFFFFFF = see the ZIP64 extra field
//       28    2 file name length
//       30    2 extra field length
//       32    2 file comment length
// The ZIP64 extra field (id 0x0001) starts with the 64-bit uncompressed size when the header's
// own field is 0xFFFFFFFF. A name ending in a slash or backslash is a folder entry.
#pragma once

#include <cstdint>

#include "module/scan/archive_cataloger.h"

struct ZipDirectory {
    uint64_t start = 0;  // offset of the first central directory header
    uint64_t end = 0;    // offset where the directory's headers must end (the end records)
};

// Finds and checks the end record; Listed when the archive is acceptable.
ArchiveStatus IsZipArchive(CArchiveCataloger& cataloger, IArchiveSource& source,
                           ZipDirectory* directory);
// Reads the central directory headers; Listed when the list ended at a structure that is
// not a central directory header, Damaged when a header runs past the directory.
ArchiveStatus ReadZipDirectory(CArchiveCataloger& cataloger, IArchiveSource& source,
                               const ZipDirectory& directory);
