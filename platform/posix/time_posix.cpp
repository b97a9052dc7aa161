// Clock and time conversions on POSIX, giving the values the Win32 calls give: the calendar
// arithmetic is done here on FILETIME ticks, local time goes through localtime_r/mktime.
#include "platform/time.h"

#include <cerrno>
#include <climits>
#include <ctime>

#include "platform/text.h"

namespace platform {

namespace {

// FILETIME counts 100-nanosecond ticks, so one second is ten million of them.
constexpr uint64_t kTicksPerSecond = 10'000'000;
constexpr uint64_t kTicksPerDay = kTicksPerSecond * 86'400;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochSeconds = 11'644'473'600;
// FileTimeToSystemTime refuses values with the top bit set.
constexpr uint64_t kMaxFileTime = 0x7FFFFFFFFFFFFFFFull;

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int64_t y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12, since kDays is indexed by m - 1, and February gains its 29th day only in
    // a leap year.
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian), negative before it.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Years are counted from March so that the leap day falls last, and January and February
    // belong to the year before. For 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306 and doe
    // 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Floors the division for negative years, so each era of 146097 days (400 years) starts at a
    // multiple of 400.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, int* m, int* d) {
    // Inverse of DaysFromCivil: shifts the count to a March-based day zero, splits it into
    // 400-year eras, then into a year of the era and a day of that March-based year, and maps that
    // back to a month and day.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *d = int(doy - (153 * mp + 2) / 5 + 1);
    *m = int(mp < 10 ? mp + 3 : mp - 9);
    *y = yoe + era * 400 + (*m <= 2);
}

// 369 years of 365 days plus 89 leap days; multiplied by 86400 this equals kUnixEpochSeconds.
constexpr int64_t kDays1601To1970 = 134774;

// Seconds since 1970 of a FILETIME, rounded down.
int64_t ToUnixSeconds(uint64_t ticks) {
    // The unsigned tick count is divided first, so fractions of a second are dropped before the
    // epoch shift, and values before 1970 come out negative.
    return int64_t(ticks / kTicksPerSecond) - kUnixEpochSeconds;
}

}  // namespace

FileTime GetSystemTimeAsFileTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const int64_t seconds = int64_t(ts.tv_sec) + kUnixEpochSeconds;
    // tv_nsec / 100 turns nanoseconds into ticks.
    return FileTime::FromValue(uint64_t(seconds) * kTicksPerSecond + uint64_t(ts.tv_nsec) / 100);
}

bool FileTimeToSystemTime(const FileTime& time, SystemTime* st) {
    const uint64_t v = time.Value();
    if (!st || v > kMaxFileTime) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    // Whole days since 1601 and the ticks into that day; the top-bit check keeps the year at most
    // 30828, which fits wYear.
    const int64_t days = int64_t(v / kTicksPerDay);
    uint64_t rest = v % kTicksPerDay;
    int64_t y;
    int m, d;
    CivilFromDays(days - kDays1601To1970, &y, &m, &d);
    st->wYear = uint16_t(y);
    st->wMonth = uint16_t(m);
    st->wDay = uint16_t(d);
    // With Sunday as 0, day 0 gives 1, and 1970-01-01 (day 134774) gives 134775 % 7 = 4, a
    // Thursday.
    st->wDayOfWeek = uint16_t((days + 1) % 7);  // 1601-01-01 was a Monday
    st->wHour = uint16_t(rest / (3600 * kTicksPerSecond));
    rest %= 3600 * kTicksPerSecond;
    st->wMinute = uint16_t(rest / (60 * kTicksPerSecond));
    rest %= 60 * kTicksPerSecond;
    st->wSecond = uint16_t(rest / kTicksPerSecond);
    // Sub-second ticks are truncated, not rounded: 10,000 ticks make one millisecond.
    st->wMilliseconds = uint16_t(rest % kTicksPerSecond / 10'000);
    return true;
}

bool SystemTimeToFileTime(const SystemTime& st, FileTime* time) {
    // DaysInMonth rejects a 29th of February outside leap years, and a year of at least 1601 keeps
    // days non-negative.
    if (!time || st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 ||
        st.wDay < 1 || st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 ||
        st.wMinute > 59 || st.wSecond > 59 || st.wMilliseconds > 999) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    const int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) + kDays1601To1970;
    const uint64_t seconds =
        uint64_t(days) * 86'400 + st.wHour * 3600u + st.wMinute * 60u + st.wSecond;
    *time = FileTime::FromValue(seconds * kTicksPerSecond + st.wMilliseconds * 10'000ull);
    return true;
}

bool FileTimeToLocalFileTime(const FileTime& utc, FileTime* local) {
    const uint64_t v = utc.Value();
    // localtime_r is asked about the UTC instant itself, so tm_gmtoff is the zone's offset at that
    // moment, daylight saving included.
    const time_t seconds = time_t(ToUnixSeconds(v));
    tm parts{};
    if (!local || !localtime_r(&seconds, &parts)) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    const int64_t shifted = int64_t(v) + int64_t(parts.tm_gmtoff) * int64_t(kTicksPerSecond);
    // A zone behind UTC early in 1601 would move the value before tick zero, which a FILETIME
    // cannot hold.
    if (shifted < 0) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    *local = FileTime::FromValue(uint64_t(shifted));
    return true;
}

bool LocalFileTimeToFileTime(const FileTime& local, FileTime* utc) {
    const uint64_t v = local.Value();
    if (!utc || v > kMaxFileTime) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    // Broken-down local fields of the value, handed to mktime to learn the zone's offset then.
    const int64_t days = int64_t(v / kTicksPerDay);
    const int64_t secondsOfDay = int64_t(v % kTicksPerDay / kTicksPerSecond);
    int64_t y;
    int m, d;
    CivilFromDays(days - kDays1601To1970, &y, &m, &d);
    tm parts{};
    parts.tm_year = int(y - 1900);
    parts.tm_mon = m - 1;
    parts.tm_mday = d;
    parts.tm_hour = int(secondsOfDay / 3600);
    parts.tm_min = int(secondsOfDay / 60 % 60);
    parts.tm_sec = int(secondsOfDay % 60);
    // -1 lets mktime decide whether daylight saving applies, and tm_gmtoff then holds the offset
    // it settled on.
    parts.tm_isdst = -1;
    // errno is cleared because -1 is also the valid result for one second before 1970, so only -1
    // with errno set counts as failure.
    errno = 0;
    const time_t asUtc = mktime(&parts);
    if (asUtc == time_t(-1) && errno != 0) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    const int64_t offset = int64_t(parts.tm_gmtoff) * int64_t(kTicksPerSecond);
    // Example: 12:00 local in a zone two hours ahead of UTC gives tm_gmtoff 7200 and 10:00 UTC.
    const int64_t shifted = int64_t(v) - offset;
    if (shifted < 0) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    *utc = FileTime::FromValue(uint64_t(shifted));
    return true;
}

bool DosDateTimeToFileTime(uint16_t dosDate, uint16_t dosTime, FileTime* time) {
    SystemTime st;
    // DOS dates pack years since 1980 in bits 9-15, the month in bits 5-8 and the day in bits 0-4.
    // Times pack the hour in bits 11-15, the minute in bits 5-10 and halved seconds in bits 0-4,
    // so a seconds field of 29 means 58.
    st.wYear = uint16_t((dosDate >> 9) + 1980);
    st.wMonth = (dosDate >> 5) & 0x0F;
    st.wDay = dosDate & 0x1F;
    st.wHour = dosTime >> 11;
    st.wMinute = (dosTime >> 5) & 0x3F;
    st.wSecond = uint16_t((dosTime & 0x1F) * 2);
    // Fields out of range, such as month 0 or day 31 in April, make SystemTimeToFileTime fail.
    return SystemTimeToFileTime(st, time);
}

bool DosDateTimeToVariantFileTime(uint16_t dosDate, uint16_t dosTime, FileTime* time) {
    const int hour = dosTime >> 11;
    const int minute = (dosTime >> 5) & 0x3F;
    const int second = (dosTime & 0x1F) * 2;
    int64_t year = (dosDate >> 9) + 1980;
    int month = (dosDate >> 5) & 0x0F;
    const int day = dosDate & 0x1F;
    // Unlike DosDateTimeToFileTime, a day out of range or month 0 does not fail here, and no error
    // code is set on failure.
    if (time == nullptr || hour > 23 || minute > 59 || second > 59 || month > 12) return false;
    // Month 0 is December of the year before; the day counts on from the first of the month,
    // so day 0 and days past the month's end land in the neighbouring months.
    if (month == 0) {
        month = 12;
        --year;
    }
    // Example: month 2, day 31 in a non-leap year is the 1st of February plus 30 days, which is
    // the 3rd of March.
    const int64_t days = DaysFromCivil(year, month, 1) + (day - 1) + kDays1601To1970;
    const int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    *time = FileTime::FromValue(uint64_t(seconds) * 10'000'000);
    return true;
}

std::u16string FormatLocalTime(const FileTime& utc) {
    static const std::u16string kInvalid = u"Invalid DateTime";
    FileTime local;
    SystemTime st;
    if (!FileTimeToLocalFileTime(utc, &local) || !FileTimeToSystemTime(local, &st) ||
        st.wYear > 9999) {
        return kInvalid;
    }
    tm parts{};
    parts.tm_year = st.wYear - 1900;
    parts.tm_mon = st.wMonth - 1;
    parts.tm_mday = st.wDay;
    parts.tm_hour = st.wHour;
    parts.tm_min = st.wMinute;
    parts.tm_sec = st.wSecond;
    parts.tm_wday = st.wDayOfWeek;
    // tm_yday counts from 0 at the first of January, so it is the difference of the two day
    // counts.
    parts.tm_yday = int(DaysFromCivil(st.wYear, st.wMonth, st.wDay) -
                        DaysFromCivil(st.wYear, 1, 1));
    parts.tm_isdst = -1;
    char text[256];
    const size_t n = strftime(text, sizeof text, "%c", &parts);
    // 0 means the text did not fit in 256 bytes or came out empty; both cases report invalid.
    if (n == 0) return kInvalid;
    return FromUtf8(std::string_view(text, n));
}

uint32_t GetTickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Milliseconds since an unspecified monotonic start, cut to 32 bits, so the value wraps about
    // every 49.7 days.
    return uint32_t(uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1'000'000);
}

void Sleep(uint32_t milliseconds) {
    timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1'000'000};
    // nanosleep writes the unslept remainder back into ts, so after a signal the sleep resumes
    // with only the time left; any other error ends it.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

}  // namespace platform
