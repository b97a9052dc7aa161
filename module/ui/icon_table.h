// The module's shared icons: the 17-entry table the folder objects, lists and wizards draw
// with. Every handle is loaded once and owned by the module; callers never destroy them.
#pragma once

#include <windows.h>

#include <cstdint>

namespace ferrane {

enum : int {
    kIconRoot = 0,
    kIconFolderClosed = 1,
    kIconFolderOpen = 2,
    kIconCatalogKind = 3,
    kIconArchiveItem = 4,
    kIconFirstDiskType = 5,  // disk type 1; disk type t is at t + 4
    kIconTableSize = 17,
};

// The icon at an index of the table in small (16-pixel) or large (32-pixel) size; null for an
// index outside the table or an icon that could not be loaded.
HICON GetTableIcon(int index, bool large = false);

// The icon of a disk type (1 to 12, at type + 4); null for any other type.
HICON GetDiskTypeIcon(uint32_t diskType, bool large = false);

// Destroys the loaded icons when the module is unloaded.
void FreeTableIcons();

}  // namespace ferrane
