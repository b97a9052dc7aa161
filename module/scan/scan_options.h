// The options of one new catalog: filled by the new-catalog wizard (or the command line) and
// only read by the scan.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

struct SCANOPTIONS {
    uint32_t group = 0;  // group the new disk joins; 0 = none
    uint32_t type = 7;   // disk type code 1..12
    std::u16string name;
    std::u16string source;       // drive or folder as the user gave it
    std::u16string includeMask;  // files whose name matches are catalogued; empty = all
    std::u16string excludeMask;  // files whose name matches are left out; empty = none
    uint32_t subfolders = 1;     // kept for the wizard's defaults; the walk always descends
    uint32_t dateFilter = 0;
    platform::FileTime dateFrom;  // UTC, inclusive
    platform::FileTime dateTo;    // UTC, inclusive
    uint32_t sizeFilter = 0;
    uint32_t sizeFrom = 0;  // KB (1024 bytes), inclusive
    uint32_t sizeTo = 0;    // KB, inclusive
    uint32_t archives = 1;  // look inside ZIP, LHA and RAR files
    // Collected and stored as wizard defaults; the scan reads none of them.
    uint32_t audio = 1;
    uint32_t doc = 1;
    uint32_t executable = 1;
    uint32_t hypertext = 1;
    uint32_t image = 1;
    uint32_t pdf = 1;
    uint32_t video = 1;
};
