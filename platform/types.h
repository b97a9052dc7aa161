// Basic types the portable core shares with the Win32 API without including <windows.h>.
#pragma once

#include <cstdint>

namespace platform {

// Same layout and meaning as the Win32 FILETIME: 100-nanosecond intervals since
// 1601-01-01 00:00 UTC, low word first. Table files store it exactly like this.
struct FileTime {
    uint32_t dwLowDateTime = 0;
    uint32_t dwHighDateTime = 0;

    constexpr uint64_t Value() const {
        return (uint64_t(dwHighDateTime) << 32) | dwLowDateTime;
    }
    static constexpr FileTime FromValue(uint64_t v) {
        return FileTime{uint32_t(v), uint32_t(v >> 32)};
    }
};

// -1, 0 or 1 like CompareFileTime: unsigned 64-bit comparison.
inline int CompareFileTime(const FileTime& a, const FileTime& b) {
    return a.Value() < b.Value() ? -1 : a.Value() > b.Value() ? 1 : 0;
}

// The Win32 error codes the core tells apart. Both backends report these values.
enum : uint32_t {
    kErrorSuccess = 0,
    kErrorFileNotFound = 2,
    kErrorPathNotFound = 3,
    kErrorTooManyOpenFiles = 4,
    kErrorAccessDenied = 5,
    kErrorInvalidHandle = 6,
    kErrorNotEnoughMemory = 8,
    kErrorNoMoreFiles = 18,
    kErrorWriteProtect = 19,  // the medium is read-only
    kErrorWriteFault = 29,
    kErrorReadFault = 30,
    kErrorSharingViolation = 32,
    kErrorHandleEof = 38,
    kErrorFileExists = 80,
    kErrorInvalidParameter = 87,
    kErrorDiskFull = 112,
    kErrorInvalidName = 123,
    kErrorDirNotEmpty = 145,
    kErrorAlreadyExists = 183,
    kErrorFilenameTooLong = 206,
    // A table's files opened but their contents are damaged or its indexes are stale: the
    // database needs a check and repair.
    kErrorFileCorrupt = 1392,
};

// Thread-local last error, set by every failing platform call (GetLastError on Win32).
uint32_t GetLastError();
void SetLastError(uint32_t code);

}  // namespace platform
