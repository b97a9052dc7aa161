// Folder listings for the source scan, read ahead of the walk on a thread of their own.
//
// A scan spends about half its time listing folders (the kernel's directory reads and one
// stat per entry) and the other half recording rows. The reader lists the folders in the very
// order the walk enters them (depth first; a folder's subfolders in the order of its listing)
// and queues the listings, so that the two halves run side by side. The walk stays the one
// that decides: it takes a folder's listing when it enters the folder and reports, filters,
// records and cancels exactly as if it had read the listing itself. A subtree the walk does
// not enter (its folder's row was refused) has been read for nothing; its listings are dropped
// when the walk asks for the next one it needs. Whenever the reader cannot give the listing
// asked for (its thread would not start, it stopped on a cancel or ran out of memory), the
// walk's own thread reads it, so the rows never depend on the reader.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/types.h"

// One entry of a folder listing; its name lives NUL-terminated in the listing's name pool.
struct LISTEDENTRY {
    uint32_t attributes;
    uint32_t nameOffset;
    uint32_t nameLength;
    uint64_t size;
    platform::FileTime lastWriteTime;
};

enum class ListResult {
    Listed,     // the entries (possibly none)
    LeftEmpty,  // "access denied" or "path not found" for the whole folder: nothing to list
    Failed,     // any other error of the first call: the walk fails
};

// One folder's listing, read whole. "." and ".." are left out.
struct FolderListing {
    std::vector<LISTEDENTRY> entries;
    std::u16string names;
    ListResult result = ListResult::Listed;
    // The listing broke off after its entries with an error that fails the walk once they are
    // recorded, as an enumeration handled entry by entry would.
    bool failed = false;
    // Which folder this is: entry entryIndex of the listing numbered parentSerial (0 for the
    // top folder); serial numbers the listings in the reader's order from 1.
    uint64_t serial = 0;
    uint64_t parentSerial = 0;
    size_t entryIndex = 0;

    void Clear();
    const char16_t* NameOf(const LISTEDENTRY& entry) const {
        return names.c_str() + entry.nameOffset;
    }
};

// Lists pattern (a folder followed by "*") into listing on the calling thread. A folder that
// cannot be read ("access denied") or is gone ("path not found") is left empty; a handle that
// keeps answering "access denied" ends its listing instead of holding the walk for ever.
void ReadFolderListing(const std::u16string& pattern, FolderListing& listing);

// Whether the walk goes into a listed entry once its row is recorded: a folder that is not a
// symbolic link or junction (those are recorded but never entered, so a loop of links cannot
// trap the walk) and has a name.
bool IsEnteredFolder(const LISTEDENTRY& entry);

class CFolderReadAhead {
public:
    // Starts listing root + relativePath (relativePath empty or ending in a backslash) and
    // every folder below it; stops early when cancel is raised.
    CFolderReadAhead(const std::u16string& root, const std::u16string& relativePath,
                     const std::atomic<uint32_t>& cancel);
    CFolderReadAhead(const CFolderReadAhead&) = delete;
    CFolderReadAhead& operator=(const CFolderReadAhead&) = delete;
    // Stops the reader and waits for it.
    ~CFolderReadAhead();

    // The listing of the folder that is entry entryIndex of the listing parentSerial (0 and 0
    // for the top folder). folderPath is that folder's full path ending in a backslash, read
    // on this thread when the reader has not got the listing; it is left as it was.
    std::unique_ptr<FolderListing> Take(uint64_t parentSerial, size_t entryIndex,
                                        std::u16string& folderPath);
    // Gives back a listing the walk is done with, so its buffers serve another folder.
    void Recycle(std::unique_ptr<FolderListing> listing);

private:
    void Run();
    void ReadAll();
    std::unique_ptr<FolderListing> NewListing();
    // Queues a listing and gives its serial number; 0 when the reader is to stop.
    uint64_t Push(std::unique_ptr<FolderListing> listing);
    bool Stopping() const;

    const std::u16string m_root;
    const std::u16string m_relativePath;
    const std::atomic<uint32_t>& m_cancel;

    std::mutex m_mutex;
    std::condition_variable m_queued;    // a listing was queued, or the reader finished
    std::condition_variable m_consumed;  // the queue has room again, or the reader must stop
    std::deque<std::unique_ptr<FolderListing>> m_queue;
    std::vector<std::unique_ptr<FolderListing>> m_spare;
    bool m_finished = false;  // the reader queues nothing more
    bool m_walkWaiting = false;
    bool m_readerWaiting = false;
    std::atomic<bool> m_stop{false};
    uint64_t m_nextSerial = 1;
    std::thread m_thread;
};
