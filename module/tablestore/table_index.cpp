/*
 * Keeps one column's index as fixed-size entries, a 4-byte record offset then an encoded key, held
 * in blocks of at most m_maxBlock entries. A Fenwick tree over block sizes (m_counts) maps
 * positions to blocks, m_firsts copies each block's first entry so Bound can search blocks before
 * entries, and m_lastBlock/m_lastStart remember the last block found. Text keys are mapped through
 * KeyMaker's lower-case table and stored inline when short and one-byte, otherwise as a prefix
 * plus a reference into 64 KiB arena chunks. Place and Erase keep sizes, counts, firsts and the
 * remembered block in step, and m_order records whether entries are known sorted.
 */
#include "module/tablestore/table_index.h"

#include <algorithm>
#include <cstring>

#include "module/tablestore/table_column.h"
#include "platform/text.h"

namespace tablestore {

namespace {

// A text's reference holds its chunk number above kChunkBits and its byte offset inside the chunk
// below, masked with kChunkSize - 1.
constexpr uint32_t kChunkSize = 1u << 16;

// A three-way result without subtracting, which could wrap for unsigned values.
int Sign(uint64_t a, uint64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// Eight bytes read so that comparing the numbers compares the bytes in order.
uint64_t LoadBigEndian(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    // On a little-endian host this puts p[0] in the most significant byte, so a larger first byte
    // gives a larger number.
    return __builtin_bswap64(v);
}

// Decodes a packed text's header: its length and whether its units take two bytes.
const uint8_t* ReadHeader(const uint8_t* p, uint32_t* length, bool* wide) {
    // Base-128 varint, seven bits per byte, lowest group first, a set high bit meaning more bytes
    // follow; the value is length * 2 plus 1 for two-byte units. Example: 100 two-byte units give
    // 201, stored as C9 01.
    uint32_t v = 0;
    int shift = 0;
    for (;;) {
        const uint8_t b = *p++;
        v |= uint32_t(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
        shift += 7;
    }
    *length = v >> 1;
    *wide = (v & 1) != 0;
    return p;
}

// Copies (or clears) a key of one of the widths entries have, with the width known to the
// compiler: most entries are copied while indexes load, where a call per copy shows.
void CopyKey(uint8_t* out, const uint8_t* key, uint32_t bytes) {
    switch (bytes) {
        case 4: std::memcpy(out, key, 4); break;
        case 8: std::memcpy(out, key, 8); break;
        case 16: std::memcpy(out, key, 16); break;
        default: std::memcpy(out, key, bytes); break;
    }
}

void ClearKey(uint8_t* out, uint32_t bytes) {
    // 32 zero bytes, the size of the encoded key buffer Insert builds.
    static const uint8_t zeros[32] = {};
    CopyKey(out, zeros, bytes);
}

}  // namespace

// Keys made before and after a refresh can fold the same text differently.
void KeyMaker::Refresh() { m_lower = platform::LowerCaseTable(); }

// Counts units up to the first 0 or maxUnits, then maps each through the table; the unaligned path
// builds each unit from two little-endian bytes, since record fields may sit at any address.
// key.text points into m_text and lasts until this maker builds its next text key.
IndexKey KeyMaker::FromUnits(const char16_t* units, uint32_t maxUnits, bool unaligned) {
    const char16_t* lower = m_lower;
    const auto* bytes = reinterpret_cast<const uint8_t*>(units);
    uint32_t n = 0;
    if (unaligned) {
        while (n < maxUnits && (bytes[2 * n] | bytes[2 * n + 1]) != 0) ++n;
    } else {
        while (n < maxUnits && units[n] != 0) ++n;
    }
    m_text.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        m_text[i] = lower[unaligned ? char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)) : units[i]];
    IndexKey key;
    key.text = m_text.data();
    key.length = uint32_t(m_text.size());
    return key;
}

// Numbers widen into key.number; an unknown type returns the key as its default constructor left
// it.
IndexKey KeyMaker::FromValue(uint32_t type, const void* value) {
    IndexKey key;
    switch (type) {
        case kColumnInteger: key.number = LoadU32(value); break;
        case kColumnTime: key.number = LoadU64(value); break;
        case kColumnByte: key.number = LoadU8(value); break;
        case kColumnText: {
            const auto* text = static_cast<const char16_t*>(value);
            return FromUnits(text, uint32_t(platform::Length(text)), false);
        }
        default: break;
    }
    return key;
}

IndexKey KeyMaker::FromField(uint32_t type, const void* field, uint32_t bytes) {
    // A field's byte length counts its terminator, so bytes / 2 units bound the scan to the field.
    if (type == kColumnText) return FromUnits(static_cast<const char16_t*>(field), bytes / 2, true);
    return FromValue(type, field);
}

// Text compares unit by unit and a proper prefix comes first: "ab" sorts before "abc", which sorts
// before "ac".
int CompareKeys(uint32_t type, const IndexKey& a, const IndexKey& b) {
    if (type != kColumnText) return Sign(a.number, b.number);
    const uint32_t n = std::min(a.length, b.length);
    for (uint32_t i = 0; i < n; ++i)
        if (a.text[i] != b.text[i]) return a.text[i] < b.text[i] ? -1 : 1;
    return Sign(a.length, b.length);
}

// An entry is the 4-byte offset and the key: 8 bytes in all for integers and bytes, 12 for times,
// and for text a tag byte plus kInlineUnits bytes.
CTableIndex::CTableIndex(uint32_t type)
    : m_type(type),
      m_stride(type == kColumnText   ? 4 + 1 + kInlineUnits
               : type == kColumnTime ? 12
                                     : 8),
      m_maxBlock(kMaxBlockBytes / m_stride) {}

uint32_t CTableIndex::OffsetIn(const uint8_t* entry) { return LoadU32(entry); }

uint32_t CTableIndex::EntriesIn(uint32_t block) const {
    return uint32_t(m_blocks[block].size() / m_stride);
}

void CTableIndex::RebuildCounts() const {
    // Each node k (from 1) holds the entries of blocks k - lowbit(k) to k - 1.
    const uint32_t blocks = uint32_t(m_blocks.size());
    m_counts.assign(blocks + 1, 0);
    for (uint32_t k = 1; k <= blocks; ++k) {
        m_counts[k] += EntriesIn(k - 1);
        // Example with 5 blocks: node 1 adds into 2, nodes 2 and 3 into 4, and node 4's parent 8
        // lies past the end.
        const uint32_t parent = k + (k & (0u - k));
        if (parent <= blocks) m_counts[parent] += m_counts[k];
    }
    m_countsStale = false;
}

void CTableIndex::CountEntry(uint32_t block, bool added) {
    if (m_countsStale) return;  // rebuilt whole when next asked
    // Climbs the same parent chain as RebuildCounts; uint32_t(-1) wraps, so adding it subtracts
    // one.
    for (uint32_t k = block + 1; k < m_counts.size(); k += k & (0u - k))
        m_counts[k] += added ? 1 : uint32_t(-1);
}

uint32_t CTableIndex::StartOf(uint32_t block) const {
    if (m_countsStale) RebuildCounts();
    uint32_t start = 0;
    // Sums nodes while clearing the lowest set bit. Example: block 3 adds node 3 (block 2) and
    // node 2 (blocks 0 and 1).
    for (uint32_t k = block; k != 0; k &= k - 1) start += m_counts[k];
    return start;
}

void CTableIndex::Find(uint32_t position, uint32_t* block, uint32_t* index) const {
    // Walks along an index ask for the same block or the next one, and inserts in order for
    // the last entry: try those first.
    const uint32_t blocks = uint32_t(m_blocks.size());
    const uint32_t lastStart = m_size - EntriesIn(blocks - 1);
    if (position >= lastStart) {
        *block = blocks - 1;
        *index = position - lastStart;
        return;
    }
    // A remembered block past the current block count is ignored.
    if (m_lastBlock < blocks && position >= m_lastStart) {
        const uint32_t end = m_lastStart + EntriesIn(m_lastBlock);
        if (position < end) {
            *block = m_lastBlock;
            *index = position - m_lastStart;
            return;
        }
        // A step onto the next block moves the remembered block along with it.
        if (m_lastBlock + 1 < blocks && position < end + EntriesIn(m_lastBlock + 1)) {
            m_lastBlock = m_lastBlock + 1;
            m_lastStart = end;
            *block = m_lastBlock;
            *index = position - end;
            return;
        }
    }
    // Down the tree of counts to the block holding the position; empty blocks are passed.
    if (m_countsStale) RebuildCounts();
    uint32_t k = 0, before = 0;
    uint32_t step = 1;
    while (step * 2 <= blocks) step *= 2;
    for (; step != 0; step /= 2) {
        // Takes a node when all its entries lie before position, so k ends as the count of blocks
        // wholly before it. Example: block sizes 3, 0, 4, 5 and position 4 take node 2 (3 entries)
        // but not node 3 (7), giving block 2, index 1, past the empty block.
        if (k + step <= blocks && before + m_counts[k + step] <= position) {
            k += step;
            before += m_counts[k];
        }
    }
    m_lastBlock = k;
    m_lastStart = before;
    *block = k;
    *index = position - before;
}

const uint8_t* CTableIndex::EntryAt(uint32_t position) const {
    uint32_t b, i;
    Find(position, &b, &i);
    return m_blocks[b].data() + std::size_t(i) * m_stride;
}

uint32_t CTableIndex::OffsetAt(uint32_t position) const { return OffsetIn(EntryAt(position)); }

IndexKey CTableIndex::KeyAt(uint32_t position) const { return KeyOf(EntryAt(position)); }

// Short texts come back inline as one byte per unit; long ones are read whole from the arena. The
// text lives in m_decoded, so each call overwrites the previous key's text.
IndexKey CTableIndex::KeyOf(const uint8_t* entry) const {
    const uint8_t* e = entry + 4;
    IndexKey key;
    if (m_type == kColumnInteger || m_type == kColumnByte) {
        key.number = LoadU32(e);
    } else if (m_type == kColumnTime) {
        key.number = LoadU64(e);
    } else if (m_type == kColumnText) {
        m_decoded.clear();
        if (e[0] != kLongText && e[0] != kLongNarrow) {
            for (uint32_t i = 0; i < e[0]; ++i) m_decoded += char16_t(e[1 + i]);
        } else {
            const uint32_t ref = LoadU32(e + kRefAt);
            const uint8_t* p = m_chunks[ref >> kChunkBits].get() + (ref & (kChunkSize - 1));
            uint32_t length;
            bool wide;
            p = ReadHeader(p, &length, &wide);
            for (uint32_t i = 0; i < length; ++i)
                m_decoded += wide ? char16_t(p[2 * i] | (p[2 * i + 1] << 8)) : char16_t(p[i]);
        }
        key.text = m_decoded.data();
        key.length = uint32_t(m_decoded.size());
    }
    return key;
}

// Compares the whole stored text from its start, not just the part after a prefix.
int CTableIndex::CompareArena(uint32_t ref, const IndexKey& key) const {
    const uint8_t* p = m_chunks[ref >> kChunkBits].get() + (ref & (kChunkSize - 1));
    uint32_t length;
    bool wide;
    p = ReadHeader(p, &length, &wide);
    const uint32_t n = std::min(length, key.length);
    for (uint32_t i = 0; i < n; ++i) {
        const char16_t c = wide ? char16_t(p[2 * i] | (p[2 * i + 1] << 8)) : char16_t(p[i]);
        if (c != key.text[i]) return c < key.text[i] ? -1 : 1;
    }
    return Sign(length, key.length);
}

int CTableIndex::CompareEntry(const uint8_t* entry, const IndexKey& key) const {
    const uint8_t* e = entry + 4;
    if (m_type == kColumnInteger || m_type == kColumnByte) return Sign(LoadU32(e), key.number);
    if (m_type == kColumnTime) return Sign(LoadU64(e), key.number);
    if (m_type != kColumnText) return 0;
    if (e[0] == kLongNarrow) {
        // The text is longer than the prefix: a key that ends inside it is smaller.
        for (uint32_t i = 0; i < kNarrowPrefixUnits; ++i) {
            // A key shorter than the prefix is compared as if padded with 0 units.
            const char16_t k = i < key.length ? key.text[i] : 0;
            if (e[1 + i] != k) return e[1 + i] < k ? -1 : 1;
        }
        return CompareArena(LoadU32(e + kRefAt), key);
    }
    if (e[0] != kLongText) {
        // Inline form: the tag byte is the length and each unit takes one byte.
        const uint32_t length = e[0];
        const uint32_t n = std::min(length, key.length);
        for (uint32_t i = 0; i < n; ++i)
            if (e[1 + i] != key.text[i]) return e[1 + i] < key.text[i] ? -1 : 1;
        return Sign(length, key.length);
    }
    // The prefix settles most comparisons; a 0 in it marks the end of a shorter text.
    for (uint32_t i = 0; i < kPrefixUnits; ++i) {
        const char16_t s = char16_t(e[1 + 2 * i] | (e[2 + 2 * i] << 8));
        const char16_t k = i < key.length ? key.text[i] : 0;
        if (s != k) return s < k ? -1 : 1;
        // Both texts end at this unit, so they are equal.
        if (s == 0) return 0;
    }
    return CompareArena(LoadU32(e + kRefAt), key);
}

int CTableIndex::CompareAt(uint32_t position, const IndexKey& key) const {
    return CompareEntry(EntryAt(position), key);
}

int CTableIndex::CompareEntries(const uint8_t* a, const uint8_t* b) const {
    // b is decoded first because KeyOf's result shares m_decoded; only one decoded key can be
    // live.
    return CompareEntry(a, KeyOf(b));
}

bool CTableIndex::Ordered() const {
    // Only an Unknown order costs a full scan; its result is kept until an insert changes it.
    if (m_order != Order::Unknown) return m_order == Order::Sorted;
    m_order = Order::Sorted;
    const uint8_t* previous = nullptr;
    for (const auto& block : m_blocks) {
        for (std::size_t i = 0; i < block.size(); i += m_stride) {
            const uint8_t* entry = block.data() + i;
            if (previous != nullptr && CompareEntries(previous, entry) > 0) {
                m_order = Order::Unsorted;
                return false;
            }
            previous = entry;
        }
    }
    return true;
}

// Two searches: over m_firsts for the last block starting before the bound, then inside that
// block; returns the global position of the first entry not before the bound.
template <typename Before>
uint32_t CTableIndex::BoundBy(Before before, bool prefetch) const {
    // The blocks whose first entry lies before the bound; the bound is inside the last of them.
    uint32_t lo = 0, hi = uint32_t(m_blocks.size());
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (before(m_firsts.data() + std::size_t(mid) * m_stride))
            lo = mid + 1;
        else
            hi = mid;
    }
    // No block starts before the bound, so the bound is position 0.
    if (lo == 0) return 0;
    const uint32_t b = lo - 1;
    // This mode only warms the cache for a later call and returns 0 without finding the bound.
    if (prefetch) {
        // The entries the first four steps of the search within the block compare.
        const uint8_t* entries = m_blocks[b].data();
        const uint32_t n = uint32_t(m_blocks[b].size() / m_stride);
        // Example: with 1600 entries, k = 8 touches entry 800, the search's first midpoint.
        for (uint32_t k = 1; k < 16; ++k)
            __builtin_prefetch(entries + std::size_t(n * k / 16) * m_stride);
        return 0;
    }
    const uint32_t start = StartOf(b);
    m_lastBlock = b;  // the entries around the bound are what the caller looks at next
    m_lastStart = start;
    const uint8_t* entries = m_blocks[b].data();
    // Starts at 1: the block's first entry already passed before() in the search over m_firsts.
    uint32_t first = 1, last = uint32_t(m_blocks[b].size() / m_stride);
    while (first < last) {
        const uint32_t mid = first + (last - first) / 2;
        // A block is too large to stay in cache: fetch both possible next steps while this
        // one is compared.
        __builtin_prefetch(entries + std::size_t(first + (mid - first) / 2) * m_stride);
        __builtin_prefetch(entries + std::size_t(mid + 1 + (last - mid - 1) / 2) * m_stride);
        if (before(entries + std::size_t(mid) * m_stride))
            first = mid + 1;
        else
            last = mid;
    }
    return start + first;
}

uint32_t CTableIndex::Bound(const IndexKey& key, bool upper, bool prefetch) const {
    if (m_size == 0) return 0;
    // An entry lies before the bound when its sign against the key is below this.
    const int limit = upper ? 1 : 0;
    if (m_type == kColumnInteger || m_type == kColumnByte) {
        return BoundBy([&](const uint8_t* e) { return Sign(LoadU32(e + 4), key.number) < limit; },
                       prefetch);
    }
    if (m_type == kColumnTime) {
        return BoundBy([&](const uint8_t* e) { return Sign(LoadU64(e + 4), key.number) < limit; },
                       prefetch);
    }
    // A text of one-byte units compares with the entries held in place as two numbers. Units
    // are never 0, so texts padded with zeros compare as the texts do, a shorter text first.
    uint8_t padded[kInlineUnits + 1] = {};
    // Only the first kInlineUnits units are copied; the rest only decide whether the key is
    // narrow.
    bool isNarrow = m_type == kColumnText;
    for (uint32_t i = 0; isNarrow && i < key.length; ++i) {
        isNarrow = key.text[i] <= 0xFF;
        if (i < kInlineUnits) padded[i] = uint8_t(key.text[i]);
    }
    if (!isNarrow)
        return BoundBy([&](const uint8_t* e) { return CompareEntry(e, key) < limit; }, prefetch);
    // Units 0-7 and 7-14 of the key; an entry's units start at byte 5.
    const uint64_t head = LoadBigEndian(padded);
    const uint64_t tail = LoadBigEndian(padded + 7);
    static_assert(kNarrowPrefixUnits >= 8 && kNarrowPrefixUnits <= 15, "prefix holds unit 7");
    // Shifts out the trailing bytes past unit kNarrowPrefixUnits - 1, so only prefix units are
    // compared.
    const uint64_t prefixTail = tail >> (8 * (15 - kNarrowPrefixUnits));
    const int longer = key.length > kInlineUnits ? -1 : 0;  // an inline text equal so far
    return BoundBy([&](const uint8_t* e) {
        const uint8_t* v = e + 4;
        // The entry's units 0 to 7, lined up with head.
        const uint64_t h = LoadBigEndian(v + 1);
        if (v[0] == kLongNarrow) {
            if (h != head) return (h < head ? -1 : 1) < limit;
            // Units 7-9 of the prefix against the key's (zeros where the key has ended).
            const uint64_t t = LoadBigEndian(v + 8) >> (8 * (15 - kNarrowPrefixUnits));
            if (t != prefixTail) return (t < prefixTail ? -1 : 1) < limit;
            // Equal through the prefix with the key already ended: the entry counts as larger.
            if (key.length <= kNarrowPrefixUnits) return 1 < limit;
            return CompareArena(LoadU32(v + kRefAt), key) < limit;
        }
        // Two-byte texts take the general comparison.
        if (v[0] == kLongText) return CompareEntry(e, key) < limit;
        if (h != head) return (h < head ? -1 : 1) < limit;
        const uint64_t t = LoadBigEndian(v + 8);
        if (t != tail) return (t < tail ? -1 : 1) < limit;
        // All inline units equal: equal when the key fits inline, smaller when the key goes on.
        return longer < limit;
    }, prefetch);
}

// An empty block keeps its old first entry.
void CTableIndex::RefreshFirst(uint32_t block) {
    if (m_blocks[block].empty()) return;
    std::memcpy(m_firsts.data() + std::size_t(block) * m_stride, m_blocks[block].data(), m_stride);
}

uint32_t CTableIndex::StoreText(const IndexKey& key) {
    bool wide = false;
    // One unit above 0xFF stores the whole text with two bytes per unit.
    for (uint32_t i = 0; i < key.length; ++i) wide |= key.text[i] > 0xFF;
    uint8_t header[5];
    uint32_t headerSize = 0;
    for (uint32_t v = (key.length << 1) | (wide ? 1 : 0);; v >>= 7) {
        header[headerSize++] = uint8_t((v & 0x7F) | (v > 0x7F ? 0x80 : 0));
        if (v <= 0x7F) break;
    }
    // Example: 200 one-byte units give header value 400, two header bytes, 202 bytes in all.
    const uint64_t size = headerSize + uint64_t(key.length) * (wide ? 2 : 1);
    uint8_t* p;
    uint32_t ref;
    // A text goes into the current chunk when it fits there; the rest of a chunk that can't take
    // it stays unused.
    if (!m_chunks.empty() && m_chunkUsed + size <= kChunkSize) {
        ref = (uint32_t(m_chunks.size() - 1) << kChunkBits) | m_chunkUsed;
        p = m_chunks.back().get() + m_chunkUsed;
        m_chunkUsed += uint32_t(size);
    } else {
        // A new chunk; a text larger than one takes as many chunk numbers as it covers.
        const uint64_t bytes = std::max<uint64_t>(size, kChunkSize);
        ref = uint32_t(m_chunks.size()) << kChunkBits;
        m_chunks.emplace_back(new uint8_t[bytes]);
        m_arenaBytes += bytes;
        for (uint64_t extra = kChunkSize; extra < bytes; extra += kChunkSize)
            m_chunks.emplace_back(nullptr);
        p = m_chunks[ref >> kChunkBits].get();
        // A text larger than a chunk leaves it full, so the next text opens a new one.
        m_chunkUsed = bytes > kChunkSize ? kChunkSize : uint32_t(size);
    }
    std::memcpy(p, header, headerSize);
    p += headerSize;
    for (uint32_t i = 0; i < key.length; ++i) {
        if (wide) {
            p[2 * i] = uint8_t(key.text[i]);
            p[2 * i + 1] = uint8_t(key.text[i] >> 8);
        } else {
            p[i] = uint8_t(key.text[i]);
        }
    }
    return ref;
}

void CTableIndex::EncodeKey(const IndexKey& key, uint8_t* out) {
    // Cleared first so unused bytes are zeros, which the eight-byte comparisons in Bound rely on.
    ClearKey(out, KeyBytes());
    if (m_type == kColumnInteger || m_type == kColumnByte) {
        const uint32_t v = uint32_t(key.number);
        std::memcpy(out, &v, 4);
    } else if (m_type == kColumnTime) {
        std::memcpy(out, &key.number, 8);
    } else if (m_type == kColumnText) {
        bool narrow = true;
        for (uint32_t i = 0; narrow && i < key.length; ++i) narrow = key.text[i] <= 0xFF;
        // Inline: a length byte then the units. Otherwise a tag, a prefix of the text and an arena
        // reference at kRefAt.
        if (narrow && key.length <= kInlineUnits) {
            out[0] = uint8_t(key.length);
            for (uint32_t i = 0; i < key.length; ++i) out[1 + i] = uint8_t(key.text[i]);
        } else if (narrow) {
            out[0] = kLongNarrow;
            for (uint32_t i = 0; i < kNarrowPrefixUnits; ++i) out[1 + i] = uint8_t(key.text[i]);
            const uint32_t ref = StoreText(key);
            std::memcpy(out + kRefAt, &ref, 4);
        } else {
            out[0] = kLongText;
            for (uint32_t i = 0; i < kPrefixUnits && i < key.length; ++i) {
                out[1 + 2 * i] = uint8_t(key.text[i]);
                out[2 + 2 * i] = uint8_t(key.text[i] >> 8);
            }
            const uint32_t ref = StoreText(key);
            std::memcpy(out + kRefAt, &ref, 4);
        }
    }
}

void CTableIndex::Insert(uint32_t position, uint32_t offset, const IndexKey& key, bool found) {
    // An entry put between its neighbours in order keeps the index in order.
    const uint32_t at = std::min(position, m_size);
    // Checked before Place shifts the positions; found marks a position the caller found for this
    // key. Only Sorted is lowered: an Unknown order stays for Ordered to settle.
    const bool sorted = m_order == Order::Sorted &&
                        (found || ((at == 0 || CompareAt(at - 1, key) <= 0) &&
                                   (at == m_size || CompareAt(at, key) >= 0)));
    uint8_t encoded[32];
    EncodeKey(key, encoded);
    Place(position, offset, encoded);
    if (!sorted && m_order == Order::Sorted) m_order = Order::Unsorted;
}

void CTableIndex::InsertEncoded(uint32_t position, uint32_t offset, const uint8_t* key) {
    Place(position, offset, key);
    // The encoded key isn't compared, so a sorted index becomes Unknown and Ordered checks it when
    // asked.
    if (m_order == Order::Sorted && m_size > 1) m_order = Order::Unknown;
}

// Fills the last block to m_maxBlock entries before opening another, with no search for a
// position.
void CTableIndex::AppendEncoded(uint32_t offset, const uint8_t* key) {
    const std::size_t full = std::size_t(m_maxBlock) * m_stride;
    if (m_blocks.empty() || m_blocks.back().size() >= full) {
        m_blocks.emplace_back().reserve(full);
        m_countsStale = true;
        m_firsts.resize(m_firsts.size() + m_stride);
    }
    auto& block = m_blocks.back();
    const std::size_t at = block.size();
    block.resize(at + m_stride);
    std::memcpy(block.data() + at, &offset, 4);
    CopyKey(block.data() + at + 4, key, KeyBytes());
    if (at == 0) RefreshFirst(uint32_t(m_blocks.size() - 1));
    CountEntry(uint32_t(m_blocks.size() - 1), true);
    ++m_size;
    if (m_order == Order::Sorted && m_size > 1) m_order = Order::Unknown;
}

void CTableIndex::Place(uint32_t position, uint32_t offset, const uint8_t* key) {
    if (m_blocks.empty()) {
        m_blocks.emplace_back();
        m_countsStale = true;
        m_firsts.resize(m_stride);
    }
    uint32_t b, i;
    // A position at or past the end appends to the last block.
    if (position >= m_size) {
        b = uint32_t(m_blocks.size() - 1);
        i = uint32_t(m_blocks[b].size() / m_stride);
    } else {
        Find(position, &b, &i);
    }
    auto& block = m_blocks[b];
    // Blocks grow by a quarter at a time, which keeps their unused room small.
    if (block.size() + m_stride > block.capacity())
        block.reserve(block.size() + block.size() / 4 + 4 * m_stride);
    uint8_t entry[36];
    std::memcpy(entry, &offset, 4);
    CopyKey(entry + 4, key, KeyBytes());
    block.insert(block.begin() + std::ptrdiff_t(i) * m_stride, entry, entry + m_stride);
    if (i == 0) RefreshFirst(b);
    ++m_size;
    CountEntry(b, true);
    // An entry added before the remembered block moves its start by one.
    if (b < m_lastBlock) ++m_lastStart;
    const uint32_t entries = uint32_t(block.size() / m_stride);
    if (entries > m_maxBlock) {
        // Split in two; appends in order leave the first half full and start a fresh block.
        const bool appending = i + 1 == entries;
        // Example: m_maxBlock 1000 and 1001 entries: after an append the block keeps 1000 and the
        // new one holds 1; after an insert inside, 500 stay and 501 move.
        const uint32_t keep = appending ? entries - 1 : entries / 2;
        std::vector<uint8_t> tail(block.begin() + std::ptrdiff_t(keep) * m_stride, block.end());
        if (appending) tail.reserve(std::size_t(m_maxBlock + 1) * m_stride);
        block.resize(std::size_t(keep) * m_stride);
        block.shrink_to_fit();
        m_blocks.insert(m_blocks.begin() + b + 1, std::move(tail));
        m_countsStale = true;
        if (b < m_lastBlock) ++m_lastBlock;  // same entries before it, one more block
        // A zeroed slot for the new block's first entry, filled next.
        m_firsts.insert(m_firsts.begin() + std::ptrdiff_t(b + 1) * m_stride, m_stride, 0);
        RefreshFirst(b + 1);
    }
}

void CTableIndex::Erase(uint32_t position) {
    uint32_t b, i;
    Find(position, &b, &i);
    auto& block = m_blocks[b];
    const auto at = block.begin() + std::ptrdiff_t(i) * m_stride;
    block.erase(at, at + m_stride);
    --m_size;
    CountEntry(b, false);
    if (b < m_lastBlock) --m_lastStart;
    // The last block is kept even when empty, so there is always a block to land in; after a
    // removal the remembered block is reset, since block numbers have shifted.
    if (block.empty() && m_blocks.size() > 1) {
        m_blocks.erase(m_blocks.begin() + b);
        m_countsStale = true;
        const auto first = m_firsts.begin() + std::ptrdiff_t(b) * m_stride;
        m_firsts.erase(first, first + m_stride);
        m_lastBlock = 0;
        m_lastStart = 0;
    } else if (i == 0) {
        RefreshFirst(b);
    }
}

bool CTableIndex::Locate(uint32_t offset, const IndexKey& key, uint32_t* position) const {
    // First entry whose value is not less than the key, then along the equal run.
    uint32_t lo = 0, hi = m_size;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (CompareAt(mid, key) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Walks the run of entries equal to the key, looking for the record's offset.
    for (uint32_t p = lo; p < m_size; ++p) {
        const uint8_t* e = EntryAt(p);
        if (CompareEntry(e, key) != 0) break;
        if (OffsetIn(e) == offset) {
            *position = p;
            return true;
        }
    }
    // An index out of order (values folded under another locale) is still searched whole.
    uint32_t p = 0;
    for (const auto& block : m_blocks) {
        for (std::size_t i = 0; i < block.size(); i += m_stride, ++p) {
            if (OffsetIn(block.data() + i) == offset) {
                *position = p;
                return true;
            }
        }
    }
    return false;
}

uint64_t CTableIndex::MemoryBytes() const {
    // The arena counts whole allocated chunks, not the bytes texts use.
    uint64_t bytes = m_counts.capacity() * sizeof(uint32_t) + m_firsts.capacity() +
                     m_blocks.capacity() * sizeof(std::vector<uint8_t>) + m_arenaBytes +
                     m_chunks.capacity() * sizeof(void*);
    for (const auto& block : m_blocks) bytes += block.capacity();
    return bytes;
}

}  // namespace tablestore
