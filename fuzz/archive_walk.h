// Shared by the archive reader targets: opens the input as one kind of archive and walks every
// folder the way the scan does. Every entry must be reached exactly once; an entry the walk
// cannot reach would be missing from a catalog, so that is reported as a finding too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "module/scan/archive_cataloger.h"

inline void FuzzArchive(const uint8_t* data, size_t size, uint32_t kind) {
    CMemoryArchiveSource source(data, size);
    CArchiveCataloger cataloger;
    if (!cataloger.OpenSource(source, kind)) return;
    // A stack of its own: one stored path may nest tens of thousands of folders.
    struct Frame {
        std::u16string folder;
        uint32_t cursor;
    };
    std::vector<Frame> stack;
    stack.push_back({std::u16string(), 0});
    platform::FindData found;
    size_t reached = 0;
    while (!stack.empty()) {
        uint32_t cursor = stack.back().cursor;
        if (!cataloger.FindNext(stack.back().folder, &cursor, &found)) {
            stack.pop_back();
            continue;
        }
        stack.back().cursor = cursor;
        ++reached;
        const CArchiveItem& item = cataloger.Entries()[cursor - 1];
        if (item.kind == 1) stack.push_back({item.path + u"\\", 0});
    }
    if (reached != cataloger.Entries().size()) __builtin_trap();
}
