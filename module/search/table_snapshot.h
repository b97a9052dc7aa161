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
    uint32_t nameStart;  // into the snapshot's name pool
    uint32_t nameLength;
    uint8_t folder;
    uint8_t type;
    uint8_t hit;  // with a matcher at Load: the item is a hit
};

class CTableSnapshot {
public:
    // prefix: folder + table name, without extension. False when the files cannot be read as
    // a consistent table with a current "p_id" index. With a matcher every item is tested as
    // it is read (SNAPSHOTITEM::hit), and only the names of hits and containers are kept:
    // the rest are never needed again.
    bool Load(const std::u16string& prefix, const CCriteriaMatcher* matcher = nullptr);
    bool Matched() const { return m_matcher != nullptr; }
    // False for an item that a matched walk only steps over: neither a hit nor a container.
    // An array apart from the items, so stepping over does not read them.
    bool IsWanted(uint32_t index) const { return m_slots[index] != kNoSlot; }

    size_t GetItemCount() const { return m_slots.size(); }
    // Only for a wanted item (every item without a matcher).
    const SNAPSHOTITEM& GetItem(uint32_t index) const { return m_items[m_slots[index]]; }
    std::u16string_view GetName(const SNAPSHOTITEM& item) const {
        return std::u16string_view(m_names.data() + item.nameStart, item.nameLength);
    }

    // The items whose "p_id" equals parent, as item indexes in Select's row order: the entry
    // the index search lands on, the later equal entries, then the earlier ones backwards.
    void GetChildren(uint32_t parent, std::vector<uint32_t>* children) const;

private:
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

    bool ReadRecords(const std::u16string& path);
    bool ReadParentIndex(const std::u16string& path);
    bool PlanRecord();
    bool ParseRecord(const uint8_t* record, uint32_t length, uint32_t offset);
    uint32_t KeyAt(uint32_t position) const { return m_parentKeys[position]; }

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
    const CCriteriaMatcher* m_matcher = nullptr;
    std::u16string m_name;  // holds the name of the record being read; only ever grows
    std::vector<COLUMN> m_columns;
    std::vector<RUN> m_runs;
    PLACE m_places[8];  // where each kept fixed-width field lies, by target
    int m_colId = -1, m_colParent = -1, m_colFolder = -1, m_colType = -1, m_colSizeLow = -1,
        m_colSizeHigh = -1, m_colName = -1, m_colDate = -1;
    uint32_t m_recordCount = 0;
    uint32_t m_stamp = 0;
    // Per live record in file order; an item that is neither a hit nor a container costs
    // these twelve bytes alone.
    std::vector<uint32_t> m_offsets;      // record offset in the .tbl file
    std::vector<uint32_t> m_parents;      // its "p_id"
    std::vector<uint32_t> m_slots;        // its place in m_items, kNoSlot when not wanted
    std::vector<SNAPSHOTITEM> m_items;    // the wanted items
    std::u16string m_names;               // their names, back to back
    std::vector<uint32_t> m_parentIndex;  // the "p_id" index as item indexes
    std::vector<uint32_t> m_parentKeys;   // the "p_id" of each index entry
};
