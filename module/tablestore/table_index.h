// The in-memory form of one column index: record offsets in index order, each with the
// column's value kept beside it, so that searching and inserting never read the .tbl file.
//
// Entries live in blocks of at most kMaxBlock, with the position where each block starts, so
// an insertion moves one block's tail instead of the whole array while every entry is still
// reachable by its position (the searches of the table are defined over positions).
//
// Texts are kept folded (each code unit lower-cased under the C library locale in force when
// the key was made), packed one byte per unit when every unit fits in a byte.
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

// Makes keys from store values; owns the folded text of the last key it made.
class KeyMaker {
public:
    // value as passed to the store: uint32_t, NUL-terminated char16_t text, FILETIME, uint8_t.
    IndexKey FromValue(uint32_t type, const void* value);
    // A field inside a record; for a text, bytes is the byte length L after the length word
    // and the text ends at its first NUL or after L bytes.
    IndexKey FromField(uint32_t type, const void* field, uint32_t bytes);

private:
    IndexKey FromUnits(const char16_t* units, uint32_t maxUnits, bool unaligned);
    std::u16string m_text;
};

// Sign of a - b for two keys of one column type.
int CompareKeys(uint32_t type, const IndexKey& a, const IndexKey& b);

class CTableIndex {
public:
    explicit CTableIndex(uint32_t type) : m_type(type) {}

    uint32_t Size() const { return m_size; }
    uint32_t OffsetAt(uint32_t position) const;
    // Sign of (entry's value - key).
    int CompareAt(uint32_t position, const IndexKey& key) const;
    IndexKey KeyAt(uint32_t position) const;

    // Keeps the key's data and returns the reference an entry carries (for numbers the value).
    uint32_t StoreKey(const IndexKey& key);
    void Insert(uint32_t position, uint32_t offset, uint32_t keyRef);
    void Append(uint32_t offset, uint32_t keyRef) { Insert(m_size, offset, keyRef); }
    void Erase(uint32_t position);
    // Position of the entry holding offset, looked for among the entries whose value equals key
    // and, failing that, among all entries.
    bool Locate(uint32_t offset, const IndexKey& key, uint32_t* position) const;
    // Offsets in index order, count at a time.
    template <typename F>
    void ForEachBlock(F&& f) const {
        std::vector<uint32_t> offsets;
        for (const auto& block : m_blocks) {
            offsets.resize(block.size());
            for (std::size_t i = 0; i < block.size(); ++i) offsets[i] = block[i].offset;
            if (!f(offsets.data(), uint32_t(offsets.size()))) return;
        }
    }
    uint64_t MemoryBytes() const;

private:
    struct Entry {
        uint32_t offset;
        uint32_t key;
    };
    static constexpr uint32_t kMaxBlock = 2048;
    static constexpr uint32_t kChunkBits = 16;

    void Find(uint32_t position, uint32_t* block, uint32_t* index) const;
    IndexKey KeyOf(const Entry& e) const;
    int CompareEntry(const Entry& e, const IndexKey& key) const;

    uint32_t m_type;
    uint32_t m_size = 0;
    std::vector<std::vector<Entry>> m_blocks;
    std::vector<uint32_t> m_starts;  // position of each block's first entry
    // Key storage: times by number, texts in an arena of 64 KiB chunks addressed by
    // chunk << 16 | offset (a text larger than a chunk takes several chunk numbers).
    std::vector<uint64_t> m_times;
    std::vector<std::unique_ptr<uint8_t[]>> m_chunks;
    uint32_t m_chunkUsed = 0;
    uint64_t m_arenaBytes = 0;
    mutable std::u16string m_decoded;
};

}  // namespace tablestore
