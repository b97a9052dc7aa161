// The POSIX backend of the file layer: Win32 results and error codes over open/read/write and
// the *at calls. Paths longer than the kernel accepts in one piece are reached by opening their
// folders a few hundred components at a time, so a very deep tree can still be walked.
//
// The sharing modes hold between processes as on Windows: every open handle holds shared
// open-file-description locks on marker bytes far beyond any real file size, one for each
// access it has and one for each sharing it refuses. An open first looks for another handle's
// marker it would conflict with and only then takes its own, both under an exclusive flock of
// its own descriptor, so two opens cannot pass the check together. The kernel drops the locks
// with the descriptor, also when a process dies. Within the process the same rules are also
// kept in the handle registry, which works on file systems without locks too.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/text.h"

namespace platform {

namespace {

// Unix time 0 as a FILETIME value: seconds from 1601 to 1970.
constexpr uint64_t kUnixEpochSeconds = 11644473600ULL;
// Beyond this many bytes a path is opened folder by folder (PATH_MAX is 4096).
constexpr std::size_t kLongPath = 3000;

// The Win32 code of an errno. ENOENT is "file not found" here; the callers that know the
// path tell a missing folder on the way apart (FailMissing).
uint32_t ErrorFromErrno(int error) {
    switch (error) {
        case ENOENT: return kErrorFileNotFound;
        case ENOTDIR:
        case ELOOP: return kErrorPathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR: return kErrorAccessDenied;
        case EROFS: return kErrorWriteProtect;
        case EEXIST: return kErrorFileExists;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return kErrorDiskFull;
        case EBUSY:
        case ETXTBSY:
        case EAGAIN: return kErrorSharingViolation;
        case EMFILE:
        case ENFILE: return kErrorTooManyOpenFiles;
        case ENAMETOOLONG: return kErrorFilenameTooLong;
        case ENOTEMPTY: return kErrorDirNotEmpty;
        case EBADF: return kErrorInvalidHandle;
        case ENOMEM: return kErrorNotEnoughMemory;
        case EINVAL: return kErrorInvalidParameter;
        case EIO: return kErrorReadFault;
        default: return kErrorAccessDenied;
    }
}

// The same for a failed write: an I/O error there is a write fault.
uint32_t WriteErrorFromErrno(int error) {
    return error == EIO ? kErrorWriteFault : ErrorFromErrno(error);
}

bool Fail(uint32_t code) {
    SetLastError(code);
    return false;
}

bool FailErrno() { return Fail(ErrorFromErrno(errno)); }

FileTime FileTimeFromTimespec(const timespec& t) {
    const int64_t seconds = int64_t(t.tv_sec) + int64_t(kUnixEpochSeconds);
    if (seconds < 0) return {};
    return FileTime::FromValue(uint64_t(seconds) * 10000000ULL + uint64_t(t.tv_nsec) / 100);
}

std::string NativePath(const char16_t* path) { return PathToPosix(path); }

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int Get() const { return m_fd; }
    int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

// A path made ready for the *at calls: the folder to start from and the rest of the path.
struct AtPath {
    Fd holder;
    int dir = AT_FDCWD;
    std::string leaf;
    bool parentMissing = false;  // a folder on the way does not exist
};

bool ResolvePath(const char16_t* path, AtPath* at) {
    std::string native = NativePath(path);
    if (native.empty()) return Fail(kErrorPathNotFound);
    if (native.size() < kLongPath) {
        at->leaf = std::move(native);
        return true;
    }
    const std::size_t lastSlash = native.rfind('/');
    if (lastSlash == std::string::npos) {
        at->leaf = std::move(native);
        return true;
    }
    at->holder = Fd(::open(native[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (at->holder.Get() < 0) return FailErrno();
    const auto openChunk = [&](const std::string& chunk) {
        Fd next(::openat(at->holder.Get(), chunk.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (next.Get() < 0) {
            at->parentMissing = errno == ENOENT || errno == ENOTDIR;
            return Fail(at->parentMissing ? kErrorPathNotFound : ErrorFromErrno(errno));
        }
        at->holder = std::move(next);
        return true;
    };
    std::string chunk;
    std::size_t pos = 0;
    while (pos < lastSlash) {
        std::size_t end = native.find('/', pos);
        if (end == std::string::npos || end > lastSlash) end = lastSlash;
        if (end > pos) {
            if (!chunk.empty() && chunk.size() + 1 + (end - pos) >= kLongPath) {
                if (!openChunk(chunk)) return false;
                chunk.clear();
            }
            if (!chunk.empty()) chunk += '/';
            chunk.append(native, pos, end - pos);
        }
        pos = end + 1;
    }
    if (!chunk.empty() && !openChunk(chunk)) return false;
    at->dir = at->holder.Get();
    at->leaf = native.substr(lastSlash + 1);
    return true;
}

// ENOENT means "file not found" when the folder exists and "path not found" when it does not.
bool FailMissing(const AtPath& at) {
    if (at.parentMissing) return Fail(kErrorPathNotFound);
    const std::size_t slash = at.leaf.rfind('/');
    if (slash == std::string::npos || slash == 0) return Fail(kErrorFileNotFound);
    struct stat st;
    const std::string parent = at.leaf.substr(0, slash);
    if (::fstatat(at.dir, parent.c_str(), &st, 0) != 0 || !S_ISDIR(st.st_mode))
        return Fail(kErrorPathNotFound);
    return Fail(kErrorFileNotFound);
}

bool FailAt(const AtPath& at) {
    if (errno == ENOENT) return FailMissing(at);
    return FailErrno();
}

struct OpenFile {
    int fd = -1;
    uint32_t access = 0;
    uint32_t share = 0;
    std::pair<dev_t, ino_t> id;
};

struct Search {
    DIR* dir = nullptr;
    std::u16string mask;
    bool matchAll = false;  // the mask is "*": no name needs converting to be tested
    int dots = 0;  // "." and ".." come first, as on Windows
};

// Every open handle of the process, for validation and for the sharing rules.
struct Registry {
    std::mutex mutex;
    std::unordered_map<FileHandle, std::shared_ptr<OpenFile>> files;
    std::multimap<std::pair<dev_t, ino_t>, OpenFile*> byFile;
    std::unordered_map<FindHandle, std::unique_ptr<Search>> searches;
};

Registry& Reg() {
    static Registry* registry = new Registry;  // outlives every static File object
    return *registry;
}

std::shared_ptr<OpenFile> Lookup(FileHandle handle) {
    Registry& reg = Reg();
    std::lock_guard lock(reg.mutex);
    auto it = reg.files.find(handle);
    if (it == reg.files.end()) return nullptr;
    return it->second;
}

bool SharingConflict(const OpenFile& a, uint32_t access, uint32_t share) {
    if ((access & kAccessRead) && !(a.share & kShareRead)) return true;
    if ((access & kAccessWrite) && !(a.share & kShareWrite)) return true;
    if ((a.access & kAccessRead) && !(share & kShareRead)) return true;
    if ((a.access & kAccessWrite) && !(share & kShareWrite)) return true;
    return false;
}

// The marker bytes of the sharing locks, at the top of the offset range where no data lives.
constexpr off_t kMarkerBase = INT64_MAX - 63;
enum Marker : off_t {
    kHoldsRead = 0,
    kHoldsWrite = 1,
    kRefusesRead = 2,
    kRefusesWrite = 3,
    kRefusesDelete = 4,
};

// Whether another open file description holds a lock on the marker; false when the file system
// keeps no locks (then only the registry guards the process's own handles).
bool MarkerHeldElsewhere(int fd, Marker marker) {
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kMarkerBase + marker;
    probe.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
    return probe.l_type != F_UNLCK;
}

bool TakeMarker(int fd, Marker marker) {
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kMarkerBase + marker;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Whether an open with this access and sharing collides with a handle of another process (or
// another description of this one).
bool MarkersConflict(int fd, uint32_t access, uint32_t share) {
    return ((access & kAccessRead) && MarkerHeldElsewhere(fd, kRefusesRead)) ||
           ((access & kAccessWrite) && MarkerHeldElsewhere(fd, kRefusesWrite)) ||
           (!(share & kShareRead) && MarkerHeldElsewhere(fd, kHoldsRead)) ||
           (!(share & kShareWrite) && MarkerHeldElsewhere(fd, kHoldsWrite));
}

// Takes this handle's markers. A descriptor opened write-only cannot hold the shared locks;
// such a handle (a file the user may write but not read) is then guarded within the process
// only.
void TakeMarkers(int fd, uint32_t access, uint32_t share) {
    if (access & kAccessRead) TakeMarker(fd, kHoldsRead);
    if (access & kAccessWrite) TakeMarker(fd, kHoldsWrite);
    if (!(share & kShareRead)) TakeMarker(fd, kRefusesRead);
    if (!(share & kShareWrite)) TakeMarker(fd, kRefusesWrite);
    if (!(share & kShareDelete)) TakeMarker(fd, kRefusesDelete);
}

// Holds an exclusive flock on a descriptor while the markers are looked at and taken. Holders
// keep it for a few system calls only, so waiting for it is short; a foreign program that keeps
// a flock on the file for long makes the open fail as in use after a few seconds instead of
// hanging. A file system without flock gives no guard, and the markers alone still refuse a
// conflicting open that comes later.
class SharingGuard {
public:
    explicit SharingGuard(int fd) : m_fd(fd) {
        for (int attempt = 0; attempt < 3000; ++attempt) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                m_held = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            const timespec pause = {0, 1000000};
            ::nanosleep(&pause, nullptr);
        }
        m_timedOut = true;
    }
    ~SharingGuard() {
        if (m_held) ::flock(m_fd, LOCK_UN);
    }
    SharingGuard(const SharingGuard&) = delete;
    SharingGuard& operator=(const SharingGuard&) = delete;
    bool TimedOut() const { return m_timedOut; }

private:
    int m_fd;
    bool m_held = false;
    bool m_timedOut = false;
};

FileHandle PosixOpen(const char16_t* path, uint32_t access, uint32_t share, Disposition disp) {
    AtPath at;
    if (!ResolvePath(path, &at)) return kInvalidFile;
    // Read access alone opens read-only, so a read-only file or medium can be read. Write
    // access opens for reading too where the file allows it: the sharing locks need it.
    int flags = O_CLOEXEC;
    bool writeOnly = false;
    if (access & kAccessWrite)
        flags |= O_RDWR, writeOnly = !(access & kAccessRead);
    else
        flags |= O_RDONLY;
    bool truncate = false;
    switch (disp) {
        case Disposition::CreateNew: flags |= O_CREAT | O_EXCL; break;
        case Disposition::CreateAlways: flags |= O_CREAT, truncate = true; break;
        case Disposition::OpenExisting: break;
        case Disposition::OpenAlways: flags |= O_CREAT; break;
        case Disposition::TruncateExisting:
            if (!(access & kAccessWrite)) {
                SetLastError(kErrorInvalidParameter);
                return kInvalidFile;
            }
            truncate = true;
            break;
        default: SetLastError(kErrorInvalidParameter); return kInvalidFile;
    }
    Fd fd(::openat(at.dir, at.leaf.c_str(), flags, 0666));
    if (fd.Get() < 0 && writeOnly && errno == EACCES)
        fd = Fd(::openat(at.dir, at.leaf.c_str(), (flags & ~O_RDWR) | O_WRONLY, 0666));
    if (fd.Get() < 0) {
        FailAt(at);
        return kInvalidFile;
    }
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0) {
        FailErrno();
        return kInvalidFile;
    }
    if (S_ISDIR(st.st_mode)) {
        SetLastError(kErrorAccessDenied);
        return kInvalidFile;
    }
    auto file = std::make_shared<OpenFile>();
    file->access = access;
    file->share = share;
    file->id = {st.st_dev, st.st_ino};

    const SharingGuard guard(fd.Get());
    if (guard.TimedOut()) {
        SetLastError(kErrorSharingViolation);
        return kInvalidFile;
    }
    Registry& reg = Reg();
    std::lock_guard lock(reg.mutex);
    auto [first, last] = reg.byFile.equal_range(file->id);
    for (auto it = first; it != last; ++it) {
        if (SharingConflict(*it->second, access, share)) {
            SetLastError(kErrorSharingViolation);
            return kInvalidFile;
        }
    }
    if (MarkersConflict(fd.Get(), access, share)) {
        SetLastError(kErrorSharingViolation);
        return kInvalidFile;
    }
    TakeMarkers(fd.Get(), access, share);
    if (truncate && ::ftruncate(fd.Get(), 0) != 0) {
        FailErrno();
        return kInvalidFile;
    }
    file->fd = fd.Release();
    const FileHandle handle = reinterpret_cast<FileHandle>(file.get());
    reg.byFile.emplace(file->id, file.get());
    reg.files.emplace(handle, std::move(file));
    SetLastError(kErrorSuccess);
    return handle;
}

bool PosixClose(FileHandle handle) {
    std::shared_ptr<OpenFile> file;
    {
        Registry& reg = Reg();
        std::lock_guard lock(reg.mutex);
        auto it = reg.files.find(handle);
        if (it == reg.files.end()) return Fail(kErrorInvalidHandle);
        file = std::move(it->second);
        reg.files.erase(it);
        auto [first, last] = reg.byFile.equal_range(file->id);
        for (auto f = first; f != last; ++f) {
            if (f->second == file.get()) {
                reg.byFile.erase(f);
                break;
            }
        }
    }
    ::close(file->fd);
    return true;
}

bool PosixRead(FileHandle handle, void* buffer, uint32_t n, uint32_t* done) {
    *done = 0;
    auto file = Lookup(handle);
    if (!file) return Fail(kErrorInvalidHandle);
    if (!(file->access & kAccessRead)) return Fail(kErrorAccessDenied);
    auto* bytes = static_cast<char*>(buffer);
    while (*done < n) {
        const ssize_t got = ::read(file->fd, bytes + *done, n - *done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno == EISDIR ? Fail(kErrorAccessDenied) : Fail(kErrorReadFault);
        }
        if (got == 0) break;
        *done += uint32_t(got);
    }
    return true;
}

// Writes until all n bytes are out, put(at) writing from byte at on. A full disk after some
// bytes ends in a short write reported as success (done tells how far it got); a full disk
// before any byte, or any other error, fails.
// A write that moves no byte at all counts as a full disk too, so the loop always ends.
template <typename Put>
bool WriteAll(uint32_t n, uint32_t* done, Put put) {
    while (*done < n) {
        const ssize_t wrote = put(*done);
        if (wrote < 0 && errno == EINTR) continue;
        const bool full = wrote == 0 || (wrote < 0 && (errno == ENOSPC || errno == EDQUOT ||
                                                       errno == EFBIG));
        if (full && *done > 0) return true;
        if (full) return Fail(kErrorDiskFull);
        if (wrote < 0) return Fail(WriteErrorFromErrno(errno));
        *done += uint32_t(wrote);
    }
    return true;
}

bool PosixWrite(FileHandle handle, const void* buffer, uint32_t n, uint32_t* done) {
    *done = 0;
    auto file = Lookup(handle);
    if (!file) return Fail(kErrorInvalidHandle);
    if (!(file->access & kAccessWrite)) return Fail(kErrorAccessDenied);
    const auto* bytes = static_cast<const char*>(buffer);
    return WriteAll(n, done, [&](uint32_t at) { return ::write(file->fd, bytes + at, n - at); });
}

bool PosixReadAt(FileHandle handle, uint64_t offset, void* buffer, uint32_t n, uint32_t* done) {
    *done = 0;
    auto file = Lookup(handle);
    if (!file) return Fail(kErrorInvalidHandle);
    if (!(file->access & kAccessRead)) return Fail(kErrorAccessDenied);
    auto* bytes = static_cast<char*>(buffer);
    while (*done < n) {
        const ssize_t got = ::pread(file->fd, bytes + *done, n - *done, off_t(offset + *done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return Fail(kErrorReadFault);
        }
        if (got == 0) break;
        *done += uint32_t(got);
    }
    return true;
}

bool PosixWriteAt(FileHandle handle, uint64_t offset, const void* buffer, uint32_t n,
                  uint32_t* done) {
    *done = 0;
    auto file = Lookup(handle);
    if (!file) return Fail(kErrorInvalidHandle);
    if (!(file->access & kAccessWrite)) return Fail(kErrorAccessDenied);
    const auto* bytes = static_cast<const char*>(buffer);
    return WriteAll(n, done, [&](uint32_t at) {
        return ::pwrite(file->fd, bytes + at, n - at, off_t(offset + at));
    });
}

bool PosixSeek(FileHandle handle, int64_t offset, SeekFrom from, uint64_t* position) {
    auto file = Lookup(handle);
    if (!file) return Fail(kErrorInvalidHandle);
    const int whence = from == SeekFrom::Begin     ? SEEK_SET
                       : from == SeekFrom::Current ? SEEK_CUR
                                                   : SEEK_END;
    const off_t at = ::lseek(file->fd, off_t(offset), whence);
    if (at < 0) return Fail(kErrorInvalidParameter);
    if (position) *position = uint64_t(at);
    return true;
}

bool PosixGetSize(FileHandle handle, uint64_t* size) {
    auto file = Lookup(handle);
    if (!file) return Fail(kErrorInvalidHandle);
    struct stat st;
    if (::fstat(file->fd, &st) != 0) return FailErrno();
    *size = uint64_t(st.st_size);
    return true;
}

bool PosixSetEnd(FileHandle handle) {
    auto file = Lookup(handle);
    if (!file) return Fail(kErrorInvalidHandle);
    if (!(file->access & kAccessWrite)) return Fail(kErrorAccessDenied);
    const off_t at = ::lseek(file->fd, 0, SEEK_CUR);
    if (at < 0 || ::ftruncate(file->fd, at) != 0) return Fail(WriteErrorFromErrno(errno));
    return true;
}

bool PosixGetWriteTime(FileHandle handle, FileTime* time) {
    auto file = Lookup(handle);
    if (!file) return Fail(kErrorInvalidHandle);
    struct stat st;
    if (::fstat(file->fd, &st) != 0) return FailErrno();
    *time = FileTimeFromTimespec(st.st_mtim);
    return true;
}

bool PosixDeleteFile(const char16_t* path) {
    AtPath at;
    if (!ResolvePath(path, &at)) return false;
    struct stat st;
    if (::fstatat(at.dir, at.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return FailAt(at);
    if (S_ISDIR(st.st_mode)) return Fail(kErrorAccessDenied);
    Registry& reg = Reg();
    std::lock_guard lock(reg.mutex);
    auto [first, last] = reg.byFile.equal_range({st.st_dev, st.st_ino});
    for (auto it = first; it != last; ++it)
        if (!(it->second->share & kShareDelete)) return Fail(kErrorSharingViolation);
    // A handle of another process that refuses deleting shows as its marker. A file that
    // cannot be opened for reading is deleted without this look.
    if (S_ISREG(st.st_mode)) {
        const Fd probe(::openat(at.dir, at.leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK |
                                                             O_CLOEXEC));
        if (probe.Get() >= 0) {
            const SharingGuard guard(probe.Get());
            if (guard.TimedOut() || MarkerHeldElsewhere(probe.Get(), kRefusesDelete))
                return Fail(kErrorSharingViolation);
        }
    }
    if (::unlinkat(at.dir, at.leaf.c_str(), 0) != 0) return FailAt(at);
    return true;
}

bool PosixCreateDirectory(const char16_t* path) {
    AtPath at;
    if (!ResolvePath(path, &at)) return false;
    if (::mkdirat(at.dir, at.leaf.c_str(), 0777) != 0) {
        if (errno == EEXIST) return Fail(kErrorAlreadyExists);
        if (errno == ENOENT) return Fail(kErrorPathNotFound);
        return FailErrno();
    }
    return true;
}

bool PosixRemoveDirectory(const char16_t* path) {
    AtPath at;
    if (!ResolvePath(path, &at)) return false;
    struct stat st;
    if (::fstatat(at.dir, at.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return FailAt(at);
    // A link to a folder is removed as the link itself, like a directory junction.
    if (S_ISLNK(st.st_mode)) {
        struct stat target;
        if (::fstatat(at.dir, at.leaf.c_str(), &target, 0) != 0 || !S_ISDIR(target.st_mode))
            return Fail(kErrorAccessDenied);
        if (::unlinkat(at.dir, at.leaf.c_str(), 0) != 0) return FailErrno();
        return true;
    }
    if (!S_ISDIR(st.st_mode)) return Fail(kErrorAccessDenied);
    if (::unlinkat(at.dir, at.leaf.c_str(), AT_REMOVEDIR) != 0) {
        if (errno == EEXIST || errno == ENOTEMPTY) return Fail(kErrorDirNotEmpty);
        return FailAt(at);
    }
    return true;
}

uint32_t AttributesOf(int dir, const char* name, std::string_view leafName,
                      const struct stat& st) {
    uint32_t attributes = 0;
    if (S_ISLNK(st.st_mode)) {
        attributes |= kAttrReparsePoint;
        struct stat target;
        if (::fstatat(dir, name, &target, 0) == 0 && S_ISDIR(target.st_mode))
            attributes |= kAttrDirectory;
    } else if (S_ISDIR(st.st_mode)) {
        attributes |= kAttrDirectory;
    } else {
        attributes |= kAttrArchive;
    }
    if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) attributes |= kAttrReadOnly;
    // Wine shows Unix dot files as hidden; the POSIX build does the same.
    if (leafName.size() > 1 && leafName[0] == '.' && leafName != "..") attributes |= kAttrHidden;
    return attributes;
}

std::string LeafName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

uint32_t PosixGetAttributes(const char16_t* path) {
    AtPath at;
    if (!ResolvePath(path, &at)) return kInvalidAttributes;
    struct stat st;
    if (::fstatat(at.dir, at.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        FailAt(at);
        return kInvalidAttributes;
    }
    return AttributesOf(at.dir, at.leaf.c_str(), LeafName(at.leaf), st);
}

// Windows wildcard match, letters compared without case: '*' any run, '?' one character.
bool MatchMask(std::u16string_view mask, std::u16string_view name) {
    std::size_t m = 0, n = 0, starM = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (m < mask.size() &&
                   (mask[m] == u'?' || ToLowerLocale(mask[m]) == ToLowerLocale(name[n]))) {
            ++m, ++n;
        } else if (starM != std::u16string_view::npos) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*') ++m;
    return m == mask.size() || mask.substr(m) == u".*";
}

bool FillFromEntry(DIR* dir, const char* name, FindData* data) {
    struct stat st;
    if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    data->attributes = AttributesOf(::dirfd(dir), name, name, st);
    data->lastWriteTime = FileTimeFromTimespec(st.st_mtim);
    data->lastAccessTime = FileTimeFromTimespec(st.st_atim);
    data->creationTime = data->lastWriteTime;
    data->size = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
    data->name = NameFromPosix(name);
    return true;
}

// The next entry of a search that matches its mask; false with kErrorNoMoreFiles at the end.
bool NextEntry(Search* search, FindData* data) {
    while (search->dots < 2) {
        const char* name = search->dots++ == 0 ? "." : "..";
        if (MatchMask(search->mask, FromUtf8(name)) && FillFromEntry(search->dir, name, data))
            return true;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(search->dir);
        if (entry == nullptr) return Fail(errno == 0 ? kErrorNoMoreFiles : kErrorReadFault);
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        if (!search->matchAll && !MatchMask(search->mask, NameFromPosix(name))) continue;
        // An entry that vanished since the folder was read is simply not reported.
        if (FillFromEntry(search->dir, entry->d_name, data)) return true;
    }
}

FindHandle PosixFindFirst(const char16_t* pattern, FindData* data) {
    std::u16string text(pattern);
    const std::size_t slash = text.rfind(u'\\');
    // "\*" lists the root folder.
    const std::u16string folder = slash == std::u16string::npos ? std::u16string(1, u'.')
                                  : slash == 0 ? std::u16string(1, u'\\')
                                               : text.substr(0, slash);
    auto search = std::make_unique<Search>();
    search->mask = slash == std::u16string::npos ? text : text.substr(slash + 1);
    search->matchAll = search->mask == u"*";

    AtPath at;
    if (!ResolvePath(folder.c_str(), &at)) return kInvalidFind;
    Fd fd(::openat(at.dir, at.leaf.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() < 0) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? kErrorPathNotFound
                                                         : ErrorFromErrno(errno));
        return kInvalidFind;
    }
    search->dir = ::fdopendir(fd.Get());
    if (search->dir == nullptr) {
        FailErrno();
        return kInvalidFind;
    }
    fd.Release();
    if (!NextEntry(search.get(), data)) {
        ::closedir(search->dir);
        SetLastError(kErrorFileNotFound);
        return kInvalidFind;
    }
    const FindHandle handle = reinterpret_cast<FindHandle>(search.get());
    Registry& reg = Reg();
    std::lock_guard lock(reg.mutex);
    reg.searches.emplace(handle, std::move(search));
    return handle;
}

Search* LookupSearch(FindHandle handle) {
    Registry& reg = Reg();
    std::lock_guard lock(reg.mutex);
    auto it = reg.searches.find(handle);
    return it == reg.searches.end() ? nullptr : it->second.get();
}

bool PosixFindNext(FindHandle handle, FindData* data) {
    Search* search = LookupSearch(handle);
    if (search == nullptr) return Fail(kErrorInvalidHandle);
    return NextEntry(search, data);
}

bool PosixFindClose(FindHandle handle) {
    std::unique_ptr<Search> search;
    {
        Registry& reg = Reg();
        std::lock_guard lock(reg.mutex);
        auto it = reg.searches.find(handle);
        if (it == reg.searches.end()) return Fail(kErrorInvalidHandle);
        search = std::move(it->second);
        reg.searches.erase(it);
    }
    ::closedir(search->dir);
    return true;
}

}  // namespace

const FileMethods& DefaultFileMethods() {
    static const FileMethods methods = {
        PosixOpen,       PosixClose,           PosixRead,           PosixWrite,
        PosixSeek,       PosixGetSize,         PosixSetEnd,         PosixGetWriteTime,
        PosixDeleteFile, PosixCreateDirectory, PosixRemoveDirectory, PosixGetAttributes,
        PosixFindFirst,  PosixFindNext,        PosixFindClose,       PosixReadAt,
        PosixWriteAt,
    };
    return methods;
}

}  // namespace platform
