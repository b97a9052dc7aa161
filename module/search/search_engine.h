// The search worker: walks the file tables of the disks in scope and hands hits over in
// batches.
//
// One search runs at a time; its flags and result arrays are module-wide (TheSearchState()).
// The worker offers each hit to its observer (OnHit) and appends the ones not taken there to
// the pending array; it asks the observer to take them (flush) at most every 200 ms, or
// whenever more than 10 are waiting (taken ones counted too); the taker moves them to the
// result array, which outlives the list that shows it, so a view opened later without criteria
// shows the last search's results again. The Win32 list turns the observer calls into its WM_USER+1
// codes: flush 0, end 1, folder text 2.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "module/search/file_types.h"
#include "module/search/search_criteria.h"
#include "module/search/search_result.h"

namespace tablestore {
class CTableManager;
}

// A hit as the worker finds it; the views are valid during the call only.
struct SEARCHHIT {
    uint32_t disk = 0;  // "id" of the disk in "data_disks"
    uint32_t id = 0;
    uint8_t type = 0;
    uint8_t folder = 0;
    uint32_t sizeLow = 0;
    uint32_t sizeHigh = 0;
    platform::FileTime date;
    std::u16string_view name;
    std::u16string_view inFolder;
    // Changes whenever inFolder may differ from the previous hit's, so a taker may keep what it
    // made of the text until then.
    uint64_t inFolderSerial = 0;
};

class ISearchObserver {
public:
    virtual ~ISearchObserver() = default;
    // Each hit as it is found. True: the observer has taken it and it does not go to the
    // pending array; it still counts towards the next flush as a pending hit would. The
    // default leaves every hit to the pending array.
    virtual bool OnHit(const SEARCHHIT& /*hit*/) { return false; }
    // Code 2: the in-folder text of the level being searched; valid during the call.
    virtual void OnFolderText(const char16_t* text) = 0;
    // Code 0: pending hits are waiting. The worker is blocked during the call, so the pending
    // array may be read; the usual answer is CSearchState::MovePendingToResults().
    virtual void OnFlush() = 0;
    // Code 1, once at the end (after the last flush), whether stopped or not.
    virtual void OnSearchEnd() = 0;
    // A catalog in scope that could not be searched (its table cannot be opened or needs a
    // repair): the result is incomplete. reason is the Win32 error of the failure
    // (platform::kErrorFileCorrupt for a table that needs a repair). The default ignores it.
    virtual void OnCatalogSkipped(uint32_t /*disk*/, const std::u16string& /*name*/,
                                  uint32_t /*reason*/) {}
};

class CSearchState {
public:
    std::atomic<uint32_t> running{0};
    std::atomic<uint32_t> stop{0};
    uint32_t lastUpdateTick = 0;
    std::vector<SEARCHRESULT> pending;  // worker's side: found and not yet shown
    std::vector<SEARCHRESULT> results;  // the list's side: everything shown
    std::mutex resultLock;              // the list's lock around changes of results

    // Appends every pending hit, in order, to the results under the lock and empties pending.
    // Returns the number of results afterwards.
    size_t MovePendingToResults();
    // Asks the worker to end; it sees the flag before the next record or disk.
    void RequestStop() { stop.store(1); }
};

CSearchState& TheSearchState();

// Where the worker reads its tables and how it names file types.
struct SEARCHENVIRONMENT {
    tablestore::CTableManager* tables = nullptr;
    std::u16string folder;  // the database folder, ending in a backslash
    IFileTypeLookup* fileTypes = nullptr;
    CSearchState* state = nullptr;  // null = TheSearchState()
    // Off: every file table is walked by selections, never read as a snapshot (comparisons).
    bool useSnapshots = true;
    // Off: hits carry no size, date and type texts and no icon (a caller that formats the
    // raw fields itself skips the locale and file-type work for every hit).
    bool displayTexts = true;
};

// The worker's whole run: sets running and clears stop and pending; walks every disk of
// "data_disks" that the criteria's group and disk admit (the folder of the criteria as the
// start level); a disk row without "dfile", "name", "id" or "group", or whose file table
// cannot be had, is skipped. Ends with a last flush and the end call, then clears running.
// Failures only shorten the result; nothing is reported.
void RunSearch(const SEARCHCRITERIA& criteria, ISearchObserver& observer,
               const SEARCHENVIRONMENT& environment);
