// Codes stored in the catalog tables: item types and disk types.
#pragma once

#include <cstdint>

// Item types of a file table's "type" column.
enum : uint8_t {
    kItemFolder = 1,
    kItemFile = 2,
    kItemArchiveFolder = 3,
    kItemArchiveFile = 4,
    kItemArchive = 5,
};

// True for the item types that can contain other items ("folder" byte 1).
constexpr bool IsContainerItemType(uint8_t type) {
    return type == kItemFolder || type == kItemArchiveFolder || type == kItemArchive;
}

// Disk type codes of "data_disks"; the names are in display_text.h.
enum : uint32_t {
    kDiskCdR = 1,
    kDiskCdRw = 2,
    kDiskCdRom = 3,
    kDiskDvdR = 4,
    kDiskDvdRom = 5,
    kDiskDvdRam = 6,
    kDiskHard = 7,
    kDiskOptical = 8,
    kDiskFloppy = 9,
    kDiskZip = 10,
    kDiskTape = 11,
    kDiskVarious = 12,
};
inline constexpr uint32_t kDiskTypeFirst = kDiskCdR;
inline constexpr uint32_t kDiskTypeLast = kDiskVarious;
