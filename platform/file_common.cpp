/*
 * Keeps the single method table that every wrapper calls, turns short reads and writes into
 * errors, and builds or removes whole folder trees through that table, so faults injected by tests
 * reach these functions too. Both tree functions work from explicit lists instead of recursion.
 * FolderListing owns one find handle over findFirst, findNext and findClose, and closes it before
 * reuse and on destruction.
 */
#include <vector>

#include "platform/file.h"

namespace platform {

namespace {

// The function-local static fills the table from the backend on first use, whether Files or
// ReplaceFileMethods is called first.
FileMethods& CurrentMethods() {
    static FileMethods methods = DefaultFileMethods();
    return methods;
}

bool IsDotEntry(const std::u16string& name) { return name == u"." || name == u".."; }

}  // namespace

const FileMethods& Files() { return CurrentMethods(); }

FileMethods ReplaceFileMethods(const FileMethods& methods) {
    // The copy is taken before the overwrite, so a test can restore the old table by passing the
    // result back.
    FileMethods previous = CurrentMethods();
    CurrentMethods() = methods;
    return previous;
}

bool ReadExact(FileHandle f, void* buffer, uint32_t n) {
    uint32_t done = 0;
    if (!Files().read(f, buffer, n, &done)) return false;
    // The read itself succeeded but stopped early. For example, asking for 100 bytes 60 bytes
    // before the end gives done = 60, which is reported as kErrorHandleEof.
    if (done != n) {
        SetLastError(kErrorHandleEof);
        return false;
    }
    return true;
}

bool WriteExact(FileHandle f, const void* buffer, uint32_t n) {
    uint32_t done = 0;
    if (!Files().write(f, buffer, n, &done)) return false;
    if (done != n) {
        SetLastError(kErrorDiskFull);
        return false;
    }
    return true;
}

bool ReadExactAt(FileHandle f, uint64_t offset, void* buffer, uint32_t n) {
    uint32_t done = 0;
    if (!Files().readAt(f, offset, buffer, n, &done)) return false;
    if (done != n) {
        SetLastError(kErrorHandleEof);
        return false;
    }
    return true;
}

bool WriteExactAt(FileHandle f, uint64_t offset, const void* buffer, uint32_t n) {
    uint32_t done = 0;
    if (!Files().writeAt(f, offset, buffer, n, &done)) return false;
    if (done != n) {
        SetLastError(kErrorDiskFull);
        return false;
    }
    return true;
}

bool CreateDirectoryTree(const std::u16string& path) {
    std::u16string target = path;
    while (target.size() > 1 && target.back() == u'\\') target.pop_back();
    if (target.empty()) return false;
    uint32_t attributes = GetFileAttributes(target.c_str());
    // An existing path is answered at once: true for a folder, false for a file.
    if (attributes != kInvalidAttributes) return (attributes & kAttrDirectory) != 0;

    // Walk back to the deepest folder that exists, then create forward: no recursion, so a
    // very deep path costs no stack.
    std::vector<std::size_t> missing{target.size()};
    // missing holds the lengths of the prefixes to create, deepest first. For "C:\a\b\c" where
    // only "C:\a" exists, it ends as {8, 6}, and the loop below makes "C:\a\b" and then
    // "C:\a\b\c".
    std::size_t end = target.size();
    for (;;) {
        const std::size_t slash = target.rfind(u'\\', end - 1);
        // A slash at index 0 means a rooted path such as "\a", whose root is never created.
        if (slash == std::u16string::npos || slash == 0) break;
        // "C:" or the "\\server\share" part of a network path is a root, not a folder to make.
        if (slash == 2 && target[1] == u':') break;
        const std::u16string parent = target.substr(0, slash);
        // Stops once parent is just "\\server\share", because it has no backslash after the one
        // that follows the server name.
        if (parent.size() >= 2 && parent[0] == u'\\' && parent[1] == u'\\' &&
            parent.find(u'\\', parent.find(u'\\', 2) + 1) == std::u16string::npos)
            break;
        attributes = GetFileAttributes(parent.c_str());
        if (attributes != kInvalidAttributes) {
            // An existing file on the way blocks the whole tree.
            if ((attributes & kAttrDirectory) == 0) {
                SetLastError(kErrorPathNotFound);
                return false;
            }
            break;
        }
        missing.push_back(slash);
        end = slash;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        const std::u16string folder = target.substr(0, *it);
        // kErrorAlreadyExists is tolerated, so a folder that appears between the check and the
        // create does not fail the call.
        if (!CreateDirectory(folder.c_str()) && GetLastError() != kErrorAlreadyExists)
            return false;
    }
    attributes = GetFileAttributes(target.c_str());
    return attributes != kInvalidAttributes && (attributes & kAttrDirectory) != 0;
}

bool RemoveDirectoryTree(const std::u16string& path) {
    // An explicit stack of folders still to empty, each with the subfolders it had when it was
    // listed. No listing stays open while a subfolder is handled, so depth costs neither stack
    // nor handles.
    struct Pending {
        std::u16string path;
        std::vector<std::u16string> subfolders;
        bool listed = false;
    };
    std::u16string root = path;
    while (root.size() > 1 && root.back() == u'\\') root.pop_back();
    const uint32_t rootAttributes = GetFileAttributes(root.c_str());
    if (rootAttributes == kInvalidAttributes) return false;
    // A root that is a link is removed as the link only, and what it points at is kept.
    if ((rootAttributes & kAttrReparsePoint) != 0) return RemoveDirectory(root.c_str());

    bool ok = true;
    std::vector<Pending> stack;
    stack.push_back({root, {}, false});
    while (!stack.empty()) {
        // This reference is valid only until the next push_back on the stack.
        Pending& top = stack.back();
        if (!top.listed) {
            top.listed = true;
            FolderListing listing;
            FindData data;
            // If First fails, nothing is listed; the RemoveDirectory below still runs, and any
            // failure lands in ok.
            bool more = listing.First(top.path, &data);
            while (more) {
                if (!IsDotEntry(data.name)) {
                    const std::u16string child = top.path + u'\\' + data.name;
                    const bool isFolder = (data.attributes & kAttrDirectory) != 0;
                    if ((data.attributes & kAttrReparsePoint) != 0) {
                        // A link is removed itself; what it points at is left alone.
                        if (!(isFolder ? RemoveDirectory(child.c_str())
                                       : DeleteFile(child.c_str())))
                            ok = false;
                    } else if (isFolder) {
                        top.subfolders.push_back(data.name);
                    } else if (!DeleteFile(child.c_str())) {
                        ok = false;
                    }
                }
                more = listing.Next(&data);
            }
        }
        // Subfolders are taken one at a time, so a folder is removed only after every subfolder it
        // listed has been handled.
        if (!top.subfolders.empty()) {
            std::u16string child = top.path + u'\\' + top.subfolders.back();
            top.subfolders.pop_back();
            stack.push_back({std::move(child), {}, false});  // invalidates top
            continue;
        }
        // A failure does not stop the walk, so everything removable is still removed, but the
        // result becomes false.
        if (!RemoveDirectory(top.path.c_str())) ok = false;
        stack.pop_back();
    }
    return ok && GetFileAttributes(root.c_str()) == kInvalidAttributes;
}

bool FolderListing::First(const std::u16string& folder, FindData* data) {
    Close();
    const std::u16string pattern = folder + u"\\*";
    m_find = Files().findFirst(pattern.c_str(), data);
    return m_find != kInvalidFind;
}

bool FolderListing::Next(FindData* data) {
    // Next without a successful First reports the end of the listing instead of calling the table.
    if (m_find == kInvalidFind) {
        SetLastError(kErrorNoMoreFiles);
        return false;
    }
    return Files().findNext(m_find, data);
}

void FolderListing::Close() {
    // Resetting the handle after closing it keeps a second Close, or the destructor, from closing
    // it again.
    if (m_find != kInvalidFind) Files().findClose(m_find);
    m_find = kInvalidFind;
}

}  // namespace platform
