// The Win32 backend of the file layer: the real file API, wide paths passed as they are.
#include <windows.h>

#include <string>

#include "platform/file.h"

namespace platform {

namespace {

const wchar_t* Wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

bool FailFromSystem() {
    SetLastError(::GetLastError());
    return false;
}

FileTime FromWin(const FILETIME& t) { return FileTime{t.dwLowDateTime, t.dwHighDateTime}; }

// Absolute paths that reach MAX_PATH get the \\?\ prefix (\\?\UNC\ for network paths), so
// deep trees stay reachable. A folder may not be longer than MAX_PATH - 12 in the plain form.
std::wstring LongForm(const char16_t* path) {
    std::wstring text(Wide(path));
    if (text.size() < MAX_PATH - 12) return text;
    if (text.rfind(L"\\\\?\\", 0) == 0 || text.find(L'/') != std::wstring::npos ||
        text.find(L"\\.\\") != std::wstring::npos || text.find(L"\\..\\") != std::wstring::npos)
        return text;
    if (text.size() > 2 && text[1] == L':' && text[2] == L'\\') return L"\\\\?\\" + text;
    if (text.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + text.substr(2);
    return text;
}

FileHandle WinOpen(const char16_t* path, uint32_t access, uint32_t share, Disposition disp) {
    DWORD desired = 0;
    if (access & kAccessRead) desired |= GENERIC_READ;
    if (access & kAccessWrite) desired |= GENERIC_WRITE;
    DWORD shareMode = 0;
    if (share & kShareRead) shareMode |= FILE_SHARE_READ;
    if (share & kShareWrite) shareMode |= FILE_SHARE_WRITE;
    if (share & kShareDelete) shareMode |= FILE_SHARE_DELETE;
    const std::wstring name = LongForm(path);
    HANDLE h = ::CreateFileW(name.c_str(), desired, shareMode, nullptr, DWORD(disp),
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        FailFromSystem();
        return kInvalidFile;
    }
    SetLastError(kErrorSuccess);
    return reinterpret_cast<FileHandle>(h);
}

HANDLE H(FileHandle f) { return reinterpret_cast<HANDLE>(f); }

bool WinClose(FileHandle f) { return ::CloseHandle(H(f)) ? true : FailFromSystem(); }

bool WinRead(FileHandle f, void* buffer, uint32_t n, uint32_t* done) {
    DWORD got = 0;
    const BOOL ok = ::ReadFile(H(f), buffer, n, &got, nullptr);
    *done = got;
    if (!ok) {
        if (::GetLastError() == ERROR_HANDLE_EOF) return true;
        return FailFromSystem();
    }
    return true;
}

bool WinWrite(FileHandle f, const void* buffer, uint32_t n, uint32_t* done) {
    DWORD put = 0;
    const BOOL ok = ::WriteFile(H(f), buffer, n, &put, nullptr);
    *done = put;
    if (!ok) return put > 0 ? true : FailFromSystem();
    return true;
}

// The positional calls move the file pointer and then read or write there. An OVERLAPPED
// offset would do it in one call, but Wine answers every such call on a synchronous handle
// with a round trip to its server (a completion to post), which made it the largest cost of
// writing a table row by row. Callers serialise their use of a handle and treat the file
// pointer as unspecified after these calls.
bool MoveTo(FileHandle f, uint64_t offset) {
    LARGE_INTEGER distance;
    distance.QuadPart = LONGLONG(offset);
    return ::SetFilePointerEx(H(f), distance, nullptr, FILE_BEGIN) ? true : FailFromSystem();
}

bool WinReadAt(FileHandle f, uint64_t offset, void* buffer, uint32_t n, uint32_t* done) {
    *done = 0;
    if (!MoveTo(f, offset)) return false;
    return WinRead(f, buffer, n, done);
}

bool WinWriteAt(FileHandle f, uint64_t offset, const void* buffer, uint32_t n, uint32_t* done) {
    *done = 0;
    if (!MoveTo(f, offset)) return false;
    return WinWrite(f, buffer, n, done);
}

bool WinSeek(FileHandle f, int64_t offset, SeekFrom from, uint64_t* position) {
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER at;
    if (!::SetFilePointerEx(H(f), distance, &at, DWORD(from))) return FailFromSystem();
    if (position) *position = uint64_t(at.QuadPart);
    return true;
}

bool WinGetSize(FileHandle f, uint64_t* size) {
    LARGE_INTEGER s;
    if (!::GetFileSizeEx(H(f), &s)) return FailFromSystem();
    *size = uint64_t(s.QuadPart);
    return true;
}

bool WinSetEnd(FileHandle f) { return ::SetEndOfFile(H(f)) ? true : FailFromSystem(); }

bool WinGetWriteTime(FileHandle f, FileTime* time) {
    FILETIME t;
    if (!::GetFileTime(H(f), nullptr, nullptr, &t)) return FailFromSystem();
    *time = FromWin(t);
    return true;
}

bool WinDeleteFile(const char16_t* path) {
    return ::DeleteFileW(LongForm(path).c_str()) ? true : FailFromSystem();
}

bool WinCreateDirectory(const char16_t* path) {
    return ::CreateDirectoryW(LongForm(path).c_str(), nullptr) ? true : FailFromSystem();
}

bool WinRemoveDirectory(const char16_t* path) {
    return ::RemoveDirectoryW(LongForm(path).c_str()) ? true : FailFromSystem();
}

uint32_t WinGetAttributes(const char16_t* path) {
    const DWORD attributes = ::GetFileAttributesW(LongForm(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) FailFromSystem();
    return attributes;
}

void Fill(const WIN32_FIND_DATAW& w, FindData* data) {
    data->attributes = w.dwFileAttributes;
    data->creationTime = FromWin(w.ftCreationTime);
    data->lastAccessTime = FromWin(w.ftLastAccessTime);
    data->lastWriteTime = FromWin(w.ftLastWriteTime);
    data->size = (uint64_t(w.nFileSizeHigh) << 32) | w.nFileSizeLow;
    data->name.assign(reinterpret_cast<const char16_t*>(w.cFileName));
}

FindHandle WinFindFirst(const char16_t* pattern, FindData* data) {
    WIN32_FIND_DATAW w;
    // The basic form leaves out the 8.3 short name, which nothing here reads and which costs
    // Wine a name generation per entry; a large fetch gets a folder in fewer calls.
    HANDLE h = ::FindFirstFileExW(LongForm(pattern).c_str(), FindExInfoBasic, &w,
                                  FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) {
        FailFromSystem();
        return kInvalidFind;
    }
    Fill(w, data);
    return reinterpret_cast<FindHandle>(h);
}

bool WinFindNext(FindHandle find, FindData* data) {
    WIN32_FIND_DATAW w;
    if (!::FindNextFileW(reinterpret_cast<HANDLE>(find), &w)) return FailFromSystem();
    Fill(w, data);
    return true;
}

bool WinFindClose(FindHandle find) {
    return ::FindClose(reinterpret_cast<HANDLE>(find)) ? true : FailFromSystem();
}

}  // namespace

const FileMethods& DefaultFileMethods() {
    static const FileMethods methods = {
        WinOpen,       WinClose,           WinRead,           WinWrite,
        WinSeek,       WinGetSize,         WinSetEnd,         WinGetWriteTime,
        WinDeleteFile, WinCreateDirectory, WinRemoveDirectory, WinGetAttributes,
        WinFindFirst,  WinFindNext,        WinFindClose,       WinReadAt,
        WinWriteAt,
    };
    return methods;
}

}  // namespace platform
