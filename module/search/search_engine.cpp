/*
 * Runs one search: for each disk row that the criteria's group and disk admit, it opens that
 * disk's file table and walks it, either from a snapshot or through selections. Snapshots go
 * through CSnapshotSource and CSnapshotLevel, which offer the same Open/Next pair that
 * CTableSource does. One CSearchWalk serves every disk, so its matcher, flush counters and text
 * serial carry over from disk to disk. Hits go to the observer or to the pending array of the
 * shared CSearchState, and are flushed in batches.
 */
#include "module/search/search_engine.h"

#include <algorithm>
#include <memory>

#include "module/catalog/display_text.h"
#include "module/catalog/schema.h"
#include "module/search/table_snapshot.h"
#include "module/search/table_walk.h"
#include "module/tablestore/table_manager.h"
#include "platform/time.h"

using tablestore::CDataTable;
using tablestore::CDataTablePtr;

namespace {

// A flush is due when more than 10 hits wait, counting pending and taken together, so the 11th hit
// triggers it. Otherwise one is due after 200 ms, but the clock is only read on every 256th
// record.
constexpr uint32_t kUpdateIntervalMs = 200;
constexpr size_t kMaxPendingBeforeFlush = 10;
// Reading the clock for every record would cost more than matching it.
constexpr uint32_t kTickCheckEvery = 256;

// One level of a walk over a snapshot: the kept children of one folder in selection order (a
// matched snapshot leaves out the items that are neither hits nor containers).
class CSnapshotLevel {
public:
    CSnapshotLevel(const CTableSnapshot& snapshot, uint32_t parent, std::u16string* name)
        : m_snapshot(&snapshot), m_children(snapshot.GetChildren(parent)), m_name(name) {}
    // Next always reports a complete item.
    bool Next(WALKITEM* item) {
        uint32_t entry;
        if (!m_children.Next(&entry))
            return false;
        const SNAPSHOTITEM& s = m_snapshot->ItemAt(entry);
        item->complete = true;
        // A matched snapshot was loaded with walk.Matcher(), so its hit flag is used as is. A
        // value of -1 tells Walk to run the matcher itself.
        item->matched = m_snapshot->Matched() ? int8_t(s.hit) : int8_t(-1);
        item->id = s.id;
        item->type = s.type;
        item->folder = s.folder;
        item->sizeLow = s.sizeLow;
        item->sizeHigh = s.sizeHigh;
        item->date = s.date;
        // The name may live in the room the source shares across levels, so it is good only until
        // the next item is read.
        item->name = m_snapshot->GetName(s, m_name);
        return true;
    }

private:
    const CTableSnapshot* m_snapshot;
    CSnapshotChildren m_children;
    std::u16string* m_name;  // the source's room for a name the snapshot keeps narrow
};

class CSnapshotSource {
public:
    using Level = CSnapshotLevel;
    explicit CSnapshotSource(const CTableSnapshot& snapshot) : m_snapshot(snapshot) {}
    // Opening a snapshot level never fails. The new level is owned by the unique_ptr in Walk's
    // frame.
    bool Open(uint32_t parent, Level** level) {
        *level = new Level(m_snapshot, parent, &m_name);
        return true;
    }

private:
    const CTableSnapshot& m_snapshot;
    // One room for every level: an item's name is used up before the walk reads another.
    std::u16string m_name;
};

class CSearchWalk {
public:
    // The matcher is built with the fast fold table, because a walk matches every record of every
    // disk.
    CSearchWalk(const SEARCHCRITERIA& criteria, ISearchObserver& observer,
                IFileTypeLookup& fileTypes, CSearchState& state, bool displayTexts)
        : m_criteria(criteria),
          m_matcher(criteria, true),
          m_observer(observer),
          m_fileTypes(fileTypes),
          m_state(state),
          m_displayTexts(displayTexts) {}

    const CCriteriaMatcher& Matcher() const { return m_matcher; }

    bool Stopped() const { return m_state.stop.load(std::memory_order_relaxed) != 0; }

    // Depth first over the levels below start, each level in its selection's order; iterative,
    // so the depth of a tree costs heap and never stack.
    template <class Source>
    void Walk(Source& source, uint32_t start, uint32_t disk, const std::u16string& diskText) {
        struct Frame {
            std::unique_ptr<typename Source::Level> level;
            size_t textLength;
            uint32_t id;
        };
        // Each frame keeps the text length at the time its level was pushed, so popping restores
        // the parent's in-folder text. For example, "G/D" (3) grows to "G/D/a" (5) on entering
        // "a", and is cut back to 3 when "a" ends.
        std::vector<Frame> stack;
        std::u16string text = diskText;
        // The serial moves whenever the text may change, including at the start of each disk, so a
        // hit's inFolderSerial differs whenever its inFolder may.
        ++m_textSerial;
        typename Source::Level* first = nullptr;
        if (!source.Open(start, &first))
            return;
        stack.push_back(Frame{std::unique_ptr<typename Source::Level>(first), text.size(), start});
        WALKITEM item;
        while (!stack.empty() && !Stopped()) {
            Frame& frame = stack.back();
            if (!frame.level->Next(&item)) {
                stack.pop_back();
                if (!stack.empty()) {
                    text.resize(stack.back().textLength);
                    ++m_textSerial;
                }
                continue;
            }
            // Items the level marks incomplete are neither matched nor descended into.
            if (!item.complete)
                continue;
            const bool hit = item.matched >= 0
                                 ? item.matched != 0
                                 : m_matcher.Match(item.name, SizeInKb(item.sizeLow, item.sizeHigh),
                                                   item.date, item.folder);
            if (hit) {
                SEARCHHIT found;
                found.disk = disk;
                found.id = item.id;
                found.type = item.type;
                found.folder = item.folder;
                found.sizeLow = item.sizeLow;
                found.sizeHigh = item.sizeHigh;
                found.date = item.date;
                found.name = item.name;
                found.inFolder = text;
                found.inFolderSerial = m_textSerial;
                // A taken hit skips the pending array but still counts towards the next flush,
                // through m_taken.
                if (m_observer.OnHit(found))
                    ++m_taken;
                else
                    m_state.pending.push_back(MakeResult(item, disk, text));
            }
            // This runs after every record, hit or not, so the 256-record clock check counts
            // records and not hits.
            MaybeFlush(text);
            // Only items whose folder value is exactly 1 are entered. If Open fails, that folder
            // is skipped silently and the walk goes on with its siblings.
            if (item.folder == 1 && m_criteria.subfolders && !OnPath(stack, item.id)) {
                typename Source::Level* child = nullptr;
                if (source.Open(item.id, &child)) {
                    text += u'/';
                    text += item.name;
                    ++m_textSerial;
                    stack.push_back(Frame{std::unique_ptr<typename Source::Level>(child),
                                          text.size(), item.id});
                }
            }
        }
    }

    // Resets the batch count and the update tick. The folder text, when given, is sent before the
    // flush code; the final flush passes null and sends no text.
    void Flush(const std::u16string* text) {
        m_taken = 0;
        m_state.lastUpdateTick = platform::GetTickCount();
        if (text)
            m_observer.OnFolderText(text->c_str());
        m_observer.OnFlush();
    }

private:
    // A damaged table can make an item its own ancestor; descending again would never end.
    template <class Frames>
    static bool OnPath(const Frames& stack, uint32_t id) {
        // This is a linear scan, so each folder entered costs one comparison per level of depth.
        for (const auto& frame : stack) {
            if (frame.id == id)
                return true;
        }
        return false;
    }

    void MaybeFlush(const std::u16string& text) {
        // For example, 8 pending plus 3 taken is 11, which is more than 10, so a flush is due. A
        // stop request suppresses only the timed flush, never the count-based one.
        bool due = m_state.pending.size() + m_taken > kMaxPendingBeforeFlush;
        if (!due && ++m_sinceTick >= kTickCheckEvery) {
            m_sinceTick = 0;
            due =
                !Stopped() && platform::GetTickCount() - m_state.lastUpdateTick > kUpdateIntervalMs;
        }
        if (due)
            Flush(&text);
    }

    // Builds the pending copy of a hit, which is kept after the walk moves on. The date, type,
    // icon and size texts are added only when displayTexts is on.
    SEARCHRESULT MakeResult(const WALKITEM& item, uint32_t disk, const std::u16string& text) {
        SEARCHRESULT r;
        r.id = item.id;
        r.type = item.type;
        r.folder = item.folder;
        r.disk = disk;
        r.sizeLow = item.sizeLow;
        r.sizeHigh = item.sizeHigh;
        r.date = item.date;
        r.name.assign(item.name);
        r.inFolder = text;
        if (!m_displayTexts)
            return r;
        r.dateText = platform::FormatLocalTime(item.date);
        // Archives and folders get fixed icons and type texts. Only plain files are looked up by
        // name, and only they get a size text.
        if (item.type == kItemArchive) {
            r.icon = kIconArchive;
            r.typeText = u"Archive";
        } else if (item.folder != 0) {
            r.icon = kIconFolder;
            r.typeText = item.type == kItemArchiveFolder ? u"Archive Folder" : u"Folder";
        } else {
            m_fileTypes.Lookup(r.name, &r.icon, &r.typeText);
        }
        if (item.folder == 0) {
            r.sizeText = FormatSize((uint64_t(item.sizeHigh) << 32) | item.sizeLow, false);
        }
        return r;
    }

    const SEARCHCRITERIA& m_criteria;
    CCriteriaMatcher m_matcher;
    ISearchObserver& m_observer;
    IFileTypeLookup& m_fileTypes;
    CSearchState& m_state;
    bool m_displayTexts;
    uint32_t m_sinceTick = 0;
    size_t m_taken = 0;         // hits the observer took since the last flush
    uint64_t m_textSerial = 0;  // changes with the in-folder text
};

// Callers use this only after GetTable has filled the holder.
CDataTable& TableOf(CDataTablePtr& holder) {
    return *holder.Get();
}

// "Group/Disk", or the disk's name alone without a readable group.
std::u16string DiskText(CDataTable& groups, uint32_t group, const std::u16string& diskName) {
    // A group of 0, or a group name that cannot be read, leaves just the disk name.
    std::u16string groupName;
    if (group != 0 && ReadGroupName(groups, group, &groupName))
        return groupName + u"/" + diskName;
    return diskName;
}

}  // namespace

size_t CSearchState::MovePendingToResults() {
    std::lock_guard<std::mutex> hold(resultLock);
    // When results is empty, the two arrays are swapped instead of moving elements one by one. The
    // clear that follows empties whatever pending holds afterwards.
    if (results.empty()) {
        results.swap(pending);
    } else {
        results.insert(results.end(), std::make_move_iterator(pending.begin()),
                       std::make_move_iterator(pending.end()));
    }
    pending.clear();
    return results.size();
}

CSearchState& TheSearchState() {
    static CSearchState state;
    return state;
}

void RunSearch(const SEARCHCRITERIA& criteria, ISearchObserver& observer,
               const SEARCHENVIRONMENT& environment) {
    // Without a state in the environment, the module-wide one is used. Without a type lookup, a
    // local fallback serves for this run only.
    CSearchState& state = environment.state ? *environment.state : TheSearchState();
    CFallbackFileTypes fallbackTypes;
    IFileTypeLookup& fileTypes = environment.fileTypes ? *environment.fileTypes : fallbackTypes;
    // Stop is cleared before the walk starts, and the tick is reset here, so the first timed flush
    // comes about 200 ms into the search.
    state.running.store(1);
    state.stop.store(0);
    state.pending.clear();
    state.lastUpdateTick = platform::GetTickCount();

    CSearchWalk walk(criteria, observer, fileTypes, state, environment.displayTexts);
    CDataTablePtr disks, groups;
    // If the disks or groups table cannot be had, nothing is walked, but the final flush and the
    // end call still happen.
    if (environment.tables &&
        environment.tables->GetTable(environment.folder, kDisksTable, disks) &&
        environment.tables->GetTable(environment.folder, kGroupsTable, groups)) {
        std::vector<SEARCHDISK> rows;
        ReadSearchDisks(TableOf(disks), &rows);
        for (const SEARCHDISK& row : rows) {
            if (walk.Stopped())
                break;
            // A group or disk of 0 in the criteria admits every row.
            if (criteria.group != 0 && criteria.group != row.group)
                continue;
            if (criteria.disk != 0 && criteria.disk != row.id)
                continue;
            CDataTablePtr table;
            // A disk whose table cannot be opened is reported with the platform's last error, and
            // the search goes on with the next disk.
            if (!environment.tables->GetTable(environment.folder, row.dfile, table)) {
                observer.OnCatalogSkipped(row.id, row.name, platform::GetLastError());
                continue;
            }
            // A single-disk scope shows the criteria's scope path; otherwise the text is built
            // from the group and disk names.
            const std::u16string text = criteria.disk != 0
                                            ? criteria.scopePath
                                            : DiskText(TableOf(groups), row.group, row.name);
            CTableSnapshot snapshot;
            // If snapshots are off or the load fails, the table is walked through selections
            // instead.
            if (environment.useSnapshots &&
                snapshot.Load(environment.folder + row.dfile, &walk.Matcher())) {
                CSnapshotSource source(snapshot);
                walk.Walk(source, criteria.folder, row.id, text);
            } else {
                // A table the snapshot refused may still be sound; one whose indexes cannot
                // be had needs a repair, and the result is incomplete without it.
                if (!TableOf(table).EnsureIndexes()) {
                    observer.OnCatalogSkipped(row.id, row.name, platform::GetLastError());
                    continue;
                }
                CTableSource source(TableOf(table));
                walk.Walk(source, criteria.folder, row.id, text);
            }
        }
    }
    // Order matters here: the last hits are flushed before the end call, and running is cleared
    // only after the observer has heard the end.
    walk.Flush(nullptr);
    observer.OnSearchEnd();
    state.running.store(0);
}
