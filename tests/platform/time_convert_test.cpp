// Time conversions: the same FILETIME values from both backends, and the same refusals.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/time.h"

namespace {

constexpr uint64_t kTicksPerSecond = 10'000'000;
constexpr uint64_t kUnixEpoch = 116'444'736'000'000'000ull;  // 1970-01-01 00:00 UTC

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

TEST(TimeConvert, SystemTimeAndFileTimeAgreeInBothDirections) {
    struct Case {
        platform::SystemTime st;
        uint64_t ticks;
        int dayOfWeek;
    };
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
        if (!ok || !k.ok) continue;
        platform::FileTime expected;
        ASSERT_TRUE(platform::SystemTimeToFileTime(k.expected, &expected));
        EXPECT_EQ(ft.Value(), expected.Value()) << std::hex << k.date << " " << k.time;
    }
}

TEST(TimeConvert, LocalTimeRoundTripsAndFormats) {
    const platform::FileTime utc = platform::FileTime::FromValue(
        kUnixEpoch + 1'100'000'000ull * kTicksPerSecond);  // 2004-11-09
    platform::FileTime local, back;
    ASSERT_TRUE(platform::FileTimeToLocalFileTime(utc, &local));
    ASSERT_TRUE(platform::LocalFileTimeToFileTime(local, &back));
    EXPECT_EQ(back.Value(), utc.Value());
    const int64_t offset = int64_t(local.Value()) - int64_t(utc.Value());
    EXPECT_LE(offset < 0 ? -offset : offset, int64_t(14 * 3600 * kTicksPerSecond));

    const std::u16string text = platform::FormatLocalTime(utc);
    EXPECT_NE(text, u"Invalid DateTime");
    EXPECT_NE(text.find(u"04"), std::u16string::npos);  // the year in either "%c" form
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
    EXPECT_GE(elapsed, 80u);
    EXPECT_LT(elapsed, 5000u);
}
