// Clock and time conversions on Win32: the system's own calls.
#include "platform/time.h"

#include <windows.h>
#include <oleauto.h>

#include <cwchar>
#include <ctime>

namespace platform {

namespace {

// The portable types keep the Win32 field order, so each conversion copies fields one to one.
FILETIME ToWin(const FileTime& t) { return FILETIME{t.dwLowDateTime, t.dwHighDateTime}; }
FileTime FromWin(const FILETIME& t) { return FileTime{t.dwLowDateTime, t.dwHighDateTime}; }

SYSTEMTIME ToWin(const SystemTime& s) {
    return SYSTEMTIME{s.wYear, s.wMonth, s.wDayOfWeek, s.wDay,
                      s.wHour, s.wMinute, s.wSecond, s.wMilliseconds};
}

SystemTime FromWin(const SYSTEMTIME& s) {
    return SystemTime{s.wYear, s.wMonth, s.wDayOfWeek, s.wDay,
                      s.wHour, s.wMinute, s.wSecond, s.wMilliseconds};
}

// Copies the system's error into the thread-local platform error, where callers read it through
// platform::GetLastError.
void KeepLastError() { SetLastError(::GetLastError()); }

}  // namespace

FileTime GetSystemTimeAsFileTime() {
    FILETIME t;
    ::GetSystemTimeAsFileTime(&t);
    return FromWin(t);
}

bool FileTimeToSystemTime(const FileTime& time, SystemTime* st) {
    const FILETIME in = ToWin(time);
    SYSTEMTIME out;
    // A null output pointer is also a failure; it copies over whatever error the system last held.
    if (!st || !::FileTimeToSystemTime(&in, &out)) {
        KeepLastError();
        return false;
    }
    *st = FromWin(out);
    return true;
}

bool SystemTimeToFileTime(const SystemTime& st, FileTime* time) {
    const SYSTEMTIME in = ToWin(st);
    FILETIME out;
    if (!time || !::SystemTimeToFileTime(&in, &out)) {
        KeepLastError();
        return false;
    }
    *time = FromWin(out);
    return true;
}

bool FileTimeToLocalFileTime(const FileTime& utc, FileTime* local) {
    const FILETIME in = ToWin(utc);
    FILETIME out;
    if (!local || !::FileTimeToLocalFileTime(&in, &out)) {
        KeepLastError();
        return false;
    }
    *local = FromWin(out);
    return true;
}

bool LocalFileTimeToFileTime(const FileTime& local, FileTime* utc) {
    const FILETIME in = ToWin(local);
    FILETIME out;
    if (!utc || !::LocalFileTimeToFileTime(&in, &out)) {
        KeepLastError();
        return false;
    }
    *utc = FromWin(out);
    return true;
}

bool DosDateTimeToFileTime(uint16_t dosDate, uint16_t dosTime, FileTime* time) {
    FILETIME out;
    if (!time || !::DosDateTimeToFileTime(dosDate, dosTime, &out)) {
        KeepLastError();
        return false;
    }
    *time = FromWin(out);
    return true;
}

bool DosDateTimeToVariantFileTime(uint16_t dosDate, uint16_t dosTime, FileTime* time) {
    // Unlike the other conversions, the failures here leave the platform error as it was.
    if (!time) return false;
    double variant = 0;
    SYSTEMTIME st{};
    FILETIME out;
    // The usual path: a stamp the variant-time function accepts goes through variant time to a
    // system time and then to a FILETIME.
    if (::DosDateTimeToVariantTime(dosDate, dosTime, &variant)) {
        if (!::VariantTimeToSystemTime(variant, &st) || !::SystemTimeToFileTime(&st, &out)) {
            return false;
        }
        *time = FromWin(out);
        return true;
    }
    // The variant-time function refuses the years 2100 to 2107 that the stamp can hold; they
    // get the same day arithmetic as every other year: the first of the month, then the day
    // counted on from it (day 0 is the last day of the month before).
    const WORD year = WORD((dosDate >> 9) + 1980);
    WORD month = (dosDate >> 5) & 0x0F;
    const int day = dosDate & 0x1F;
    const WORD hour = dosTime >> 11;
    const WORD minute = (dosTime >> 5) & 0x3F;
    const WORD second = WORD((dosTime & 0x1F) * 2);
    // A year before 2100 that the variant-time function refused stays refused here. So do months
    // 13 to 15, and any hour, minute or second out of range, including the doubled seconds 60 and
    // 62.
    if (year < 2100 || month > 12 || hour > 23 || minute > 59 || second > 59) return false;
    st = SYSTEMTIME{};
    st.wYear = year;
    st.wMonth = month;
    // Month 0 stands for December of the year before: 2100 with month 0 becomes 2099-12.
    if (month == 0) {
        st.wYear = WORD(year - 1);
        st.wMonth = 12;
    }
    // Starting from day 1 and adding whole days lets every day 0..31 roll over. Day 0 lands one
    // day earlier, and February 30 of 2100, not a leap year, lands on March 2.
    st.wDay = 1;
    if (!::SystemTimeToFileTime(&st, &out)) return false;
    // For day 3 at 10:30:08 this gives 2*86400 + 36000 + 1800 + 8 = 210608 seconds. For day 0 the
    // sum is negative; its unsigned form wraps on addition to the earlier time.
    const int64_t seconds = int64_t(day - 1) * 86400 + hour * 3600 + minute * 60 + second;
    *time = FileTime::FromValue(FromWin(out).Value() + uint64_t(seconds * 10'000'000));
    return true;
}

std::u16string FormatLocalTime(const FileTime& utc) {
    static const std::u16string kInvalid = u"Invalid DateTime";
    FileTime local;
    SystemTime st;
    // Years past 9999 are refused before the C runtime sees them: its formatter rejects them.
    if (!FileTimeToLocalFileTime(utc, &local) || !FileTimeToSystemTime(local, &st) ||
        st.wYear > 9999) {
        return kInvalid;
    }
    // tm counts years from 1900 and months from 0, so each field is shifted from the SYSTEMTIME
    // form.
    tm parts{};
    parts.tm_year = st.wYear - 1900;
    parts.tm_mon = st.wMonth - 1;
    parts.tm_mday = st.wDay;
    parts.tm_hour = st.wHour;
    parts.tm_min = st.wMinute;
    parts.tm_sec = st.wSecond;
    parts.tm_wday = st.wDayOfWeek;
    parts.tm_isdst = -1;
    wchar_t text[256];
    // wcsftime returns 0 when the text does not fit in 256 units or comes out empty; both cases
    // give the invalid text.
    const size_t n = wcsftime(text, sizeof text / sizeof text[0], L"%c", &parts);
    if (n == 0) return kInvalid;
    return std::u16string(reinterpret_cast<const char16_t*>(text), n);
}

// The 32-bit tick count wraps after about 49.7 days, so callers compare ticks by unsigned
// difference.
uint32_t GetTickCount() { return ::GetTickCount(); }

void Sleep(uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace platform
