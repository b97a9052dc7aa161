/*
 * Checks two text helpers: GetDiskTypeName for each disk code from 0 to 12 and for codes outside
 * that range, and FormatSize's choice of unit with an optional exact byte count. Expected sizes
 * are written with commas, and each comma is turned into the running locale's thousands separator
 * before comparing, so the expectations hold under any locale.
 */
#include <gtest/gtest.h>

#include "module/catalog/display_text.h"
#include "platform/text.h"

namespace {

std::string Utf8(const std::u16string& text) { return platform::ToUtf8(text); }

TEST(DiskTypeName, NamesEveryCodeAndUnknownOutside) {
    const struct {
        uint32_t code;
        const char* name;
    } cases[] = {
        {0, "Unknown"},          {1, "Cd-R Disk"},     {2, "Cd-RW Disk"},   {3, "Cd-Rom Disk"},
        {4, "Dvd-R Disk"},       {5, "Dvd-Rom Disk"},  {6, "Dvd-Ram Disk"}, {7, "Hard Disk"},
        {8, "Optical Disk"},     {9, "Floppy Disk"},   {10, "Zip Disk"},    {11, "Tape"},
        {12, "Various"},         {13, "Unknown"},      {0xFFFFFFFF, "Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8(GetDiskTypeName(c.code)), c.name) << "code " << c.code;
    }
}

// Expected texts use "," for the separator; the locale's own separator replaces it.
std::string WithLocaleSeparator(std::string text) {
    // The separator may be several UTF-8 bytes, so each comma is replaced by the whole string.
    const std::string separator = Utf8(platform::ThousandsSeparator());
    std::string out;
    for (char c : text) {
        if (c == ',') out += separator;
        else out += c;
    }
    return out;
}

TEST(FormatSize, PicksTheLargestUnitShowingAtLeastTen) {
    const struct {
        uint64_t size;
        bool withBytes;
        const char* text;
    } cases[] = {
        {0, false, "0 KB"},
        {0, true, "0 KB"},  // zero never carries the byte count
        {1, false, "1 KB"},
        {1023, false, "1 KB"},
        {1024, false, "1 KB"},
        {10239, false, "9 KB"},
        {10240, false, "10 KB"},
        {10 * 1024 * 1024 - 1, false, "10,239 KB"},
        {10 * 1024 * 1024, false, "10 MB"},
        {12 * 1024 * 1024, true, "12 MB (12,582,912 bytes)"},
        {(19ull << 29), false, "9,728 MB"},  // 9.5 GiB
        {10ull << 30, false, "10 GB"},
        {1, true, "1 KB (1 bytes)"},
        {999, true, "1 KB (999 bytes)"},
        {0xFFFFFFFFFFFFFFFFull, false, "17,179,869,183 GB"},
        {0xFFFFFFFFFFFFFFFFull, true, "17,179,869,183 GB (18,446,744,073,709,551,615 bytes)"},
    };
    for (const auto& c : cases) {
        // The cases show sizes under 1 KB other than 0 still showing 1 KB, while larger ones drop
        // the fraction: 10239 bytes is 9 KB and 10240 is 10 KB. A unit is chosen only once the
        // value reaches 10 of it, so 9.5 GiB shows as 9,728 MB.
        EXPECT_EQ(Utf8(FormatSize(c.size, c.withBytes)), WithLocaleSeparator(c.text))
            << "size " << c.size << " withBytes " << c.withBytes;
    }
}

}  // namespace
