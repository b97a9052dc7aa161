/*
 * Hands out the module's shared icons from one table that holds a 16-pixel and a 32-pixel copy of
 * each entry. Each size is loaded all at once on its first request, under a single mutex, and is
 * kept until FreeTableIcons destroys every handle. GetDiskTypeIcon maps a disk type onto its slot
 * in the same table.
 */
#include "module/ui/icon_table.h"

#include <mutex>

#include "module/catalog/catalog_types.h"
#include "module/ui/module_state.h"
#include "module/ui/resource.h"

namespace ferrane {

namespace {

// The order here must match the index enum in the header; slot 3 reuses the module icon for the
// catalog kind.
constexpr WORD kIconResources[kIconTableSize] = {
    IDI_ROOT,        IDI_FOLDER,       IDI_FOLDER_OPEN,  IDI_MODULE,      IDI_ARCHIVE,
    IDI_DISK_CDR,    IDI_DISK_CDRW,    IDI_DISK_CDROM,   IDI_DISK_DVDR,   IDI_DISK_DVDROM,
    IDI_DISK_DVDRAM, IDI_DISK_HARD,    IDI_DISK_OPTICAL, IDI_DISK_FLOPPY, IDI_DISK_ZIP,
    IDI_DISK_TAPE,   IDI_DISK_VARIOUS,
};

std::mutex g_lock;
// The first index is the size (0 small, 1 large), and the second is the table index.
HICON g_icons[2][kIconTableSize] = {};
bool g_loaded[2] = {};

void LoadTable(int size) {
    const int pixels = size == 0 ? 16 : 32;
    for (int i = 0; i < kIconTableSize; ++i) {
        // These icons are loaded without LR_SHARED, so each handle is owned here and has to be
        // freed with DestroyIcon. An icon that fails to load stays null.
        g_icons[size][i] = static_cast<HICON>(LoadImageW(
            ModuleInstance(), MAKEINTRESOURCEW(kIconResources[i]), IMAGE_ICON, pixels, pixels, 0));
    }
    // The size is marked loaded even when some icons failed, so failed loads are not retried and
    // keep returning null.
    g_loaded[size] = true;
}

}  // namespace

HICON GetTableIcon(int index, bool large) {
    if (index < 0 || index >= kIconTableSize)
        return nullptr;
    const int size = large ? 1 : 0;
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_loaded[size])
        LoadTable(size);
    return g_icons[size][index];
}

HICON GetDiskTypeIcon(uint32_t diskType, bool large) {
    // Only the twelve known types have a picture: a stray code (0 would land on the archive
    // icon, 13 and up beyond the table) gets none.
    if (diskType < kDiskTypeFirst || diskType > kDiskTypeLast)
        return nullptr;
    // For example, type 1 maps to index 5, the first disk-type slot.
    return GetTableIcon(int(diskType) + 4, large);
}

void FreeTableIcons() {
    std::lock_guard<std::mutex> hold(g_lock);
    for (int size = 0; size < 2; ++size) {
        for (HICON& icon : g_icons[size]) {
            if (icon != nullptr)
                DestroyIcon(icon);
            icon = nullptr;
        }
        // Clearing the flag lets a later request load the table again.
        g_loaded[size] = false;
    }
}

}  // namespace ferrane
