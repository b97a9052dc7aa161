#include "module/scan/folder_read_ahead.h"

#include <new>
#include <system_error>
#include <utility>

#include "platform/file.h"

namespace {

// After this many "access denied" answers in a row a listing is taken as finished: a find
// handle that keeps refusing would otherwise hold the walk in the same folder for ever.
constexpr int kMaxDeniedInARow = 64;

// How many listings the reader may be ahead of the walk: enough to ride out a slow folder on
// either side, few enough that a tree of huge folders does not pile up in memory.
constexpr size_t kMaxQueued = 256;
// Each side, once it has to wait, is woken only when there is a batch of work for it: the walk
// when this many listings are queued, the reader when the queue has drained to half. Waking
// for every folder would cost a thread switch per folder (and under Wine two calls to its
// server).
constexpr size_t kWakeWalkAt = 32;
constexpr size_t kWakeReaderAt = kMaxQueued / 2;

// Closes a find handle of the method table.
class FindGuard {
public:
    explicit FindGuard(platform::FindHandle handle) : m_handle(handle) {}
    FindGuard(const FindGuard&) = delete;
    FindGuard& operator=(const FindGuard&) = delete;
    ~FindGuard() {
        if (m_handle != platform::kInvalidFind) platform::Files().findClose(m_handle);
    }

private:
    platform::FindHandle m_handle;
};

bool IsDotEntry(const std::u16string& name) {
    return name.size() <= 2 && !name.empty() && name[0] == u'.' &&
           (name.size() == 1 || name[1] == u'.');
}

void Append(FolderListing& listing, const platform::FindData& data) {
    if (IsDotEntry(data.name)) return;
    listing.entries.push_back({data.attributes, uint32_t(listing.names.size()),
                               uint32_t(data.name.size()), data.size, data.lastWriteTime});
    listing.names.append(data.name);
    listing.names.push_back(u'\0');
}

}  // namespace

void FolderListing::Clear() {
    entries.clear();
    names.clear();
    result = ListResult::Listed;
    failed = false;
    serial = parentSerial = 0;
    entryIndex = 0;
}

void ReadFolderListing(const std::u16string& pattern, FolderListing& listing) {
    const platform::FileMethods& files = platform::Files();
    platform::FindData data;
    const platform::FindHandle find = files.findFirst(pattern.c_str(), &data);
    if (find == platform::kInvalidFind) {
        const uint32_t error = platform::GetLastError();
        listing.result =
            error == platform::kErrorAccessDenied || error == platform::kErrorPathNotFound
                ? ListResult::LeftEmpty
                : ListResult::Failed;
        return;
    }
    FindGuard guard(find);
    listing.result = ListResult::Listed;
    Append(listing, data);
    int deniedInARow = 0;
    for (;;) {
        if (files.findNext(find, &data)) {
            deniedInARow = 0;
            Append(listing, data);
            continue;
        }
        const uint32_t error = platform::GetLastError();
        if (error == platform::kErrorNoMoreFiles) break;
        if (error == platform::kErrorAccessDenied && ++deniedInARow < kMaxDeniedInARow)
            continue;
        if (error != platform::kErrorAccessDenied) listing.failed = true;
        break;
    }
}

bool IsEnteredFolder(const LISTEDENTRY& entry) {
    return (entry.attributes & platform::kAttrDirectory) != 0 &&
           (entry.attributes & platform::kAttrReparsePoint) == 0 && entry.nameLength != 0;
}

CFolderReadAhead::CFolderReadAhead(const std::u16string& root,
                                   const std::u16string& relativePath,
                                   const std::atomic<uint32_t>& cancel)
    : m_root(root), m_relativePath(relativePath), m_cancel(cancel) {
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // No thread: the walk reads every listing itself.
        m_finished = true;
    }
}

CFolderReadAhead::~CFolderReadAhead() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_consumed.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

bool CFolderReadAhead::Stopping() const {
    return m_stop.load(std::memory_order_relaxed) ||
           m_cancel.load(std::memory_order_relaxed) != 0;
}

void CFolderReadAhead::Run() {
    try {
        ReadAll();
    } catch (const std::bad_alloc&) {
        // What was queued stays good; the walk reads the rest itself.
    }
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_queued.notify_all();
}

std::unique_ptr<FolderListing> CFolderReadAhead::NewListing() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_spare.empty()) {
            std::unique_ptr<FolderListing> listing = std::move(m_spare.back());
            m_spare.pop_back();
            return listing;
        }
    }
    return std::make_unique<FolderListing>();
}

uint64_t CFolderReadAhead::Push(std::unique_ptr<FolderListing> listing) {
    std::unique_lock lock(m_mutex);
    if (m_queue.size() >= kMaxQueued) {
        m_readerWaiting = true;
        m_consumed.wait(lock, [this] { return m_queue.size() <= kWakeReaderAt || Stopping(); });
        m_readerWaiting = false;
    }
    if (Stopping()) return 0;
    const uint64_t serial = m_nextSerial++;
    listing->serial = serial;
    m_queue.push_back(std::move(listing));
    const bool wake = m_walkWaiting && m_queue.size() >= kWakeWalkAt;
    lock.unlock();
    if (wake) m_queued.notify_one();
    return serial;
}

// The walk's order, depth first: a folder's listing, then for each of its subfolders in
// listing order that subfolder's listing and everything below it.
void CFolderReadAhead::ReadAll() {
    // The subfolders of one listed folder still to be read; the listing itself has gone to
    // the walk, so their names are kept here.
    struct Level {
        uint64_t serial = 0;
        std::vector<std::pair<size_t, uint32_t>> subfolders;  // entry index, name offset
        std::u16string names;
        size_t next = 0;
        size_t pathLength = 0;
    };
    std::vector<Level> levels;
    std::u16string path = m_root + m_relativePath;

    // Reads the folder at path into a new listing, notes its subfolders at levels[depth] and
    // queues it.
    auto read = [&](size_t depth, uint64_t parentSerial, size_t entryIndex) {
        std::unique_ptr<FolderListing> listing = NewListing();
        listing->Clear();
        path.push_back(u'*');
        ReadFolderListing(path, *listing);
        path.pop_back();
        listing->parentSerial = parentSerial;
        listing->entryIndex = entryIndex;
        if (depth == levels.size()) levels.emplace_back();
        Level& level = levels[depth];
        level.subfolders.clear();
        level.names.clear();
        level.next = 0;
        level.pathLength = path.size();
        for (size_t i = 0; i < listing->entries.size(); ++i) {
            const LISTEDENTRY& entry = listing->entries[i];
            if (!IsEnteredFolder(entry)) continue;
            level.subfolders.emplace_back(i, uint32_t(level.names.size()));
            level.names.append(listing->NameOf(entry), entry.nameLength);
            level.names.push_back(u'\0');
        }
        level.serial = Push(std::move(listing));
        return level.serial != 0;
    };

    if (!read(0, 0, 0)) return;
    size_t depth = 0;
    while (!Stopping()) {
        Level& level = levels[depth];
        if (level.next == level.subfolders.size()) {
            if (depth == 0) return;
            --depth;
            path.resize(levels[depth].pathLength);
            continue;
        }
        const auto [entryIndex, nameOffset] = level.subfolders[level.next++];
        path.append(level.names.c_str() + nameOffset);
        path.push_back(u'\\');
        // levels may grow inside read: level is not used after this call.
        if (!read(depth + 1, level.serial, entryIndex)) return;
        ++depth;
    }
}

std::unique_ptr<FolderListing> CFolderReadAhead::Take(uint64_t parentSerial, size_t entryIndex,
                                                      std::u16string& folderPath) {
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            while (!m_queue.empty()) {
                std::unique_ptr<FolderListing> listing = std::move(m_queue.front());
                m_queue.pop_front();
                const bool wake = m_readerWaiting && m_queue.size() <= kWakeReaderAt;
                if (listing->parentSerial == parentSerial && listing->entryIndex == entryIndex) {
                    lock.unlock();
                    if (wake) m_consumed.notify_one();
                    return listing;
                }
                // Part of a subtree the walk did not enter.
                m_spare.push_back(std::move(listing));
                if (wake) m_consumed.notify_one();
            }
            if (m_finished) break;
            m_walkWaiting = true;
            m_queued.wait(lock, [this] { return m_queue.size() >= kWakeWalkAt || m_finished; });
            m_walkWaiting = false;
        }
    }
    std::unique_ptr<FolderListing> listing;
    {
        std::lock_guard lock(m_mutex);
        if (!m_spare.empty()) {
            listing = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    if (!listing) listing = std::make_unique<FolderListing>();
    listing->Clear();
    folderPath.push_back(u'*');
    ReadFolderListing(folderPath, *listing);
    folderPath.pop_back();
    listing->parentSerial = parentSerial;
    listing->entryIndex = entryIndex;
    {
        std::lock_guard lock(m_mutex);
        listing->serial = m_nextSerial++;
    }
    return listing;
}

void CFolderReadAhead::Recycle(std::unique_ptr<FolderListing> listing) {
    if (!listing) return;
    std::lock_guard lock(m_mutex);
    if (m_spare.size() < kMaxQueued) m_spare.push_back(std::move(listing));
}
