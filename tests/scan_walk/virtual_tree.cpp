/*
 * Serves an in-memory folder tree through the file layer's find methods. A CVirtualTree clears the
 * shared state and installs the three Virtual find functions, keeping the previous table to
 * forward other paths and unknown handles and to restore it on destruction. Folder, AddFile and
 * AddFolder fill the folders map. VirtualFindFirst counts and looks up the listed folder and opens
 * a Search; VirtualFindNext then hands out entries through Deliver. All state sits in one
 * function-local static, so constructing a second tree empties the first one's folders.
 */
#include "tests/scan_walk/virtual_tree.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

// One open listing: its folder, the next entry index, how many dot entries are already given, and
// how many injected failures remain.
struct Search {
    const VirtualFolder* folder;
    size_t next;  // index into entries; the two dot entries come first
    int dots;
    int failuresLeft;
};

struct State {
    std::mutex lock;
    std::unordered_map<std::u16string, VirtualFolder> folders;
    std::unordered_map<std::u16string, int> listings;
    std::map<platform::FindHandle, std::unique_ptr<Search>> searches;
    platform::FileMethods previous{};
    platform::FindHandle nextHandle = 0x7000;
};

State& TheState() {
    static State state;
    return state;
}

// Only an upper-case "V:" prefix is virtual; "v:" goes to the real backend.
bool IsVirtual(const std::u16string& path) {
    return path.size() >= 2 && path[0] == u'V' && path[1] == u':';
}

// Gives "." then ".." as directories, then the entries. At failBefore it fails without advancing,
// so the next call retries the same entry. Example: failBefore 1, failTimes 2 gives ".", "..",
// entries[0], fail, fail, entries[1].
bool Deliver(Search& search, platform::FindData* data) {
    if (search.dots < 2) {
        *data = platform::FindData{};
        data->attributes = platform::kAttrDirectory;
        data->name = search.dots++ == 0 ? u"." : u"..";
        return true;
    }
    const VirtualFolder& folder = *search.folder;
    if (search.next == folder.failBefore && search.failuresLeft > 0) {
        --search.failuresLeft;
        platform::SetLastError(folder.failError);
        return false;
    }
    if (search.next >= folder.entries.size()) {
        platform::SetLastError(platform::kErrorNoMoreFiles);
        return false;
    }
    *data = folder.entries[search.next++];
    return true;
}

platform::FindHandle VirtualFindFirst(const char16_t* pattern, platform::FindData* data) {
    State& state = TheState();
    std::u16string folder(pattern);
    if (!IsVirtual(folder)) return state.previous.findFirst(pattern, data);
    std::lock_guard guard(state.lock);
    // Strips one trailing '*' and then every trailing backslash, so "V:\S\A\*" becomes "V:\S\A"
    // and "V:\*" becomes "V:", the keys that Folder stores.
    if (!folder.empty() && folder.back() == u'*') folder.pop_back();
    while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
    // Counted before the lookup, so a missing folder or a failed listing still counts as a
    // request.
    ++state.listings[folder];
    auto it = state.folders.find(folder);
    if (it == state.folders.end()) {
        platform::SetLastError(platform::kErrorPathNotFound);
        return platform::kInvalidFind;
    }
    if (it->second.firstError != 0) {
        platform::SetLastError(it->second.firstError);
        return platform::kInvalidFind;
    }
    // A drive root has no dot entries: an empty one has nothing to find at all.
    auto search = std::make_unique<Search>(
        Search{&it->second, 0, folder == u"V:" ? 2 : 0, it->second.failTimes});
    // Reached for an empty root, or a root with failBefore 0; the injected error is overwritten
    // with file-not-found.
    if (!Deliver(*search, data)) {
        platform::SetLastError(platform::kErrorFileNotFound);
        return platform::kInvalidFind;
    }
    const platform::FindHandle handle = state.nextHandle++;
    state.searches[handle] = std::move(search);
    return handle;
}

bool VirtualFindNext(platform::FindHandle handle, platform::FindData* data) {
    State& state = TheState();
    std::lock_guard guard(state.lock);
    auto it = state.searches.find(handle);
    // Handles this tree did not hand out belong to the previous backend.
    if (it == state.searches.end()) return state.previous.findNext(handle, data);
    return Deliver(*it->second, data);
}

bool VirtualFindClose(platform::FindHandle handle) {
    State& state = TheState();
    std::lock_guard guard(state.lock);
    if (state.searches.erase(handle) == 0) return state.previous.findClose(handle);
    return true;
}

}  // namespace

CVirtualTree::CVirtualTree() {
    State& state = TheState();
    // Open searches survive this clear and are dropped only in the destructor.
    state.folders.clear();
    state.listings.clear();
    platform::FileMethods methods = platform::Files();
    methods.findFirst = VirtualFindFirst;
    methods.findNext = VirtualFindNext;
    methods.findClose = VirtualFindClose;
    state.previous = platform::ReplaceFileMethods(methods);
}

CVirtualTree::~CVirtualTree() {
    State& state = TheState();
    platform::ReplaceFileMethods(state.previous);
    state.searches.clear();
}

// Missing parents are created recursively: Folder("V:\S\B\Inner") calls AddFolder("V:\S\B",
// "Inner"), which calls Folder("V:\S\B"), and so on up to "V:", which has no backslash.
VirtualFolder& CVirtualTree::Folder(const std::u16string& folder) {
    State& state = TheState();
    auto it = state.folders.find(folder);
    if (it != state.folders.end()) return it->second;
    const size_t slash = folder.rfind(u'\\');
    if (slash != std::u16string::npos) AddFolder(folder.substr(0, slash), folder.substr(slash + 1));
    return state.folders[folder];
}

void CVirtualTree::AddFile(const std::u16string& folder, const std::u16string& name,
                           uint64_t size, uint64_t time, uint32_t attributes) {
    platform::FindData data;
    data.attributes = attributes;
    data.size = size;
    data.lastWriteTime = platform::FileTime::FromValue(time);
    data.name = name;
    Folder(folder).entries.push_back(data);
}

void CVirtualTree::AddFolder(const std::u16string& folder, const std::u16string& name,
                             uint32_t attributes) {
    VirtualFolder& parent = Folder(folder);
    for (const platform::FindData& entry : parent.entries) {
        if (entry.name == name) return;
    }
    platform::FindData data;
    data.attributes = attributes;
    data.lastWriteTime = platform::FileTime::FromValue(0x01D0000000000000ull);
    data.name = name;
    parent.entries.push_back(data);
    // A reparse point is listed in its parent but gets no folder of its own, so listing it fails
    // with path-not-found.
    if ((attributes & platform::kAttrReparsePoint) == 0) TheState().folders[folder + u'\\' + name];
}

// Looks up the stripped key, so pass the folder without a trailing backslash; returns 0 if it was
// never listed.
int CVirtualTree::ListingsOf(const std::u16string& folder) const {
    auto it = TheState().listings.find(folder);
    return it == TheState().listings.end() ? 0 : it->second;
}
