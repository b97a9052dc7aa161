// Files and folders for the portable core.
//
// Paths are UTF-16 and use backslashes, as on Windows; the POSIX backend turns them into
// UTF-8 with slashes (see text.h for how names that are not valid UTF-8, or that hold
// characters a Windows name cannot, survive the trip).
// The Win32 backend calls CreateFileW, ReadFile, WriteFile, SetFilePointerEx, SetEndOfFile,
// GetFileSizeEx, GetFileTime, DeleteFileW, CreateDirectoryW, RemoveDirectoryW,
// GetFileAttributesW and FindFirstFileW/FindNextFileW/FindClose, and adds the \\?\ prefix to
// absolute paths that are too long for the plain form. The POSIX backend gives the same
// results and error codes (types.h), and keeps the sharing modes between processes as Windows
// does: a file held open without write sharing cannot be opened for writing a second time,
// by this process or any other, until its handle is closed or its process ends.
//
// Every call goes through one replaceable method table, so tests can inject faults (fail the
// k-th write, a short read, a full disk) without touching the code under test.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

namespace platform {

using FileHandle = std::intptr_t;
inline constexpr FileHandle kInvalidFile = -1;

enum : uint32_t { kAccessRead = 1, kAccessWrite = 2 };
enum : uint32_t { kShareRead = 1, kShareWrite = 2, kShareDelete = 4 };
enum class Disposition : uint32_t {
    CreateNew = 1,
    CreateAlways = 2,
    OpenExisting = 3,
    OpenAlways = 4,
    TruncateExisting = 5,
};
enum class SeekFrom : uint32_t { Begin = 0, Current = 1, End = 2 };

// File attribute bits, the Win32 values.
enum : uint32_t {
    kAttrReadOnly = 0x1,
    kAttrHidden = 0x2,
    kAttrSystem = 0x4,
    kAttrDirectory = 0x10,
    kAttrArchive = 0x20,
    kAttrNormal = 0x80,
    kAttrReparsePoint = 0x400,
};
inline constexpr uint32_t kInvalidAttributes = 0xFFFFFFFF;

// One entry of a folder listing, as FindFirstFileW reports it.
struct FindData {
    uint32_t attributes = 0;
    FileTime creationTime;
    FileTime lastAccessTime;
    FileTime lastWriteTime;
    uint64_t size = 0;
    std::u16string name;  // the entry's own name, without folder
};

using FindHandle = std::intptr_t;
inline constexpr FindHandle kInvalidFind = -1;

// The OS calls behind every function below. All return false (or an invalid handle) on
// failure with the last error set.
struct FileMethods {
    FileHandle (*open)(const char16_t* path, uint32_t access, uint32_t share, Disposition disp);
    bool (*close)(FileHandle file);
    // Reads up to n bytes at the current position; *done < n at the end of the file.
    bool (*read)(FileHandle file, void* buffer, uint32_t n, uint32_t* done);
    // Writes n bytes at the current position; *done < n means the disk is full.
    bool (*write)(FileHandle file, const void* buffer, uint32_t n, uint32_t* done);
    bool (*seek)(FileHandle file, int64_t offset, SeekFrom from, uint64_t* position);
    bool (*getSize)(FileHandle file, uint64_t* size);
    // Makes the current position the end of the file (SetEndOfFile).
    bool (*setEnd)(FileHandle file);
    bool (*getWriteTime)(FileHandle file, FileTime* time);
    bool (*deleteFile)(const char16_t* path);
    bool (*createDirectory)(const char16_t* path);
    bool (*removeDirectory)(const char16_t* path);
    uint32_t (*getAttributes)(const char16_t* path);
    // pattern is a folder followed by "\*"; gives the first entry ("." and ".." included,
    // as on Windows). kInvalidFind with kErrorFileNotFound for an empty match.
    FindHandle (*findFirst)(const char16_t* pattern, FindData* data);
    bool (*findNext)(FindHandle find, FindData* data);  // kErrorNoMoreFiles at the end
    bool (*findClose)(FindHandle find);
    // Positional forms of read and write: at an absolute offset (pread/pwrite; on Win32 a
    // seek and ReadFile/WriteFile, so a handle's users must not call them at the same time).
    // The current position is unspecified afterwards.
    bool (*readAt)(FileHandle file, uint64_t offset, void* buffer, uint32_t n, uint32_t* done);
    bool (*writeAt)(FileHandle file, uint64_t offset, const void* buffer, uint32_t n,
                    uint32_t* done);
};

// The table in force, the backend's own table, and a way to swap it (tests only).
const FileMethods& Files();
const FileMethods& DefaultFileMethods();
FileMethods ReplaceFileMethods(const FileMethods& methods);  // returns the previous table

// Convenience wrappers over Files().
inline FileHandle OpenFile(const char16_t* path, uint32_t access, uint32_t share, Disposition d) {
    return Files().open(path, access, share, d);
}
inline bool CloseFile(FileHandle f) { return Files().close(f); }
// Full reads and writes: false unless exactly n bytes moved (a short read sets kErrorHandleEof,
// a short write kErrorDiskFull).
bool ReadExact(FileHandle f, void* buffer, uint32_t n);
bool WriteExact(FileHandle f, const void* buffer, uint32_t n);
// The same at an absolute offset.
bool ReadExactAt(FileHandle f, uint64_t offset, void* buffer, uint32_t n);
bool WriteExactAt(FileHandle f, uint64_t offset, const void* buffer, uint32_t n);
inline bool SeekFile(FileHandle f, int64_t offset, SeekFrom from, uint64_t* position = nullptr) {
    return Files().seek(f, offset, from, position);
}
inline bool GetFileSize(FileHandle f, uint64_t* size) { return Files().getSize(f, size); }
inline bool SetEndOfFile(FileHandle f) { return Files().setEnd(f); }
inline bool GetFileWriteTime(FileHandle f, FileTime* t) { return Files().getWriteTime(f, t); }
inline bool DeleteFile(const char16_t* path) { return Files().deleteFile(path); }
inline bool CreateDirectory(const char16_t* path) { return Files().createDirectory(path); }
inline bool RemoveDirectory(const char16_t* path) { return Files().removeDirectory(path); }
inline uint32_t GetFileAttributes(const char16_t* path) { return Files().getAttributes(path); }

// Creates a folder and every missing parent; true when it exists afterwards.
bool CreateDirectoryTree(const std::u16string& path);
// Removes a folder with everything in it; true when it is gone afterwards.
bool RemoveDirectoryTree(const std::u16string& path);

// Owns an open file handle.
class File {
public:
    File() = default;
    explicit File(FileHandle h) : m_handle(h) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept : m_handle(other.Release()) {}
    File& operator=(File&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    ~File() { Reset(); }

    bool Open(const char16_t* path, uint32_t access, uint32_t share, Disposition d) {
        Reset(OpenFile(path, access, share, d));
        return IsValid();
    }
    bool IsValid() const { return m_handle != kInvalidFile; }
    FileHandle Get() const { return m_handle; }
    FileHandle Release() {
        FileHandle h = m_handle;
        m_handle = kInvalidFile;
        return h;
    }
    void Reset(FileHandle h = kInvalidFile) {
        if (m_handle != kInvalidFile) CloseFile(m_handle);
        m_handle = h;
    }

private:
    FileHandle m_handle = kInvalidFile;
};

// Walks one folder like FindFirstFileW/FindNextFileW; owns the find handle.
class FolderListing {
public:
    FolderListing() = default;
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;
    ~FolderListing() { Close(); }

    // folder without trailing backslash; the listing asks for folder + "\*".
    bool First(const std::u16string& folder, FindData* data);
    bool Next(FindData* data);
    void Close();

private:
    FindHandle m_find = kInvalidFind;
};

}  // namespace platform
