/*
 * Builds the texts shown for catalog values: disk type names looked up by code, and decimal
 * numbers and sizes grouped with the locale's thousands separator.
 */
#include "module/catalog/display_text.h"

#include "module/catalog/catalog_types.h"
#include "platform/text.h"

namespace {

const char16_t* const kDiskTypeNames[] = {
    u"Cd-R Disk",    u"Cd-RW Disk",   u"Cd-Rom Disk", u"Dvd-R Disk", u"Dvd-Rom Disk", u"Dvd-Ram Disk",
    u"Hard Disk",    u"Optical Disk", u"Floppy Disk", u"Zip Disk",   u"Tape",         u"Various",
};
// One name per code from kDiskTypeFirst to kDiskTypeLast; since the first code is 1, the count
// equals the last code.
static_assert(sizeof(kDiskTypeNames) / sizeof(kDiskTypeNames[0]) == kDiskTypeLast);

}  // namespace

const char16_t* GetDiskTypeName(uint32_t diskType) {
    if (diskType < kDiskTypeFirst || diskType > kDiskTypeLast) return u"Unknown";
    // Code 1 maps to index 0.
    return kDiskTypeNames[diskType - kDiskTypeFirst];
}

std::u16string FormatGrouped(uint64_t value) {
    std::u16string digits;
    // do-while so a value of 0 still yields the digit 0.
    do {
        digits.insert(digits.begin(), char16_t(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    const std::u16string separator = platform::ThousandsSeparator();
    if (separator.empty()) return digits;
    std::u16string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit whose count of remaining digits is a multiple of
        // three, e.g. 1234567 gives 1,234,567.
        if (i != 0 && (digits.size() - i) % 3 == 0) grouped += separator;
        grouped += digits[i];
    }
    return grouped;
}

std::u16string FormatSize(uint64_t size, bool withBytes) {
    if (size == 0) return u"0 KB";
    // The largest unit that still shows at least 10 of it, so 9.5 GiB reads 9728 MB.
    std::u16string text;
    if (uint64_t gb = size >> 30; gb >= 10) {
        text = FormatGrouped(gb) + u" GB";
    } else if (uint64_t mb = size >> 20; mb >= 10) {
        text = FormatGrouped(mb) + u" MB";
    } else {
        uint64_t kb = size >> 10;
        // Sizes under 1 KiB show as 1 KB rather than 0 KB; e.g. 12582912 bytes fall to the MB
        // branch and read 12 MB.
        text = FormatGrouped(kb == 0 ? 1 : kb) + u" KB";
    }
    if (withBytes) text += u" (" + FormatGrouped(size) + u" bytes)";
    return text;
}
