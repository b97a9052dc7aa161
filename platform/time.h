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

// Formats a UTC time as local time with strftime's "%c" under the C library locale; "Invalid
// DateTime" when the value cannot be converted.
std::u16string FormatLocalTime(const FileTime& utc);

// Milliseconds since some fixed start (GetTickCount), wrapping at 2^32.
uint32_t GetTickCount();
void Sleep(uint32_t milliseconds);

}  // namespace platform
