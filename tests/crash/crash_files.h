// A simulated crash: every call that changes a file or a folder counts as a write; the k-th
// goes through whole (or, torn, with half its bytes), and nothing after it reaches the disk.
// Reads go on, as they would in a process that does not know it is about to die; no clean-up
// of the operation can write anything.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/file.h"
#include "platform/types.h"

class CCrashingFiles {
public:
    // crashAt 0: count the writes only.
    CCrashingFiles(uint32_t crashAt, bool torn) {
        s_real = platform::DefaultFileMethods();
        s_writes = 0;
        s_crashAt = crashAt;
        s_torn = torn;
        s_dead = false;
        platform::FileMethods methods = s_real;
        methods.open = Open;
        methods.write = Write;
        methods.writeAt = WriteAt;
        methods.setEnd = SetEnd;
        methods.deleteFile = DeleteFile;
        methods.createDirectory = CreateDirectory;
        methods.removeDirectory = RemoveDirectory;
        m_previous = platform::ReplaceFileMethods(methods);
    }
    ~CCrashingFiles() { platform::ReplaceFileMethods(m_previous); }
    CCrashingFiles(const CCrashingFiles&) = delete;
    CCrashingFiles& operator=(const CCrashingFiles&) = delete;

    static uint32_t Writes() { return s_writes; }
    static bool Crashed() { return s_dead; }

private:
    enum class Fate { Whole, Half, None };

    // What becomes of the next write.
    static Fate Next() {
        if (s_dead) return Fate::None;
        const uint32_t n = ++s_writes;
        if (s_crashAt == 0 || n < s_crashAt) return Fate::Whole;
        s_dead = true;
        return s_torn ? Fate::Half : Fate::Whole;
    }
    static bool Refuse() {
        platform::SetLastError(platform::kErrorWriteFault);
        return false;
    }

    static platform::FileHandle Open(const char16_t* path, uint32_t access, uint32_t share,
                                     platform::Disposition disposition) {
        // Only an open that may create or cut a file changes anything.
        if (disposition != platform::Disposition::OpenExisting) {
            if (Next() != Fate::Whole) {
                Refuse();
                return platform::kInvalidFile;
            }
        }
        return s_real.open(path, access, share, disposition);
    }
    static bool Write(platform::FileHandle f, const void* b, uint32_t n, uint32_t* done) {
        switch (Next()) {
            case Fate::Whole: return s_real.write(f, b, n, done);
            case Fate::Half: s_real.write(f, b, n / 2, done); return Refuse();
            default: *done = 0; return Refuse();
        }
    }
    static bool WriteAt(platform::FileHandle f, uint64_t o, const void* b, uint32_t n,
                        uint32_t* done) {
        switch (Next()) {
            case Fate::Whole: return s_real.writeAt(f, o, b, n, done);
            case Fate::Half: s_real.writeAt(f, o, b, n / 2, done); return Refuse();
            default: *done = 0; return Refuse();
        }
    }
    static bool SetEnd(platform::FileHandle f) {
        return Next() == Fate::Whole ? s_real.setEnd(f) : Refuse();
    }
    static bool DeleteFile(const char16_t* path) {
        return Next() == Fate::Whole ? s_real.deleteFile(path) : Refuse();
    }
    static bool CreateDirectory(const char16_t* path) {
        return Next() == Fate::Whole ? s_real.createDirectory(path) : Refuse();
    }
    static bool RemoveDirectory(const char16_t* path) {
        return Next() == Fate::Whole ? s_real.removeDirectory(path) : Refuse();
    }

    static inline platform::FileMethods s_real;
    static inline std::atomic<uint32_t> s_writes{0};
    static inline std::atomic<uint32_t> s_crashAt{0};
    static inline std::atomic<bool> s_torn{false};
    static inline std::atomic<bool> s_dead{false};
    platform::FileMethods m_previous;
};
