// The RAR reader for the block format of RAR 1.5 to 4.x (marker block 52 61 72 21 1A 07 00).
// It walks the chain of block headers from the start of the file and jumps over everything
// that is not a file header, packed data included. The newer format (marker ... 07 01 00) is
// not this format.
//
// Every block starts with 7 bytes:
//   OFFSET SIZE DESCRIPTION
//        0    2 header CRC (0x6152 in the marker block)
//        2    1 type: 0x72 marker, 0x73 archive header, 0x74 file header, 0x7B end of archive
//        3    2 flags: 0x8000 a 4-byte data size follows at offset 7 (long block)
//        5    2 header size, these 7 bytes included; never below 7
// The archive header's flag 0x0080 means every later header is encrypted: nothing to list.
//
// File header (type 0x74), after the 7 bytes:
//   OFFSET SIZE DESCRIPTION
//        7    4 packed size (low 32 bits): the data that follows the header
//       11    4 unpacked size (low 32 bits)
//       20    4 file time: DOS time in the low 16 bits, DOS date in the high 16 bits
//       26    2 name size
//       28    4 attributes
//       32    8 with flag 0x0100 (large file): high 32 bits of packed, then of unpacked size
//    32/40    n name; then salt, extended time and the like up to the header size
// Flags 0x00E0 all set mark a folder, handed on as a folder entry. The name is taken up to its first zero
// byte, so of an ANSI name followed by its Unicode form only the ANSI part is used.
#pragma once

#include <cstdint>

#include "module/scan/archive_cataloger.h"

// Checks the marker block and the archive header; Listed when acceptable, with *first the
// offset of the block after the archive header (0 when its headers are encrypted).
ArchiveStatus IsRarArchive(IArchiveSource& source, uint64_t* first);
// Lists the file headers from *first on. Damaged when a header does not fit its own size or
// the chain would not move forward; the entries before it are kept either way.
ArchiveStatus ReadRarHeaders(CArchiveCataloger& cataloger, IArchiveSource& source,
                             uint64_t first);
