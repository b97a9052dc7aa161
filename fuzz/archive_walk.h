// Shared by the archive reader targets: opens the input as one kind of archive and walks every
// folder the way the scan does. Every entry must be reached exactly once; an entry the walk
// cannot reach would be missing from a catalog, so that is reported as a finding too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/scan/archive_cataloger.h"

inline void FuzzArchive(const uint8_t* data, size_t size, uint32_t kind) {
    CMemoryArchiveSource source(data, size);
    CArchiveCataloger cataloger;
    if (!cataloger.OpenSource(source, kind)) return;
    size_t reached = 0;
    WalkArchiveEntries(cataloger, [&reached](const CArchiveItem&) { ++reached; });
    if (reached != cataloger.Entries().size()) __builtin_trap();
}
