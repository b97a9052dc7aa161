// Time conversions: the same FILETIME values from both backends, and the same refusals.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/time.h"

namespace {

// FILETIME counts 100 ns ticks, so a second is 10^7 of them.
constexpr uint64_t kTicksPerSecond = 10'000'000;
// That is 11644473600 seconds times kTicksPerSecond.
constexpr uint64_t kUnixEpoch = 116'444'736'000'000'000ull;  // 1970-01-01 00:00 UTC

// Each argument is narrowed to uint16_t without checks, so the refusal tests can build months like
// 13 or days like 0.
platform::SystemTime Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    platform::SystemTime st;
    st.wYear = uint16_t(y);
    st.wMonth = uint16_t(mo);
    st.wDay = uint16_t(d);
    st.wHour = uint16_t(h);
    st.wMinute = uint16_t(mi);
    st.wSecond = uint16_t(s);
    st.wMilliseconds = uint16_t(ms);
    return st;
}

}  // namespace

// Every row goes to FILETIME and back and checks the weekday, counted from Sunday as 0: 1601-01-01
// was a Monday (1) and 1970-01-01 a Thursday (4).
TEST(TimeConvert, SystemTimeAndFileTimeAgreeInBothDirections) {
    struct Case {
        platform::SystemTime st;
        uint64_t ticks;
        int dayOfWeek;
    };
    // 2000-02-29 00:00 is 951782400 s after 1970; adding 12:30:15 = 45015 s gives 951827415, and
    // 250 ms adds 2500000 ticks. 2038-01-19 03:14:08 is 2^31 s, one past the signed 32-bit range,
    // and 2107-12-31 23:59:58 is the last DOS stamp.
    const Case cases[] = {
        {Make(1601, 1, 1), 0, 1},
        {Make(1970, 1, 1), kUnixEpoch, 4},
        {Make(2000, 2, 29, 12, 30, 15, 250), kUnixEpoch + 951827415ull * kTicksPerSecond +
                                                 250 * 10'000, 2},
        {Make(2038, 1, 19, 3, 14, 8), kUnixEpoch + 2147483648ull * kTicksPerSecond, 2},
        {Make(2107, 12, 31, 23, 59, 58), kUnixEpoch + 4354819198ull * kTicksPerSecond, 6},
    };
    for (const Case& k : cases) {
        platform::FileTime ft;
        // The year in the message tells which row failed.
        ASSERT_TRUE(platform::SystemTimeToFileTime(k.st, &ft)) << k.st.wYear;
        EXPECT_EQ(ft.Value(), k.ticks) << k.st.wYear;
        platform::SystemTime back;
        ASSERT_TRUE(platform::FileTimeToSystemTime(ft, &back)) << k.st.wYear;
        EXPECT_EQ(back.wYear, k.st.wYear);
        EXPECT_EQ(back.wMonth, k.st.wMonth);
        EXPECT_EQ(back.wDay, k.st.wDay);
        EXPECT_EQ(back.wHour, k.st.wHour);
        EXPECT_EQ(back.wMinute, k.st.wMinute);
        EXPECT_EQ(back.wSecond, k.st.wSecond);
        EXPECT_EQ(back.wMilliseconds, k.st.wMilliseconds);
        EXPECT_EQ(back.wDayOfWeek, k.dayOfWeek) << k.st.wYear;
    }
}

TEST(TimeConvert, ImpossibleTimesAreRefused) {
    // One field out of range per row: a year before 1601, a day past the month's end or zero,
    // month 0 or 13, hour 24, minute or second 60, and 1000 ms.
    const platform::SystemTime bad[] = {
        Make(1600, 12, 31), Make(2004, 2, 30), Make(2004, 13, 1),
        Make(2004, 0, 1),   Make(2004, 4, 31), Make(2004, 1, 0),  Make(2004, 1, 1, 24),
        Make(2004, 1, 1, 0, 60), Make(2004, 1, 1, 0, 0, 60), Make(2004, 1, 1, 0, 0, 0, 1000),
    };
    for (const platform::SystemTime& st : bad) {
        platform::FileTime ft;
        EXPECT_FALSE(platform::SystemTimeToFileTime(st, &ft))
            << st.wYear << "-" << st.wMonth << "-" << st.wDay << " " << st.wHour << ":"
            << st.wMinute << ":" << st.wSecond << "." << st.wMilliseconds;
    }
    platform::SystemTime st;
    // A tick value with the top bit set is refused as well.
    EXPECT_FALSE(platform::FileTimeToSystemTime(platform::FileTime::FromValue(1ull << 63), &st));
#ifndef _WIN32
    // Windows refuses February 29 of a common year too; Wine's converter takes every February
    // as 29 days long, so the Windows build cannot check it there.
    for (const platform::SystemTime& leap : {Make(1900, 2, 29), Make(2001, 2, 29)}) {
        platform::FileTime ft;
        EXPECT_FALSE(platform::SystemTimeToFileTime(leap, &ft)) << leap.wYear;
    }
#endif
}

// A DOS date packs year - 1980 in bits 9 to 15, month in 5 to 8 and day in 0 to 4; the time packs
// hour, minute and seconds halved. dosDate(2004, 5, 6) is 24 << 9 | 5 << 5 | 6 = 12454.
TEST(TimeConvert, DosDateAndTimeAreTakenAsTheyAre) {
    struct Case {
        uint16_t date;
        uint16_t time;
        bool ok;
        platform::SystemTime expected;
    };
    const auto dosDate = [](int y, int m, int d) { return uint16_t((y - 1980) << 9 | m << 5 | d); };
    const auto dosTime = [](int h, int m, int s) { return uint16_t(h << 11 | m << 5 | s / 2); };
    const Case cases[] = {
        {dosDate(1980, 1, 1), 0, true, Make(1980, 1, 1)},
        {dosDate(2004, 5, 6), dosTime(7, 8, 10), true, Make(2004, 5, 6, 7, 8, 10)},
        {dosDate(2107, 12, 31), dosTime(23, 59, 58), true, Make(2107, 12, 31, 23, 59, 58)},
        {dosDate(2000, 2, 29), 0, true, Make(2000, 2, 29)},
        {0, 0, false, {}},                                // month 0, day 0
        {dosDate(2004, 13, 1), 0, false, {}},              // month 13
        {dosDate(2004, 1, 1), dosTime(24, 0, 0), false, {}},
        {dosDate(2004, 1, 1), dosTime(0, 60, 0), false, {}},
    };
    for (const Case& k : cases) {
        platform::FileTime ft;
        const bool ok = platform::DosDateTimeToFileTime(k.date, k.time, &ft);
        EXPECT_EQ(ok, k.ok) << std::hex << k.date << " " << k.time;
        // Only stamps both sides accept are compared by value.
        if (!ok || !k.ok) continue;
        platform::FileTime expected;
        // The expected ticks come from SystemTimeToFileTime, so the two conversions must agree.
        ASSERT_TRUE(platform::SystemTimeToFileTime(k.expected, &expected));
        EXPECT_EQ(ft.Value(), expected.Value()) << std::hex << k.date << " " << k.time;
    }
}

// Archive stamps go through the variant-time chain, which rolls a day out of range into the
// neighbouring month instead of refusing it; the time of day and months past 12 are refused.
// The POSIX layer computes what the system's own functions give on Windows; the table is
// checked under Wine as well. Wine's variant-time function refuses the years after 2099 (the
// documented range of the DOS date ends in 2107): the Windows layer then keeps those dates by
// the same day arithmetic, so both layers agree there too.
TEST(TimeConvert, DosStampsThroughVariantTimeRollDatesOver) {
    const auto dosDate = [](int y, int m, int d) { return uint16_t((y - 1980) << 9 | m << 5 | d); };
    const auto dosTime = [](int h, int m, int s) { return uint16_t(h << 11 | m << 5 | s / 2); };
    struct Case {
        const char* what;
        uint16_t date;
        uint16_t time;
        platform::SystemTime expected;
    };
    // The zero stamp traced: year 0 + 1980, month 0 is December 1979, and day 0 is the day before
    // December 1, giving November 30, 1979. February 31, 2003 runs 31 - 28 = 3 days into March.
    const Case cases[] = {
        {"zero stamp", 0, 0, Make(1979, 11, 30)},
        {"day 0", dosDate(1980, 1, 0), 0, Make(1979, 12, 31)},
        {"month 0", dosDate(1980, 0, 1), dosTime(12, 0, 0), Make(1979, 12, 1, 12)},
        {"day 0 in March of a leap year", dosDate(2004, 3, 0), 0, Make(2004, 2, 29)},
        {"February 29 of a leap year", dosDate(2004, 2, 29), 0, Make(2004, 2, 29)},
        {"February 30 of a leap year", dosDate(2004, 2, 30), 0, Make(2004, 3, 1)},
        {"February 29 of a common year", dosDate(2003, 2, 29), 0, Make(2003, 3, 1)},
        {"February 30 of a common year", dosDate(2003, 2, 30), 0, Make(2003, 3, 2)},
        {"February 31", dosDate(2003, 2, 31), dosTime(1, 2, 4), Make(2003, 3, 3, 1, 2, 4)},
        {"April 31", dosDate(2004, 4, 31), 0, Make(2004, 5, 1)},
        {"month 12", dosDate(2004, 12, 31), dosTime(23, 59, 58), Make(2004, 12, 31, 23, 59, 58)},
        {"1980-01-01", dosDate(1980, 1, 1), 0, Make(1980, 1, 1)},
        {"an ordinary stamp", dosDate(2006, 5, 6), dosTime(7, 8, 10), Make(2006, 5, 6, 7, 8, 10)},
        {"year 2100", dosDate(2100, 1, 1), 0, Make(2100, 1, 1)},
        {"February 29, 2100", dosDate(2100, 2, 29), 0, Make(2100, 3, 1)},
        {"year 2104", dosDate(2104, 2, 29), dosTime(6, 30, 0), Make(2104, 2, 29, 6, 30)},
        {"last stamp", dosDate(2107, 12, 31), dosTime(23, 59, 58), Make(2107, 12, 31, 23, 59, 58)},
        {"month 0 of 2100", dosDate(2100, 0, 0), dosTime(1, 0, 0), Make(2099, 11, 30, 1)},
        {"day 0 of 2107", dosDate(2107, 1, 0), 0, Make(2106, 12, 31)},
    };
    for (const Case& k : cases) {
        platform::FileTime ft;
        // Month 0 and day 0 are accepted here, unlike in DosDateTimeToFileTime, and roll back into
        // the previous month or year.
        ASSERT_TRUE(platform::DosDateTimeToVariantFileTime(k.date, k.time, &ft)) << k.what;
        platform::SystemTime got;
        ASSERT_TRUE(platform::FileTimeToSystemTime(ft, &got)) << k.what;
        // Dates are packed as yyyymmdd and times as hhmmss, so one check shows both full values on
        // failure.
        EXPECT_EQ(got.wYear * 10000 + got.wMonth * 100 + got.wDay,
                  k.expected.wYear * 10000 + k.expected.wMonth * 100 + k.expected.wDay)
            << k.what;
        EXPECT_EQ(got.wHour * 10000 + got.wMinute * 100 + got.wSecond,
                  k.expected.wHour * 10000 + k.expected.wMinute * 100 + k.expected.wSecond)
            << k.what;
        // DOS stamps hold seconds in steps of two and no milliseconds, so none may appear.
        EXPECT_EQ(got.wMilliseconds, 0) << k.what;
    }

    // The variant-time function refuses a time of day out of range and months 13 to 15.
    const struct {
        const char* what;
        uint16_t date;
        uint16_t time;
    } refused[] = {
        {"hour 24", dosDate(2004, 1, 1), uint16_t(24 << 11)},
        {"hour 31", dosDate(2004, 1, 1), uint16_t(31 << 11)},
        {"minute 60", dosDate(2004, 1, 1), uint16_t(60 << 5)},
        {"minute 63", dosDate(2004, 1, 1), uint16_t(63 << 5)},
        {"second 60", dosDate(2004, 1, 1), 30},
        {"second 62", dosDate(2004, 1, 1), 31},
        {"month 13", dosDate(2004, 13, 1), 0},
        {"month 15", dosDate(1980, 15, 0), 0},
        {"month 13 of 2100", dosDate(2100, 13, 1), 0},
        {"hour 24 in 2107", dosDate(2107, 1, 1), uint16_t(24 << 11)},
    };
    // The seconds field holds seconds halved, so a raw time of 30 means second 60 and 31 second
    // 62; the field widths allow hours up to 31 and minutes up to 63.
    for (const auto& k : refused) {
        // The output starts at 12345 so the check can see that a refusal leaves it untouched.
        platform::FileTime ft = platform::FileTime::FromValue(12345);
        EXPECT_FALSE(platform::DosDateTimeToVariantFileTime(k.date, k.time, &ft)) << k.what;
        EXPECT_EQ(ft.Value(), 12345u) << k.what;
    }
}

// The offset bound is 14 hours, 14 * 3600 * 10^7 = 504000000000 ticks, the widest zone offset in
// use.
TEST(TimeConvert, LocalTimeRoundTripsAndFormats) {
    const platform::FileTime utc = platform::FileTime::FromValue(
        kUnixEpoch + 1'100'000'000ull * kTicksPerSecond);  // 2004-11-09
    platform::FileTime local, back;
    ASSERT_TRUE(platform::FileTimeToLocalFileTime(utc, &local));
    ASSERT_TRUE(platform::LocalFileTimeToFileTime(local, &back));
    // Local time and back must return the exact tick value.
    EXPECT_EQ(back.Value(), utc.Value());
    const int64_t offset = int64_t(local.Value()) - int64_t(utc.Value());
    EXPECT_LE(offset < 0 ? -offset : offset, int64_t(14 * 3600 * kTicksPerSecond));

    const std::u16string text = platform::FormatLocalTime(utc);
    EXPECT_NE(text, u"Invalid DateTime");
    EXPECT_NE(text.find(u"04"), std::u16string::npos);  // the year in either "%c" form
    // The all-ones value cannot be formatted and yields the fixed text.
    EXPECT_EQ(platform::FormatLocalTime(platform::FileTime::FromValue(~0ull)),
              u"Invalid DateTime");
}

TEST(TimeConvert, ClockAndTicksMoveForward) {
    const platform::FileTime now = platform::GetSystemTimeAsFileTime();
    EXPECT_GT(now.Value(), kUnixEpoch + 1'600'000'000ull * kTicksPerSecond);  // after 2020
    const uint32_t start = platform::GetTickCount();
    platform::Sleep(100);
    // The tick count may move in steps of about 16 ms.
    const uint32_t elapsed = platform::GetTickCount() - start;
    // The lower bound of 80 leaves room for the coarse steps; the upper one only catches a clock
    // that runs away.
    EXPECT_GE(elapsed, 80u);
    EXPECT_LT(elapsed, 5000u);
}
