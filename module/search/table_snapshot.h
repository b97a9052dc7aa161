// A file table read once into memory for a search walk.
//
// The search visits every item of a disk in the order a walk by "p_id" selections gives:
// depth first, and inside one folder in the row order of CDataTable::Select on the "p_id"
// index. Selecting level by level costs an index search and record reads per folder; instead
// the snapshot reads the .tbl file front to back in large blocks, keeps the few fields a hit
// needs, reads the "p_id" section of the .idx file, and replays Select's row order from it in
// memory. The files are read with their documented layout:
//
//   .tbl  OFFSET      SIZE    DESCRIPTION
//         0           4       N, number of columns
//         4           24 * N  column descriptors: name (16, UTF-16, NUL-terminated), type, flags
//         4 + 24N     4       C, live record count
//         8 + 24N     4       ~C
//         12 + 24N    4       header stamp
//         16 + 24N    ...     records: length word (bit 31 = deleted, bits 0-30 = length with
//                             the word itself), then one field per column: integer 4, text
//                             4-byte byte count L (terminator included) + L, time 8, byte 1
//   .idx  one section per indexed column, section k at k * (C + 3) * 4:
//         0 E (must equal C), 4 ~E, 8 stamp (must equal the header stamp), 12 E record offsets
//
// Load refuses anything it cannot read exactly as the table store would (a damaged record, a
// stale or missing index, a missing column): the caller then walks through the table store
// itself, which gives the same rows more slowly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

class CCriteriaMatcher;

// The fields of one item that a search reads; kept only for the items a walk will report or
// descend into.
struct SNAPSHOTITEM {
    uint32_t id;
    uint32_t sizeLow;
    uint32_t sizeHigh;
    platform::FileTime date;
    const void* name;  // in the snapshot's name pools: char16_t units, or ASCII bytes
    uint32_t nameLength;
    uint8_t folder;
    uint8_t type;
    uint8_t hit;     // with a matcher at Load: the item is a hit
    uint8_t narrow;  // the name is kept as one byte a character
};

// The kept children of one folder, in Select's row order: the entry of the "p_id" index the
// index search lands on, the later equal entries, then the earlier ones backwards. Gives
// places in the snapshot's list of kept entries (CTableSnapshot::ItemAt).
class CSnapshotChildren {
public:
    CSnapshotChildren() = default;
    // [start, end): the folder's kept entries; split: the first of them at or after the
    // entry the search lands on.
    CSnapshotChildren(uint32_t start, uint32_t split, uint32_t end)
        : m_start(start), m_up(split), m_down(split), m_end(end) {}
    bool Next(uint32_t* entry) {
        if (m_up < m_end) {
            *entry = m_up++;
            return true;
        }
        if (m_down > m_start) {
            *entry = --m_down;
            return true;
        }
        return false;
    }

private:
    uint32_t m_start = 0, m_up = 0, m_down = 0, m_end = 0;
};

class CTableSnapshot {
public:
    // prefix: folder + table name, without extension. False when the files cannot be read as
    // a consistent table with a current, ordered "p_id" index. With a matcher every item is
    // tested as it is read (SNAPSHOTITEM::hit), and only hits and containers are kept: the
    // rest are never needed again.
    bool Load(const std::u16string& prefix, const CCriteriaMatcher* matcher = nullptr);
    bool Matched() const { return m_matcher != nullptr; }

    // Items that a matched walk would only step over (neither hits nor containers) are left
    // out: the walk never sees them.
    CSnapshotChildren GetChildren(uint32_t parent) const;
    const SNAPSHOTITEM& ItemAt(uint32_t entry) const {
        const uint32_t slot = m_keptEntries[entry].slot;
        return m_itemChunks[slot >> kItemChunkShift][slot & (kItemChunk - 1)];
    }
    // The item's name; scratch holds it when it is kept narrow.
    static std::u16string_view GetName(const SNAPSHOTITEM& item, std::u16string* scratch) {
        if (!item.narrow)
            return std::u16string_view(static_cast<const char16_t*>(item.name), item.nameLength);
        const char* bytes = static_cast<const char*>(item.name);
        scratch->assign(bytes, bytes + item.nameLength);
        return *scratch;
    }

private:
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
    // Runs of fixed-width fields a record is read as: one more than its text columns.
    static constexpr size_t kMaxRuns = 16;
    // Kept items and their names live in chunks that never move: keeping one more never
    // copies the others, and memory is only touched as it is filled.
    static constexpr uint32_t kItemChunkShift = 12;
    static constexpr uint32_t kItemChunk = 1u << kItemChunkShift;
    static constexpr size_t kNameChunk = 1u << 15;  // units

    bool ReadRecords(const std::u16string& path);
    bool ReadParentIndex(const std::u16string& path);
    void PlanRecord();

    struct COLUMN {
        uint32_t type;
        uint32_t flags;
        char16_t name[8];
    };
    // A record is read as runs of fixed-width fields, each but the last followed by one text
    // field: the fields kept are then at fixed places inside their run.
    struct RUN {
        uint32_t bytes;    // fixed-width bytes before the text field
        bool nameFollows;  // the text field after the run is "name"
    };
    struct PLACE {
        uint32_t run = 0;
        uint32_t at = 0;  // offset inside the run
    };
    // The index entries of one "p_id" value: [start, end) of the index, and the kept ones
    // among them: [keptStart, keptEnd) of m_keptEntries.
    struct KEYRUN {
        uint32_t key;
        uint32_t start;
        uint32_t end;
        uint32_t keptStart;
        uint32_t keptEnd;
    };
    // An index entry whose item is kept.
    struct KEPTENTRY {
        uint32_t position;  // in the "p_id" index
        uint32_t slot;      // among the kept items
    };
    // Where a record lies in the .tbl file and whose child it is.
    struct RECORDPLACE {
        uint32_t offset;
        uint32_t parent;
    };
    const CCriteriaMatcher* m_matcher = nullptr;
    std::vector<COLUMN> m_columns;
    std::vector<RUN> m_runs;
    PLACE m_places[8];  // where each kept fixed-width field lies, by target
    int m_colId = -1, m_colParent = -1, m_colFolder = -1, m_colType = -1, m_colSizeLow = -1,
        m_colSizeHigh = -1, m_colName = -1, m_colDate = -1;
    uint32_t m_recordCount = 0;
    uint32_t m_stamp = 0;
    // Per live record in file order: eight bytes, and one bit for whether it is kept.
    std::unique_ptr<RECORDPLACE[]> m_records;
    // Per stretch of the .tbl file (kStretchShift): the first live record at or after it, up
    // to the stretch of the last one.
    std::unique_ptr<uint32_t[]> m_firstInStretch;
    uint32_t m_stretchCount = 0;
    std::vector<uint64_t> m_wanted;      // with a matcher: bit per record, kept or not
    std::vector<uint32_t> m_wantedRank;  // kept records before each word of m_wanted
    void Keep(const SNAPSHOTITEM& item, std::u16string_view name);

    std::vector<std::unique_ptr<SNAPSHOTITEM[]>> m_itemChunks;  // the kept items, file order
    uint32_t m_itemCount = 0;
    // Their names, back to back; ASCII ones as bytes, which halves the memory most take.
    template <class Unit>
    struct NAMEPOOL {
        std::vector<std::unique_ptr<Unit[]>> chunks;
        size_t chunkSize = 0;  // units of the last chunk
        size_t used = 0;       // units of it filled
        Unit* Take(size_t units);
    };
    NAMEPOOL<char16_t> m_wideNames;
    NAMEPOOL<char> m_narrowNames;
    uint32_t m_containers = 0;                   // kept items that are containers
    std::unique_ptr<KEPTENTRY[]> m_keptEntries;  // in index order
    std::vector<KEYRUN> m_keyRuns;               // ascending keys
};
