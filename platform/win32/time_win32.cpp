// Clock and time conversions on Win32: the system's own calls.
#include "platform/time.h"

#include <windows.h>

#include <cwchar>
#include <ctime>

namespace platform {

namespace {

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

std::u16string FormatLocalTime(const FileTime& utc) {
    static const std::u16string kInvalid = u"Invalid DateTime";
    FileTime local;
    SystemTime st;
    // Years past 9999 are refused before the C runtime sees them: its formatter rejects them.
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
    parts.tm_isdst = -1;
    wchar_t text[256];
    const size_t n = wcsftime(text, sizeof text / sizeof text[0], L"%c", &parts);
    if (n == 0) return kInvalid;
    return std::u16string(reinterpret_cast<const char16_t*>(text), n);
}

uint32_t GetTickCount() { return ::GetTickCount(); }

void Sleep(uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace platform
