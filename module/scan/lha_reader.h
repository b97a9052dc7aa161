// The LHA reader: walks the chain of member headers from the start of the file, levels 0, 1
// and 2 each by its own layout. A level-3 or unknown header ends the list. Method identifiers
// of the forms -lh?- and -lz?- are accepted; a folder member (-lhd-) is handed to the
// cataloger as a folder entry, which lists it when no file inside implies it. A -lhd- member
// whose name reads "link|target" is a symbolic link: it is listed as a file named link.
//
// The first 22 bytes are common to every level (little-endian):
//   OFFSET SIZE DESCRIPTION
//        0    1 level 0/1: header size, the 2 bytes at 0 and 1 not counted
//        0    2 level 2: size of the whole header, extended headers included
//        2    5 method identifier, "-lh5-" and the like
//        7    4 packed size (level 1: the extended headers included)
//       11    4 uncompressed size
//       15    4 level 0/1: DOS time (low 16 bits) and date (high 16 bits); level 2: Unix time
//       20    1 header level
//       21    1 level 0/1: name length, the name follows
// Level 0: name, CRC (2), optional extension up to the header size; data at header size + 2.
// Level 1: name, CRC (2), OS (1), size of the first extended header (2) at header size; the
//          extended headers follow the base header and are counted in the packed size.
// Level 2: CRC (2) at 21, OS (1) at 23, size of the first extended header (2) at 24; the
//          extended headers follow at 26, within the header size; data at the header size.
// An extended header: type (1), data, size of the next one (2, 0 = last). Type 0x01 holds the
// file name, 0x02 the folder path with 0xFF between its parts, 0x42 64-bit packed and
// uncompressed sizes.
#pragma once

#include "module/scan/archive_cataloger.h"

// Listed when the first header carries an accepted method identifier.
ArchiveStatus IsLhaArchive(IArchiveSource& source);
// Lists the members. Damaged when a header does not fit its own sizes or has an unknown level;
// the members before it are kept either way.
ArchiveStatus ReadLhaHeaders(CArchiveCataloger& cataloger, IArchiveSource& source);
