// The in-memory form of one column index: record offsets in index order, each with the
// column's value kept beside it, so that searching and inserting never read the .tbl file.
//
// Entries live in blocks of at most kMaxBlockBytes, with a tree of the blocks' entry counts
// that gives where each block starts, so an insertion moves one block's tail and updates a
// few counts instead of the whole array, while every entry is still reachable by its
// position (the searches of the table are defined over positions).
//
// Texts are kept folded (each code unit lower-cased under the C library locale in force when
// the key was made). Short texts whose units fit in a byte sit in the entry itself, so most
// comparisons touch nothing but the block.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tablestore {

// A column value as the index compares it: a number (integer, byte, time) or a folded text.
struct IndexKey {
    uint64_t number = 0;
    const char16_t* text = nullptr;
    uint32_t length = 0;  // code units of text
};

// Makes keys from store values; owns the folded text of the last key it made. Texts fold
// under the locale in force when the maker was made or last refreshed.
class KeyMaker {
public:
    KeyMaker() { Refresh(); }
    void Refresh();
    // value as passed to the store: uint32_t, NUL-terminated char16_t text, FILETIME, uint8_t.
    IndexKey FromValue(uint32_t type, const void* value);
    // A field inside a record; for a text, bytes is the byte length L after the length word
    // and the text ends at its first NUL or after L bytes.
    IndexKey FromField(uint32_t type, const void* field, uint32_t bytes);

private:
    IndexKey FromUnits(const char16_t* units, uint32_t maxUnits, bool unaligned);
    std::u16string m_text;
    const char16_t* m_lower = nullptr;
};

// Sign of a - b for two keys of one column type.
int CompareKeys(uint32_t type, const IndexKey& a, const IndexKey& b);

class CTableIndex {
public:
    explicit CTableIndex(uint32_t type);

    // Bytes an entry's value takes in its block (after the 4-byte record offset).
    uint32_t KeyBytes() const { return m_stride - 4; }
    uint32_t Size() const { return m_size; }
    uint32_t OffsetAt(uint32_t position) const;
    // Sign of (entry's value - key).
    int CompareAt(uint32_t position, const IndexKey& key) const;
    IndexKey KeyAt(uint32_t position) const;

    // Writes the value as an entry carries it (KeyBytes() bytes); long texts go to the arena.
    void EncodeKey(const IndexKey& key, uint8_t* out);
    void InsertEncoded(uint32_t position, uint32_t offset, const uint8_t* key);
    // found: the position is where the table's search for the key put it, which keeps an
    // index in order in order without comparing the neighbours again.
    void Insert(uint32_t position, uint32_t offset, const IndexKey& key, bool found = false);
    // Adds an entry after the last, filling each block whole before starting the next.
    void AppendEncoded(uint32_t offset, const uint8_t* key);
    void Erase(uint32_t position);
    // First position whose entry is not less than (lower) or greater than (upper) the key, by
    // a search over each block's first entry and then within one block. Only meaningful when
    // Ordered().
    uint32_t LowerBound(const IndexKey& key) const { return Bound(key, false, false); }
    uint32_t UpperBound(const IndexKey& key) const { return Bound(key, true, false); }
    // Starts loading the part of the block where the key's bound lies into the cache, so that
    // a search for it shortly after (once a record is written) does not wait for memory.
    void Prefetch(const IndexKey& key) const {
        if (m_size != 0) Bound(key, false, true);
    }
    // Whether the entries are in key order. Loaded entries are checked once, on first asking:
    // an index written under another folding of texts can be out of order.
    bool Ordered() const;
    // Position of the entry holding offset, looked for among the entries whose value equals key
    // and, failing that, among all entries.
    bool Locate(uint32_t offset, const IndexKey& key, uint32_t* position) const;
    // Offsets in index order, a block at a time.
    template <typename F>
    void ForEachBlock(F&& f) const {
        std::vector<uint32_t> offsets;
        for (const auto& block : m_blocks) {
            const uint32_t n = uint32_t(block.size() / m_stride);
            offsets.resize(n);
            for (uint32_t i = 0; i < n; ++i) offsets[i] = OffsetIn(block.data() + i * m_stride);
            if (!f(offsets.data(), n)) return;
        }
    }
    uint64_t MemoryBytes() const;

private:
    // A block holds at most this many bytes of entries: small enough that an insertion's move
    // stays cheap, large enough that the list of blocks stays short.
    static constexpr uint32_t kMaxBlockBytes = 8192;
    static constexpr uint32_t kChunkBits = 16;
    // A text entry: a tag byte, then up to kInlineUnits one-byte units held in place, or (tag
    // kLongText) the first kPrefixUnits units and the arena reference of the whole text.
    static constexpr uint32_t kInlineUnits = 15;
    static constexpr uint32_t kPrefixUnits = 5;
    static constexpr uint8_t kLongText = 0xFF;
    // A longer text whose units all fit in a byte (tag kLongNarrow) keeps its first
    // kNarrowPrefixUnits units a byte each, where names that share a stem still differ.
    static constexpr uint32_t kNarrowPrefixUnits = 10;
    static constexpr uint8_t kLongNarrow = 0xFE;
    static constexpr uint32_t kRefAt = 1 + 2 * kPrefixUnits;  // arena reference in a long entry

    static uint32_t OffsetIn(const uint8_t* entry);
    const uint8_t* EntryAt(uint32_t position) const;
    void Find(uint32_t position, uint32_t* block, uint32_t* index) const;
    uint32_t EntriesIn(uint32_t block) const;
    uint32_t StartOf(uint32_t block) const;
    void RebuildCounts() const;
    // Counts an entry added to or removed from a block.
    void CountEntry(uint32_t block, bool added);
    int CompareEntry(const uint8_t* entry, const IndexKey& key) const;
    // Sign of (a's value - b's value) for two entries of this index.
    int CompareEntries(const uint8_t* a, const uint8_t* b) const;
    IndexKey KeyOf(const uint8_t* entry) const;
    void Place(uint32_t position, uint32_t offset, const uint8_t* key);
    uint32_t Bound(const IndexKey& key, bool upper, bool prefetch) const;
    template <typename Before>
    uint32_t BoundBy(Before before, bool prefetch) const;
    void RefreshFirst(uint32_t block);
    int CompareArena(uint32_t ref, const IndexKey& key) const;
    uint32_t StoreText(const IndexKey& key);

    uint32_t m_type;
    uint32_t m_stride;
    uint32_t m_maxBlock;  // entries
    uint32_t m_size = 0;
    std::vector<std::vector<uint8_t>> m_blocks;
    // A Fenwick tree over the blocks' entry counts; rebuilt whole on first use after blocks
    // come or go.
    mutable std::vector<uint32_t> m_counts;
    mutable bool m_countsStale = true;
    // A copy of each block's first entry side by side, so the search over blocks stays in
    // cache instead of touching one block per step.
    std::vector<uint8_t> m_firsts;
    enum class Order : uint8_t { Sorted, Unsorted, Unknown };
    mutable Order m_order = Order::Sorted;
    // Where the last position look-up landed, and that block's first position.
    mutable uint32_t m_lastBlock = 0;
    mutable uint32_t m_lastStart = 0;
    // Long or wide texts, in 64 KiB chunks addressed by chunk << 16 | offset (a text larger
    // than a chunk takes several chunk numbers).
    std::vector<std::unique_ptr<uint8_t[]>> m_chunks;
    uint32_t m_chunkUsed = 0;
    uint64_t m_arenaBytes = 0;
    mutable std::u16string m_decoded;
};

}  // namespace tablestore
