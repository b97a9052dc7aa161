// Clock, time conversions, ticks and sleeps.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

namespace platform {

// Same fields as the Win32 SYSTEMTIME.
struct SystemTime {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

// Now, in UTC (GetSystemTimeAsFileTime).
FileTime GetSystemTimeAsFileTime();

// FileTimeToSystemTime / SystemTimeToFileTime; false for values out of range.
bool FileTimeToSystemTime(const FileTime& time, SystemTime* st);
bool SystemTimeToFileTime(const SystemTime& st, FileTime* time);

// UTC <-> local time with the machine's current time-zone rules (FileTimeToLocalFileTime,
// LocalFileTimeToFileTime).
bool FileTimeToLocalFileTime(const FileTime& utc, FileTime* local);
bool LocalFileTimeToFileTime(const FileTime& local, FileTime* utc);

// DosDateTimeToFileTime: the MS-DOS date and time words as they are, without any time-zone
// conversion; false for an impossible date (month 0 or above 12, day 0, ...).
bool DosDateTimeToFileTime(uint16_t dosDate, uint16_t dosTime, FileTime* time);

// The MS-DOS date and time words through the variant-time chain (DosDateTimeToVariantTime,
// VariantTimeToSystemTime, SystemTimeToFileTime), without any time-zone conversion. Unlike
// DosDateTimeToFileTime this rolls a day out of range over by day arithmetic instead of
// refusing it: month 0 is December of the year before, day 0 the last day of the month
// before, February 30 is March 1 or 2, so the zero stamp is 1979-11-30 00:00:00. The years
// 2100 to 2107, which the variant-time function refuses, keep their dates the same way.
// Refused (false, *time unchanged): months 13 to 15, hour 24 or more, minute 60 or more,
// second 60 or 62.
bool DosDateTimeToVariantFileTime(uint16_t dosDate, uint16_t dosTime, FileTime* time);

// Formats a UTC time as local time with strftime's "%c" under the C library locale; "Invalid
// DateTime" when the value cannot be converted.
std::u16string FormatLocalTime(const FileTime& utc);

// Milliseconds since some fixed start (GetTickCount), wrapping at 2^32.
uint32_t GetTickCount();
void Sleep(uint32_t milliseconds);

}  // namespace platform
