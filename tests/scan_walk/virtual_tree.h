// A folder tree that exists only in memory, served through the file layer's method table to
// the scan's FindFirst/FindNext calls. Patterns under "V:" come from the tree; every other
// call (the table files, temp folders) goes to the real backend. It lets a test give a folder
// any listing error, size or time that a real disk could produce.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/file.h"

struct VirtualFolder {
    std::vector<platform::FindData> entries;  // in delivery order, without "." and ".."
    uint32_t firstError = 0;                  // FindFirst fails with this error
    size_t failBefore = SIZE_MAX;  // FindNext fails before handing out entries[failBefore]...
    uint32_t failError = 0;        // ...with this error...
    int failTimes = 1;             // ...this many times in a row
};

class CVirtualTree {
public:
    // Installs the tree's find functions; the destructor restores the previous table.
    CVirtualTree();
    ~CVirtualTree();
    CVirtualTree(const CVirtualTree&) = delete;
    CVirtualTree& operator=(const CVirtualTree&) = delete;

    // folder: "V:" for the drive root, else "V:\A\B" (no trailing backslash). Creates the
    // folder and its parents' entries as needed.
    VirtualFolder& Folder(const std::u16string& folder);
    void AddFile(const std::u16string& folder, const std::u16string& name, uint64_t size,
                 uint64_t time, uint32_t attributes = 0);
    void AddFolder(const std::u16string& folder, const std::u16string& name,
                   uint32_t attributes = platform::kAttrDirectory);

    // How often FindFirst was asked for a folder's listing.
    int ListingsOf(const std::u16string& folder) const;
};
