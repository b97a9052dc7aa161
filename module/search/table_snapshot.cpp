#include "module/search/table_snapshot.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "module/catalog/schema.h"
#include "module/search/block_read_ahead.h"
#include "module/search/search_criteria.h"
#include "platform/file.h"

namespace {

enum : uint32_t { kTypeInteger = 0, kTypeText = 1, kTypeTime = 2, kTypeByte = 3 };
constexpr uint32_t kFlagIndexed = 1;
constexpr uint32_t kDeletedBit = 0x80000000u;
// Blocks as large as this keep the thread that reads them ahead (block_read_ahead.h) from
// waking for every few hundred microseconds of parsing.
constexpr uint32_t kBlockSize = 1u << 21;
// Blocks read on the caller's own thread: small enough to stay in the processor's cache.
constexpr uint32_t kDirectBlockSize = 1u << 18;
// Records are found from an index entry's offset through the first record at or after each
// stretch of the file; a stretch of 1 KB holds about ten records, a cache line or two of them.
constexpr uint32_t kStretchShift = 10;
// A column count beyond this cannot come from the catalog and would only make the descriptor
// read large; the table store itself reads at most what the file holds.
constexpr uint32_t kMaxColumns = 4096;

// Where a column's value goes; 0 = not kept.
enum : uint8_t {
    kTargetNone,
    kTargetId,
    kTargetParent,
    kTargetSizeLow,
    kTargetSizeHigh,
    kTargetFolder,
    kTargetType,
    kTargetDate,
    kTargetCount,
};
static_assert(kTargetCount <= 8, "CTableSnapshot::m_places holds eight places");

// Whether any of the first count units is zero. Eight bytes at a time, the last eight
// overlapping the ones before: a lane of a word minus one in every lane has its top bit set
// where the lane was zero (or had it set already, which ~word rules out).
bool HasZeroUnit(const char16_t* units, uint32_t count) {
    if (count < 4) {
        bool zero = false;
        for (uint32_t k = 0; k < count; ++k)
            zero |= units[k] == 0;
        return zero;
    }
    constexpr uint64_t kOnes = 0x0001000100010001u;
    constexpr uint64_t kTops = 0x8000800080008000u;
    auto zeroLanes = [units](uint32_t at) {
        uint64_t word;
        std::memcpy(&word, units + at, 8);
        return (word - kOnes) & ~word & kTops;
    };
    uint64_t found = zeroLanes(count - 4);
    for (uint32_t k = 0; k + 4 < count; k += 4)
        found |= zeroLanes(k);
    return found != 0;
}

// Asks for the cache line at p ahead of its use; only a hint.
inline void Prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

inline uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool SameName(const char16_t (&stored)[8], const char16_t* wanted) {
    for (size_t i = 0; i < 8; ++i) {
        if (stored[i] != wanted[i])
            return false;
        if (wanted[i] == 0)
            return true;
    }
    return false;
}

platform::File OpenForReading(const std::u16string& path) {
    // The table manager may hold the same files open for writing; share both ways.
    platform::File file;
    file.Open(path.c_str(), platform::kAccessRead, platform::kShareRead | platform::kShareWrite,
              platform::Disposition::OpenExisting);
    return file;
}

}  // namespace

bool CTableSnapshot::Load(const std::u16string& prefix, const CCriteriaMatcher* matcher) {
    m_matcher = matcher;
    m_columns.clear();
    m_runs.clear();
    m_records.reset();
    m_firstInStretch.reset();
    m_stretchCount = 0;
    m_wanted.clear();
    m_wantedRank.clear();
    m_itemChunks.clear();
    m_itemCount = 0;
    m_wideNames = {};
    m_narrowNames = {};
    m_containers = 0;
    m_keptEntries.reset();
    m_keyRuns.clear();
    return ReadRecords(prefix + u".tbl") && ReadParentIndex(prefix + u".idx");
}

bool CTableSnapshot::ReadRecords(const std::u16string& path) {
    platform::File file = OpenForReading(path);
    uint64_t fileSize = 0;
    if (!file.IsValid() || !platform::GetFileSize(file.Get(), &fileSize))
        return false;
    // Record offsets are 32-bit: a larger file cannot be addressed by the index anyway.
    if (fileSize > 0xFFFFFFFFu)
        return false;

    uint8_t word[4];
    if (!platform::ReadExact(file.Get(), word, 4))
        return false;
    const uint32_t columnCount = Le32(word);
    if (columnCount == 0 || columnCount > kMaxColumns ||
        16 + 24 * uint64_t(columnCount) > fileSize) {
        return false;
    }
    std::vector<uint8_t> header(24 * columnCount + 12);
    if (!platform::ReadExact(file.Get(), header.data(), uint32_t(header.size())))
        return false;
    m_columns.resize(columnCount);
    for (uint32_t i = 0; i < columnCount; ++i) {
        const uint8_t* d = header.data() + 24 * i;
        for (size_t c = 0; c < 8; ++c)
            m_columns[i].name[c] = char16_t(d[2 * c] | d[2 * c + 1] << 8);
        m_columns[i].type = Le32(d + 16);
        m_columns[i].flags = Le32(d + 20);
        if (m_columns[i].type > kTypeByte)
            return false;
    }
    const uint8_t* counts = header.data() + 24 * columnCount;
    m_recordCount = Le32(counts);
    if (Le32(counts + 4) != ~m_recordCount)
        return false;
    m_stamp = Le32(counts + 8);

    // Search results read columns by exact name, as a selection does.
    struct {
        int* slot;
        const char16_t* name;
        uint32_t type;
    } wanted[] = {
        {&m_colId, kColId, kTypeInteger},           {&m_colParent, kColParentId, kTypeInteger},
        {&m_colFolder, kColFolder, kTypeByte},      {&m_colType, kColType, kTypeByte},
        {&m_colSizeLow, kColSizeLow, kTypeInteger}, {&m_colSizeHigh, kColSizeHigh, kTypeInteger},
        {&m_colName, kColName, kTypeText},          {&m_colDate, kColDate, kTypeTime},
    };
    for (auto& w : wanted) {
        *w.slot = -1;
        for (uint32_t i = 0; i < columnCount && *w.slot < 0; ++i) {
            if (SameName(m_columns[i].name, w.name))
                *w.slot = int(i);
        }
        if (*w.slot < 0 || m_columns[*w.slot].type != w.type)
            return false;
    }
    PlanRecord();

    // Every live record must be there in full, exactly as a walk of all records needs them.
    if (m_recordCount > (fileSize - (16 + 24 * uint64_t(columnCount))) / 5)
        return false;
    if (m_runs.size() > kMaxRuns)
        return false;  // more text columns than any catalog table has
    m_records = std::make_unique_for_overwrite<RECORDPLACE[]>(m_recordCount);
    m_firstInStretch = std::make_unique_for_overwrite<uint32_t[]>((fileSize >> kStretchShift) + 1);
    if (m_matcher)
        m_wanted.assign((size_t(m_recordCount) + 63) / 64, 0);

    // The record plan in locals: the loop's stores could otherwise stand for the members and
    // make every record read them again.
    const size_t runCount = m_runs.size();
    uint32_t runBytes[kMaxRuns];
    size_t nameRun = kMaxRuns;
    for (size_t r = 0; r < runCount; ++r) {
        runBytes[r] = m_runs[r].bytes;
        if (m_runs[r].nameFollows)
            nameRun = r;
    }
    PLACE places[kTargetCount];
    std::copy(m_places, m_places + kTargetCount, places);
    const CCriteriaMatcher* const matcher = m_matcher;
    RECORDPLACE* const records = m_records.get();
    uint32_t* const firstInStretch = m_firstInStretch.get();
    uint32_t stretchCount = 0;  // stretches up to the last record's
    uint64_t* const wantedBits = m_wanted.data();
    uint32_t count = 0;
    std::u16string nameCopy;  // a name that does not lie on a unit boundary; only grows

    // Blocks of the file are read ahead on another thread into two buffers taken in turn; a
    // record that runs past the end of one block has its start copied in front of the next,
    // into room kept there for it (made larger when a record needs more). The buffers hold
    // UTF-16 units, so a name on a unit boundary is read where it lies: a window's first byte
    // is always at an even file offset and an even place of its buffer. Every byte parsed
    // was read; the buffers are never cleared first.
    struct BUFFER {
        std::unique_ptr<char16_t[]> storage;
        size_t room = 0;  // bytes in front of the block, for the start of a record
        uint8_t* Block() { return reinterpret_cast<uint8_t*>(storage.get()) + room; }
    };
    constexpr size_t kRoom = 4096;
    uint64_t bufferStart = 16 + 24 * uint64_t(columnCount);  // file offset of window[0]; even
    // A small table takes one block of its own size, of an even number of bytes, read
    // without a thread.
    const size_t blockSize =
        size_t(std::min<uint64_t>(kBlockSize, (fileSize - bufferStart + 1) & ~uint64_t(1)));
    BUFFER buffers[2];
    for (BUFFER& b : buffers) {
        b.storage = std::make_unique_for_overwrite<char16_t[]>((kRoom + blockSize) / 2);
        b.room = kRoom;
    }
    size_t current = 0;                          // the buffer being parsed
    const uint8_t* window = buffers[0].Block();  // byte 0 of what is parsed
    size_t have = 0;                             // bytes of window read
    size_t used = 0;                             // bytes of window already parsed
    uint64_t readTo = bufferStart;               // file offset asked for so far
    uint32_t asked = 0;                          // bytes of the read in flight
    // After the buffers: it ends before they go.
    CBlockReadAhead reader(file.Get(), fileSize - bufferStart > blockSize);
    auto askNext = [&]() {
        const uint64_t step =
            reader.Overlapping() ? blockSize : std::min<size_t>(blockSize, kDirectBlockSize);
        asked = uint32_t(std::min<uint64_t>(step, fileSize - readTo));
        if (asked != 0)
            reader.Ask(buffers[1 - current].Block(), asked);
        readTo += asked;
    };
    askNext();
    // Makes need more bytes from used present in the window.
    auto ensure = [&](size_t need) {
        while (have - used < need) {
            if (asked == 0 || !reader.Wait())
                return false;
            // Every block but the file's last ends at an even offset, so the part kept is of
            // even length and the window stays on a unit boundary.
            const size_t drop = used & ~size_t(1);
            const size_t keep = have - drop;
            BUFFER& next = buffers[1 - current];
            if (keep > next.room) {
                const size_t room = (keep + 1) & ~size_t(1);
                auto larger = std::make_unique_for_overwrite<char16_t[]>((room + blockSize) / 2);
                std::memcpy(reinterpret_cast<uint8_t*>(larger.get()) + room, next.Block(), asked);
                next.storage = std::move(larger);
                next.room = room;
            }
            uint8_t* const start = next.Block() - keep;
            std::memcpy(start, window + drop, keep);
            window = start;
            bufferStart += drop;
            have = keep + asked;
            used -= drop;
            current = 1 - current;
            askNext();
        }
        return true;
    };

    // One live record: false when its fields do not fit it. kRuns: the number of runs when
    // it is known when compiled, so the steps over the fields unroll; 0 when it is not.
    auto parse = [&]<size_t kRuns>(std::integral_constant<size_t, kRuns>, const uint8_t* record,
                                   uint32_t length, uint32_t offset) {
        const size_t runs = kRuns != 0 ? kRuns : runCount;
        const uint8_t* runStart[kMaxRuns];
        const uint8_t* p = record + 4;
        const uint8_t* const end = record + length;
        const uint8_t* nameBytes = nullptr;
        uint32_t nameSize = 0;
        for (size_t r = 0;; ++r) {
            if (uint32_t(end - p) < runBytes[r])
                return false;
            runStart[r] = p;
            p += runBytes[r];
            if (r + 1 == runs)
                break;
            if (end - p < 4)
                return false;
            const uint32_t size = Le32(p);
            p += 4;
            if (size == 0 || uint32_t(end - p) < size)
                return false;
            if (r == nameRun) {
                nameBytes = p;
                nameSize = size;
            }
            p += size;
        }
        auto at = [&](uint8_t target) { return runStart[places[target].run] + places[target].at; };
        const uint32_t parent = Le32(at(kTargetParent));
        const uint8_t folder = *at(kTargetFolder);
        const uint32_t sizeLow = Le32(at(kTargetSizeLow));
        const uint32_t sizeHigh = Le32(at(kTargetSizeHigh));
        platform::FileTime date;
        date.dwLowDateTime = Le32(at(kTargetDate));
        date.dwHighDateTime = Le32(at(kTargetDate) + 4);

        // The name's units where they lie in the buffer, or a copy when they do not lie on a
        // unit boundary (or the machine's byte order is not the file's).
        const uint32_t units = nameSize / 2;
        const char16_t* name;
        if (std::endian::native == std::endian::little &&
            reinterpret_cast<uintptr_t>(nameBytes) % 2 == 0) {
            name = reinterpret_cast<const char16_t*>(nameBytes);
        } else {
            if (nameCopy.size() < units)
                nameCopy.resize(units);
            for (uint32_t k = 0; k < units; ++k)
                nameCopy[k] = char16_t(nameBytes[2 * k] | nameBytes[2 * k + 1] << 8);
            name = nameCopy.data();
        }
        // The name ends at its terminator, as a reader of the NUL-terminated value sees it,
        // and never beyond the field. Usually the terminator is the last unit alone.
        const uint32_t body = units ? units - 1 : 0;
        uint32_t n = body;
        if (HasZeroUnit(name, body)) {
            n = 0;
            while (name[n] != 0)
                ++n;
        } else if (units && name[body] != 0) {
            n = units;
        }
        const std::u16string_view nameText(name, n);

        const bool hit =
            matcher && matcher->Match(nameText, SizeInKb(sizeLow, sizeHigh), date, folder);
        const uint32_t item = count++;
        records[item] = RECORDPLACE{offset, parent};
        while (stretchCount <= offset >> kStretchShift)
            firstInStretch[stretchCount++] = item;
        if (matcher) {
            if (!hit && folder == 0)
                return true;
            wantedBits[item >> 6] |= uint64_t(1) << (item & 63);
        }
        SNAPSHOTITEM kept;
        kept.id = Le32(at(kTargetId));
        kept.sizeLow = sizeLow;
        kept.sizeHigh = sizeHigh;
        kept.date = date;
        kept.nameLength = n;
        kept.folder = folder;
        kept.type = *at(kTargetType);
        kept.hit = hit ? 1 : 0;
        Keep(kept, nameText);
        return true;
    };

    auto readAll = [&]<size_t kRuns>(std::integral_constant<size_t, kRuns> runs) {
        while (count < m_recordCount) {
            if (!ensure(4))
                return false;
            uint32_t lengthWord = Le32(window + used);
            uint32_t length = lengthWord & ~kDeletedBit;
            if (length < 4 || bufferStart + used + length > fileSize)
                return false;  // damaged: store's business
            if (!ensure(length))
                return false;
            // Every record wholly in the buffer, without asking for more.
            for (;;) {
                const uint8_t* record = window + used;
                if (!(lengthWord & kDeletedBit) &&
                    !parse(runs, record, length, uint32_t(bufferStart + used)))
                    return false;
                used += length;
                if (count == m_recordCount || have - used < 4)
                    break;
                lengthWord = Le32(record + length);
                length = lengthWord & ~kDeletedBit;
                if (length < 4 || bufferStart + used + length > fileSize)
                    return false;
                if (have - used < length)
                    break;
            }
            // The length word just read is read again after the buffer moves.
        }
        return true;
    };
    // The catalog's file tables have three text columns, so four runs.
    const bool read = runCount == 4 ? readAll(std::integral_constant<size_t, 4>())
                                    : readAll(std::integral_constant<size_t, 0>());
    if (!read)
        return false;
    if (stretchCount == 0)
        firstInStretch[stretchCount++] = 0;
    m_stretchCount = stretchCount;
    if (m_matcher) {
        m_wantedRank.resize(m_wanted.size());
        uint32_t rank = 0;
        for (size_t w = 0; w < m_wanted.size(); ++w) {
            m_wantedRank[w] = rank;
            rank += uint32_t(std::popcount(m_wanted[w]));
        }
    }
    return true;
}

void CTableSnapshot::PlanRecord() {
    const std::pair<int, uint8_t> targets[] = {
        {m_colId, kTargetId},     {m_colParent, kTargetParent},   {m_colFolder, kTargetFolder},
        {m_colType, kTargetType}, {m_colSizeLow, kTargetSizeLow}, {m_colSizeHigh, kTargetSizeHigh},
        {m_colDate, kTargetDate},
    };
    m_runs.assign(1, RUN{0, false});
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const uint32_t type = m_columns[i].type;
        if (type == kTypeText) {
            m_runs.back().nameFollows = int(i) == m_colName;
            m_runs.push_back(RUN{0, false});
            continue;
        }
        const uint8_t width = type == kTypeByte ? 1 : type == kTypeTime ? 8 : 4;
        for (const auto& [column, target] : targets) {
            if (column == int(i))
                m_places[target] = PLACE{uint32_t(m_runs.size() - 1), m_runs.back().bytes};
        }
        m_runs.back().bytes += width;
    }
}

void CTableSnapshot::Keep(const SNAPSHOTITEM& item, std::u16string_view name) {
    if ((m_itemCount & (kItemChunk - 1)) == 0)
        m_itemChunks.push_back(std::make_unique_for_overwrite<SNAPSHOTITEM[]>(kItemChunk));
    SNAPSHOTITEM& kept = m_itemChunks.back()[m_itemCount & (kItemChunk - 1)];
    kept = item;
    ++m_itemCount;
    if (item.folder != 0)
        ++m_containers;
    char16_t high = 0;
    for (char16_t c : name)
        high |= c;
    kept.narrow = high < 0x80;
    if (kept.narrow) {
        char* text = m_narrowNames.Take(name.size());
        for (size_t i = 0; i < name.size(); ++i)
            text[i] = char(name[i]);
        kept.name = text;
    } else {
        char16_t* text = m_wideNames.Take(name.size());
        std::copy(name.begin(), name.end(), text);
        kept.name = text;
    }
}

template <class Unit>
Unit* CTableSnapshot::NAMEPOOL<Unit>::Take(size_t units) {
    if (units > chunkSize - used) {
        // A name longer than a chunk gets a chunk of its own size.
        chunkSize = std::max(kNameChunk, units);
        chunks.push_back(std::make_unique_for_overwrite<Unit[]>(chunkSize));
        used = 0;
    }
    Unit* at = chunks.back().get() + used;
    used += units;
    return at;
}

bool CTableSnapshot::ReadParentIndex(const std::u16string& path) {
    if (!(m_columns[m_colParent].flags & kFlagIndexed))
        return false;
    uint64_t section = 0;
    for (int i = 0; i < m_colParent; ++i) {
        if (m_columns[i].flags & kFlagIndexed)
            ++section;
    }
    platform::File file = OpenForReading(path);
    uint64_t fileSize = 0;
    if (!file.IsValid() || !platform::GetFileSize(file.Get(), &fileSize))
        return false;
    const uint64_t start = section * (uint64_t(m_recordCount) + 3) * 4;
    if (start + 12 + uint64_t(m_recordCount) * 4 > fileSize)
        return false;
    if (!platform::SeekFile(file.Get(), int64_t(start), platform::SeekFrom::Begin))
        return false;
    uint8_t head[12];
    if (!platform::ReadExact(file.Get(), head, 12))
        return false;
    // Current only when it counts the live records and carries the header's stamp: a table
    // changed and not flushed yet fails here and is walked through the table store.
    if (Le32(head) != m_recordCount || Le32(head + 4) != ~m_recordCount ||
        Le32(head + 8) != m_stamp) {
        return false;
    }

    // An entry's record is found from the first record of its stretch in a few steps, where a
    // binary search over every offset would miss the cache at each step.
    const uint32_t itemCount = m_recordCount;
    const uint32_t lastOffset = itemCount ? m_records[itemCount - 1].offset : 0;
    // Every kept item has one entry; a run of entries mostly belongs to a kept container. The
    // loop works on locals: its stores could otherwise stand for the members.
    m_keptEntries = std::make_unique_for_overwrite<KEPTENTRY[]>(m_itemCount);
    KEPTENTRY* const keptEntries = m_keptEntries.get();
    uint32_t keptCount = 0;
    std::vector<KEYRUN> runs;
    runs.reserve(size_t(m_containers) + 1);
    const RECORDPLACE* const records = m_records.get();
    const uint32_t* const stretches = m_firstInStretch.get();
    const uint32_t lastStretch = m_stretchCount - 1;
    const uint64_t* const wanted = m_matcher ? m_wanted.data() : nullptr;
    const uint32_t* const wantedRank = m_wantedRank.data();
    std::vector<uint64_t> listed((size_t(itemCount) + 63) / 64);  // a bit per record
    // The entries are read a block ahead on another thread, into two buffers taken in turn.
    constexpr uint32_t kBlockEntries = kBlockSize / 4;
    const uint32_t bufferEntries = std::min(m_recordCount, kBlockEntries);
    std::unique_ptr<uint8_t[]> blocks[2] = {
        std::make_unique_for_overwrite<uint8_t[]>(size_t(bufferEntries) * 4),
        std::make_unique_for_overwrite<uint8_t[]>(size_t(bufferEntries) * 4)};
    // After the buffers: it ends before they go.
    CBlockReadAhead reader(file.Get(), m_recordCount > kBlockEntries);
    uint32_t next = bufferEntries;  // entries of the read in flight
    if (next != 0)
        reader.Ask(blocks[0].get(), next * 4);
    uint32_t hint = 0;
    // Kept records before hint, while entries follow file order; counted afresh after a jump.
    uint32_t rank = 0;
    bool rankKnown = false;
    uint32_t runKey = 0;
    for (uint32_t done = 0, current = 0; done < m_recordCount; current ^= 1) {
        const uint32_t n = next;
        if (!reader.Wait())
            return false;
        next = std::min(m_recordCount - done - n,
                        reader.Overlapping() ? kBlockEntries : kDirectBlockSize / 4);
        if (next != 0)
            reader.Ask(blocks[current ^ 1].get(), next * 4);
        const uint8_t* const entries = blocks[current].get();
        // A new run of entries starts where the hint misses: its record is looked up in two
        // dependent steps that would each wait on memory, so both are asked for ahead.
        constexpr uint32_t kAhead = 16;
        auto stretchOf = [&](uint32_t i) {
            return std::min(Le32(entries + 4 * i) >> kStretchShift, lastStretch);
        };
        for (uint32_t i = 0; i < n; ++i) {
            if (i + kAhead < n)
                Prefetch(&stretches[stretchOf(i + kAhead)]);
            if (i + kAhead / 2 < n)
                Prefetch(&records[std::min(stretches[stretchOf(i + kAhead / 2)], itemCount - 1)]);
            const uint32_t offset = Le32(entries + 4 * i);
            // Entries of one parent mostly follow file order, so try the next record first.
            if (hint >= itemCount || records[hint].offset != offset) {
                // An entry that is not a live record start makes the index stale.
                if (offset > lastOffset)
                    return false;
                uint32_t item = stretches[offset >> kStretchShift];
                while (records[item].offset < offset)
                    ++item;
                if (records[item].offset != offset)
                    return false;
                hint = item;
                rankKnown = false;
            }
            // The walk finds a folder's children as the run of its key; an index out of order
            // would make the table store's search land elsewhere.
            const uint32_t key = records[hint].parent;
            const uint32_t position = done + i;
            if (runs.empty() || runKey != key) {
                if (!runs.empty()) {
                    if (runKey > key)
                        return false;
                    runs.back().end = position;
                    runs.back().keptEnd = keptCount;
                }
                runs.push_back(KEYRUN{key, position, position, keptCount, keptCount});
                runKey = key;
            }
            // A record listed twice leaves another out: the table store does not take such
            // an index, and neither does the snapshot.
            uint64_t& listedWord = listed[hint >> 6];
            const uint64_t listedBit = uint64_t(1) << (hint & 63);
            if (listedWord & listedBit)
                return false;
            listedWord |= listedBit;
            uint32_t slot = hint;
            if (wanted) {
                const uint64_t word = wanted[hint >> 6];
                const uint64_t bit = uint64_t(1) << (hint & 63);
                if (!rankKnown)
                    rank = wantedRank[hint >> 6] + uint32_t(std::popcount(word & (bit - 1)));
                rankKnown = true;
                slot = (word & bit) ? rank++ : kNoSlot;
            }
            ++hint;
            if (slot != kNoSlot)
                keptEntries[keptCount++] = KEPTENTRY{position, slot};
        }
        done += n;
    }
    if (!runs.empty()) {
        runs.back().end = m_recordCount;
        runs.back().keptEnd = keptCount;
    }
    m_keyRuns = std::move(runs);
    return true;
}

CSnapshotChildren CTableSnapshot::GetChildren(uint32_t parent) const {
    const auto run = std::lower_bound(m_keyRuns.begin(), m_keyRuns.end(), parent,
                                      [](const KEYRUN& r, uint32_t key) { return r.key < key; });
    if (run == m_keyRuns.end() || run->key != parent)
        return CSnapshotChildren();
    // The index search of the table store, step for step, so the same entry is found. The keys
    // ascend, so an entry's key equals parent inside the run, and is smaller before it.
    const uint32_t n = m_recordCount;
    auto equal = [&](uint32_t position) { return position >= run->start && position < run->end; };
    uint32_t found;
    uint32_t lo = 0, hi = n - 1;
    if (equal(hi)) {
        found = hi;
    } else if (equal(0)) {
        found = 0;
    } else {
        if (hi < 2)
            return CSnapshotChildren();
        for (;;) {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (equal(mid)) {
                found = mid;
                break;
            }
            if (mid < run->start)
                lo = mid;
            else
                hi = mid;
            if (hi - lo < 2)
                return CSnapshotChildren();
        }
    }
    const KEPTENTRY* const first = m_keptEntries.get() + run->keptStart;
    const KEPTENTRY* const last = m_keptEntries.get() + run->keptEnd;
    const KEPTENTRY* const split = std::lower_bound(
        first, last, found,
        [](const KEPTENTRY& e, uint32_t position) { return e.position < position; });
    return CSnapshotChildren(run->keptStart, uint32_t(split - m_keptEntries.get()), run->keptEnd);
}
