/*
 * Runs the long catalog deletions and the move of catalogs between groups, each as one pass over a
 * block the caller filled, reporting names, positions and removed or added identifiers to an
 * IWorkerObserver. The group and catalog workers step through their entries with a CPause that
 * shortens the wait after each object. The item workers use a CItemDeleter, which first counts the
 * descendants of every requested item so the later deletion can turn its running total into a
 * position. A run writes its table changes with Flush, and a failed flush keeps the block from
 * reporting success.
 */
#include "module/catalog/catalog_workers.h"

#include <algorithm>
#include <memory>

#include "module/catalog/catalog_database.h"
#include "module/catalog/catalog_items.h"
#include "module/catalog/catalog_rows.h"
#include "module/catalog/schema.h"
#include "module/tablestore/table_manager.h"
#include "platform/process.h"

using tablestore::CDataTable;
using tablestore::CDataTablePtr;
using tablestore::CSelectResultPtr;
using tablestore::TABLEVALUE;

namespace {

inline constexpr const char16_t* kPreparingText = u"Preparing to Delete";
inline constexpr const char16_t* kGroupName = u"group";
inline constexpr const char16_t* kUnknownName = u"Unknown";
// Marks an entry whose disk row could not be read; such entries are never moved.
inline constexpr uint32_t kNoGroup = 0xFFFFFFFF;
inline constexpr uint32_t kEndPosition = 1000;

// Position after `done` of `total` steps, never beyond the end of the bar.
uint32_t Position(uint64_t done, uint64_t total) {
    // An empty total counts as finished.
    if (total == 0) return kEndPosition;
    // e.g. done 3 of total 4 gives 3000 / 4 = 750; done beyond total is clamped to the end.
    return uint32_t(std::min<uint64_t>(kEndPosition, done * kEndPosition / total));
}

// The falling pause of the group and catalog workers.
class CPause {
public:
    explicit CPause(IWorkerObserver& observer) : m_observer(observer) {}
    uint32_t Current() const { return m_ms; }
    // Does not lower the pause; used for the final wait after a run.
    void Sleep() const {
        if (m_ms != 0) m_observer.Pause(m_ms);
    }
    // Lowering after the sleep gives the first object the full kFirstPause.
    void SleepAndLower() {
        Sleep();
        m_ms = m_ms > kPauseStep ? m_ms - kPauseStep : 0;
    }

private:
    IWorkerObserver& m_observer;
    uint32_t m_ms = kFirstPause;
};

// A task-allocated list freed at the end of the scope.
class COwnedList {
public:
    explicit COwnedList(DCITEMID* list) : m_list(list) {}
    ~COwnedList() { platform::TaskFree(m_list); }
    // Copying is disabled so the list has a single owner and is freed once.
    COwnedList(const COwnedList&) = delete;
    COwnedList& operator=(const COwnedList&) = delete;
    DCITEMID* Get() const { return m_list; }

private:
    DCITEMID* m_list;
};

// Counts and deletes subtrees of one file table, sharing the two counters of a run: items
// counted for deletion and items deleted, which give the progress positions.
class CItemDeleter {
public:
    CItemDeleter(CDataTable& table, IWorkerObserver& observer)
        : m_table(table), m_observer(observer) {}

    bool Cancelled() const { return m_cancelled; }

    // Adds the number of items below `item` to the counted items.
    bool CountDescendants(uint32_t item) {
        // Explicit stack of folders to visit; the starting item itself is not counted, only rows
        // whose "p_id" is a visited folder.
        std::vector<uint32_t> folders{item};
        // More folders than rows can only come from a "p_id" loop in a damaged table.
        uint64_t foldersLeft = uint64_t(m_table.GetRecordCount()) + 1;
        while (!folders.empty()) {
            if (CheckCancel()) return false;
            // Post-decrement tests before using a step: with R rows, at most R + 1 folders are
            // visited.
            if (foldersLeft-- == 0) return false;
            const uint32_t folder = folders.back();
            folders.pop_back();
            CSelectResultPtr children;
            if (!m_table.Select(kColParentId, &folder, children)) return false;
            while (children->MoveNext()) {
                ITEMROW child;
                if (!ReadItemRow(*children.Get(), &child)) return false;
                // Only rows with folder byte 1 are searched for children.
                if (child.folder == 1) folders.push_back(child.id);
            }
            // GetCount adds every child of this folder, files and folders alike.
            m_counted += children->GetCount();
        }
        return true;
    }

    // Deletes everything below `item`, children before their folder, then the item's own row.
    bool DeleteTree(uint32_t item) {
        // Each frame holds one folder and its open selection of children, so the walk resumes in
        // the parent after a subfolder is finished.
        std::vector<std::unique_ptr<FRAME>> frames;
        // The root frame gets no name, so OnName is never sent for the item itself.
        if (!Enter(frames, item, nullptr)) return false;
        // Depth is capped at the row count plus one, so a "p_id" loop fails instead of growing the
        // stack without end.
        const uint64_t depthLimit = uint64_t(m_table.GetRecordCount()) + 1;
        while (!frames.empty()) {
            FRAME& top = *frames.back();
            if (top.children->MoveNext()) {
                if (CheckCancel()) return false;
                ITEMROW child;
                if (!ReadItemRow(*top.children.Get(), &child)) return false;
                // A subfolder is entered at once; its own row is deleted only when its selection
                // is exhausted.
                if (child.folder == 1) {
                    if (frames.size() >= depthLimit) return false;
                    if (!Enter(frames, child.id, &child.name)) return false;
                    continue;
                }
                if (!m_table.Delete(kColId, &child.id)) return false;
                ++m_deleted;
                // Both sides get +1, e.g. 4 deleted of 9 counted gives 5 * 1000 / 10 = 500; the
                // roots' rows are not in m_counted, and Position clamps the excess.
                m_observer.OnPosition(Position(m_deleted + 1, m_counted + 1));
                continue;
            }
            // A folder's name is reported just before its own row goes, after all its children.
            if (top.named) m_observer.OnName(top.name.c_str());
            if (!m_table.Delete(kColId, &top.id)) return false;
            ++m_deleted;
            frames.pop_back();
            // No position after the root's row; the caller sends the end position.
            if (!frames.empty()) m_observer.OnPosition(Position(m_deleted + 1, m_counted + 1));
        }
        return true;
    }

private:
    struct FRAME {
        uint32_t id = 0;
        bool named = false;
        std::u16string name;
        CSelectResultPtr children;
    };

    bool Enter(std::vector<std::unique_ptr<FRAME>>& frames, uint32_t id,
               const std::u16string* name) {
        auto frame = std::make_unique<FRAME>();
        frame->id = id;
        if (name) {
            frame->named = true;
            frame->name = *name;
        }
        // On a failed select the new frame is dropped, not pushed.
        if (!m_table.Select(kColParentId, &id, frame->children)) return false;
        frames.push_back(std::move(frame));
        return true;
    }

    bool CheckCancel() {
        // Once set, the flag sticks, so Cancelled() still reports the cancel after the walk has
        // returned false.
        if (m_observer.IsCancelled()) m_cancelled = true;
        return m_cancelled;
    }

    CDataTable& m_table;
    IWorkerObserver& m_observer;
    uint64_t m_counted = 0;
    uint64_t m_deleted = 0;
    bool m_cancelled = false;
};

}  // namespace

void RunDeleteGroupWorker(DELETEGROUPBLOCK& block, IWorkerObserver& observer) {
    // done starts false so every early return reports the run as not done.
    block.done = false;
    CCatalogDatabase& database = TheCatalogDatabase();
    CDataTablePtr groups;
    CDataTablePtr disks;
    if (!database.GetTable(kGroupsTable, groups) || !database.GetTable(kDisksTable, disks)) {
        // Without both tables nothing is deleted, and no final position or pause is sent.
        return;
    }
    CPause pause(observer);
    const size_t n = block.catalogs.size();
    bool cancelled = false;
    bool allDeleted = true;
    for (size_t i = 0; i < n; ++i) {
        const CATALOGENTRY& catalog = block.catalogs[i];
        // The name is shown before the cancel check, so the dialog names the catalog about to go.
        observer.OnName(catalog.name.c_str());
        if (observer.IsCancelled()) {
            cancelled = true;
            break;
        }
        // The first catalog that fails ends the loop; those already deleted stay deleted.
        if (!DeleteCatalogRow(*disks.Get(), catalog.id, catalog.fileTable)) {
            allDeleted = false;
            break;
        }
        // n + 1 steps leave the last step for the group row, e.g. 2 catalogs give 333 and 666
        // before 1000.
        observer.OnPosition(Position(i + 1, n + 1));
        pause.SleepAndLower();
    }
    // The group row goes only when none of its catalogs is left: a catalog whose group row
    // was gone would drop out of the tree.
    if (!cancelled && allDeleted && block.groupId != 0) {
        observer.OnName(kGroupName);
        // done becomes true only when this delete succeeds; with groupId 0 the block is never
        // done.
        if (groups->Delete(kColId, &block.groupId)) block.done = true;
    }
    // Changes whose indexes cannot be written are not reported as done.
    if (!disks->Flush() || !groups->Flush()) block.done = false;
    observer.OnPosition(kEndPosition);
    pause.Sleep();
}

void RunDeleteItemsWorker(DELETEITEMSBLOCK& block, IWorkerObserver& observer) {
    block.cancelled = false;
    block.success = false;
    CDataTablePtr table;
    // An invalid name or missing table skips the work with success false; the end position and
    // pause are still sent.
    if (IsValidFileTableName(block.fileTable) &&
        TheCatalogDatabase().GetTable(block.fileTable, table)) {
        observer.OnText(kPreparingText);
        CItemDeleter deleter(*table.Get(), observer);
        // Counting finishes before any delete, so a failure or cancel while counting deletes
        // nothing.
        block.success = deleter.CountDescendants(block.itemId) &&
                        deleter.DeleteTree(block.itemId) && table->Flush();
        // A cancel overrides success, whether it came during counting or deleting.
        if (deleter.Cancelled()) {
            block.cancelled = true;
            block.success = false;
        }
    }
    observer.OnPosition(kEndPosition);
    // A single pause of the first length, since this worker handles one item.
    observer.Pause(kFirstPause);
}

void RunDeleteSeveralItemsWorker(DELETESEVERALITEMSBLOCK& block, IWorkerObserver& observer) {
    block.cancelled = false;
    block.success = false;
    std::u16string fileTable;
    CDataTablePtr table;
    if (GetCatalogFileTable(block.diskId, &fileTable) &&
        TheCatalogDatabase().GetTable(fileTable, table)) {
        observer.OnText(kPreparingText);
        CItemDeleter deleter(*table.Get(), observer);
        bool counted = true;
        // Every item is counted before the first delete, so the positions span the whole
        // selection.
        for (uint32_t item : block.itemIds) {
            if (!deleter.CountDescendants(item)) {
                counted = false;
                break;
            }
        }
        if (counted) {
            for (uint32_t item : block.itemIds) {
                // The identifier is built while the item's chain of folders still exists.
                COwnedList list(BuildItemId(kObjectItem, item, block.diskId, false));
                // A failed tree ends the loop; trees already deleted stay deleted.
                block.success = deleter.DeleteTree(item);
                if (!block.success) break;
                // A null identifier only skips the notification; the deletion still stands.
                if (list.Get() != nullptr) observer.OnRemoved(list.Get());
            }
            // Flush runs only when every tree was deleted; with an empty itemIds success stays
            // false and nothing is flushed.
            if (block.success) block.success = table->Flush() != 0;
        }
        if (deleter.Cancelled()) {
            block.cancelled = true;
            block.success = false;
        }
    }
    observer.OnPosition(kEndPosition);
    observer.Pause(kFirstPause);
}

void RunDeleteSeveralWorker(DELETESEVERALBLOCK& block, IWorkerObserver& observer) {
    block.done = false;
    CCatalogDatabase& database = TheCatalogDatabase();
    CDataTablePtr groups;
    CDataTablePtr disks;
    if (!database.GetTable(kGroupsTable, groups) || !database.GetTable(kDisksTable, disks)) {
        return;
    }
    // Deletes one catalog and reports its former identifier; false ends the run.
    auto deleteCatalog = [&](uint32_t id, const std::u16string& name) {
        observer.OnName(name.c_str());
        // A cancel ends the run through the false return, leaving done false.
        if (observer.IsCancelled()) return false;
        // The identifier is built before DeleteCatalog, while the catalog still exists.
        COwnedList list(BuildItemId(kObjectCatalog, id, 0, false));
        if (!DeleteCatalog(id)) return false;
        if (list.Get() != nullptr) observer.OnRemoved(list.Get());
        return true;
    };

    CPause pause(observer);
    const size_t n = block.entries.size();
    for (size_t i = 0; i < n; ++i) {
        const CATALOGENTRY& entry = block.entries[i];
        if (entry.kind == kObjectGroup) {
            std::vector<CATALOGENTRY> catalogs;
            // A group's catalogs are listed afresh and deleted one by one before the group's own
            // row.
            if (!ListGroupCatalogs(entry.id, &catalogs)) return;
            for (const CATALOGENTRY& catalog : catalogs) {
                if (!deleteCatalog(catalog.id, catalog.name)) return;
            }
            COwnedList list(BuildItemId(kObjectGroup, entry.id, 0, false));
            // Any failure returns at once without Flush, leaving done false.
            if (!groups->Delete(kColId, &entry.id)) return;
            if (list.Get() != nullptr) observer.OnRemoved(list.Get());
        } else if (!deleteCatalog(entry.id, entry.name)) {
            return;
        }
        // Unlike the group worker there is no extra step, so the last entry reaches 1000.
        observer.OnPosition(Position(i + 1, n));
        pause.SleepAndLower();
    }
    block.done = disks->Flush() && groups->Flush();
}

void RunMoveWorker(MOVEBLOCK& block, IWorkerObserver& observer) {
    block.failed = false;
    CDataTablePtr disks;
    if (!TheCatalogDatabase().GetTable(kDisksTable, disks)) {
        block.failed = true;
        return;
    }
    CPause pause(observer);
    const size_t n = block.entries.size();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t diskId = block.entries[i].diskId;
        // Defaults used when the disk row cannot be read: the entry shows as Unknown and, with
        // kNoGroup, is skipped.
        std::u16string name = kUnknownName;
        uint32_t group = kNoGroup;
        CSelectResultPtr rows;
        if (disks->Select(kColId, &diskId, rows) && rows->MoveNext()) {
            DISKROW disk;
            if (ReadDiskRow(*rows.Get(), &disk)) {
                name = disk.name;
                group = disk.group;
            }
        }
        observer.OnName(name.c_str());
        // A cancel ends the loop, but changes made so far are still flushed below.
        if (observer.IsCancelled()) break;
        // Catalogs already in the target group are not updated.
        if (group != kNoGroup && group != block.targetGroup) {
            // The present identifier is built before the update changes the group.
            COwnedList present(BuildItemId(kObjectCatalog, diskId, 0, false));
            const TABLEVALUE value = {kColGroup, &block.targetGroup};
            // Only the group column changes; a refused update ends the run with failed set.
            if (!disks->Update(kColId, &diskId, 1, &value)) {
                block.failed = true;
                break;
            }
            if (present.Get() != nullptr) observer.OnRemoved(present.Get());
            CItemId element;
            // The new element is reported only if it can be built, and freed right after OnAdded.
            if (AppendCatalogItem(element, diskId)) {
                observer.OnAdded(element.Get());
                element.Free();
            }
        }
        observer.OnPosition(Position(i + 1, n));
        pause.SleepAndLower();
    }
    // A failed flush marks the run failed even when every update succeeded.
    if (!disks->Flush()) block.failed = true;
}
