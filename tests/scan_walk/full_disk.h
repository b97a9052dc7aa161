// A disk that fills up, for tests of every write path: served through the file layer's
// method table, so the code under test writes as it always does.
#pragma once

#include "platform/file.h"

// A disk that fills up: the k-th write that would make a file longer fails with "disk full"
// after the bytes that still fit (half of them); writes inside a file's present length need no
// new room and go through. With persistent set every growing write from the k-th on fails.
class CFullDisk {
public:
    CFullDisk(int k, bool persistent) {
        s_previous = platform::Files();
        s_countdown = k;
        s_persistent = persistent;
        s_writes = 0;
        s_fired = false;
        platform::FileMethods methods = s_previous;
        methods.write = Write;
        methods.writeAt = WriteAt;
        platform::ReplaceFileMethods(methods);
    }
    ~CFullDisk() { platform::ReplaceFileMethods(s_previous); }
    CFullDisk(const CFullDisk&) = delete;
    CFullDisk& operator=(const CFullDisk&) = delete;

    // Growing writes seen, and whether one failed.
    static int Writes() { return s_writes; }
    static bool Fired() { return s_fired; }

private:
    static bool Fail(platform::FileHandle f, uint64_t at, uint32_t n) {
        uint64_t size = 0;
        if (!s_previous.getSize(f, &size) || at + n <= size) return false;
        ++s_writes;
        if (s_fired && s_persistent) return true;
        if (s_countdown > 0 && --s_countdown == 0) {
            s_fired = true;
            return true;
        }
        return false;
    }
    static bool Write(platform::FileHandle f, const void* b, uint32_t n, uint32_t* done) {
        uint64_t at = 0;
        if (!s_previous.seek(f, 0, platform::SeekFrom::Current, &at) || !Fail(f, at, n))
            return s_previous.write(f, b, n, done);
        s_previous.write(f, b, n / 2, done);
        platform::SetLastError(platform::kErrorDiskFull);
        return false;
    }
    static bool WriteAt(platform::FileHandle f, uint64_t at, const void* b, uint32_t n,
                        uint32_t* done) {
        if (!Fail(f, at, n)) return s_previous.writeAt(f, at, b, n, done);
        s_previous.writeAt(f, at, b, n / 2, done);
        platform::SetLastError(platform::kErrorDiskFull);
        return false;
    }

    static inline platform::FileMethods s_previous;
    static inline int s_countdown = 0;
    static inline bool s_persistent = false;
    static inline int s_writes = 0;
    static inline bool s_fired = false;
};
