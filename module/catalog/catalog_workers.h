// The long deletions and the moves: five workers that run on a worker thread under the status
// dialog (win/status_dlg.h) or on the command line's own thread.
//
// A worker reports through IWorkerObserver, whose calls map one to one onto the codes of the
// status dialog's WM_USER+1 message, and polls IsCancelled between objects. Rows deleted or
// moved before a cancel or a failure stay so; the block's flags tell the caller how the run
// ended. Trees of items are walked with explicit stacks: a worker thread has 64 KiB of stack
// and a catalogued tree may be thousands of levels deep.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contract/drag_data.h"
#include "contract/item_id.h"
#include "module/catalog/catalog_operations.h"

// Codes of the status dialog's WM_USER+1 message (wParam).
enum : uint32_t {
    kWorkerName = 0,      // lParam: name of the object being worked on
    kWorkerPosition = 1,  // lParam: position 0..1000
    kWorkerRemoved = 2,   // lParam: identifier list of a removed object (the worker's)
    kWorkerAdded = 3,     // lParam: single catalog element added under the target group
    kWorkerText = 4,      // lParam: text for the label as it is
};

class IWorkerObserver {
public:
    virtual ~IWorkerObserver() = default;
    virtual void OnName(const char16_t* name) = 0;
    virtual void OnPosition(uint32_t position) = 0;
    // The list stays the worker's; it is freed after the call.
    virtual void OnRemoved(const DCITEMID* list) = 0;
    virtual void OnAdded(const DCITEMID* element) = 0;
    virtual void OnText(const char16_t* text) = 0;
    virtual bool IsCancelled() = 0;
    // The pause between objects, so that a short operation stays readable in the dialog; the
    // command line does not pause.
    virtual void Pause(uint32_t milliseconds) = 0;
};

// The pauses after the objects: 100 ms after the first, 20 ms less after each further one,
// none from the sixth on.
inline constexpr uint32_t kFirstPause = 100;
inline constexpr uint32_t kPauseStep = 20;

// Delete a group with its catalogs. done is set once the group row is gone, which needs
// every listed catalog deleted first.
struct DELETEGROUPBLOCK {
    bool done = false;
    uint32_t groupId = 0;
    std::vector<CATALOGENTRY> catalogs;
};

// Delete one item of a catalog with everything below it.
struct DELETEITEMSBLOCK {
    bool cancelled = false;
    bool success = false;
    uint32_t itemId = 0;
    std::u16string fileTable;
};

// Delete several items of one catalog (the catalog's "dfile" is looked up by the worker).
struct DELETESEVERALITEMSBLOCK {
    bool cancelled = false;
    bool success = false;
    uint32_t diskId = 0;
    std::vector<uint32_t> itemIds;
};

// Delete several groups (each with its catalogs) and catalogs.
struct DELETESEVERALBLOCK {
    bool done = false;
    std::vector<CATALOGENTRY> entries;
};

// Move catalogs into a group (0 = no group). failed is set when the table store refused a
// change, which ends the run.
struct MOVEBLOCK {
    uint32_t targetGroup = 0;
    std::vector<DRAGENTRY> entries;
    bool failed = false;
};

void RunDeleteGroupWorker(DELETEGROUPBLOCK& block, IWorkerObserver& observer);
void RunDeleteItemsWorker(DELETEITEMSBLOCK& block, IWorkerObserver& observer);
void RunDeleteSeveralItemsWorker(DELETESEVERALITEMSBLOCK& block, IWorkerObserver& observer);
void RunDeleteSeveralWorker(DELETESEVERALBLOCK& block, IWorkerObserver& observer);
void RunMoveWorker(MOVEBLOCK& block, IWorkerObserver& observer);
