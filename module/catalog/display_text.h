// Texts shown for catalog values: disk type names and sizes.
#pragma once

#include <cstdint>
#include <string>

// The name shown for a disk type code of "data_disks"; "Unknown" for any code outside 1..12.
// The text is static and lives as long as the program.
const char16_t* GetDiskTypeName(uint32_t diskType);

// A size as the lists and property pages show it: "0 KB" for 0; otherwise the number of the
// largest unit (GB, MB, KB) that shows at least 10 of it (KB at least 1), with the thousands
// separator of the C library locale every three digits. withBytes appends the exact count as
// " (12,582,912 bytes)". Always succeeds.
std::u16string FormatSize(uint64_t size, bool withBytes);

// Digits of value with the locale's thousands separator inserted every three digits.
std::u16string FormatGrouped(uint64_t value);
