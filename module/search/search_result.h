// One hit of a search, as the result list shows it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

struct SEARCHRESULT {
    uint32_t id = 0;  // the item's "id" in its disk's file table
    uint8_t type = 0;
    uint8_t folder = 0;
    uint32_t reserved = 0;
    uint32_t disk = 0;  // "id" of the disk in "data_disks"
    uint32_t sizeLow = 0;
    uint32_t sizeHigh = 0;
    int32_t icon = 0;  // 2 archive, 1 other container, else the extension's image
    platform::FileTime date;
    std::u16string name;
    std::u16string sizeText;  // files only: the short size text
    std::u16string dateText;  // local time, "%c"; "Invalid DateTime" when not convertible
    std::u16string typeText;  // "Archive", "Archive Folder", "Folder", or the file type
    std::u16string inFolder;  // "Group/Disk/folder/..." with forward slashes
};
