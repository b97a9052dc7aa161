#include "module/search/table_snapshot.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>

#include "module/catalog/schema.h"
#include "module/search/search_criteria.h"
#include "platform/file.h"

namespace {

enum : uint32_t { kTypeInteger = 0, kTypeText = 1, kTypeTime = 2, kTypeByte = 3 };
constexpr uint32_t kFlagIndexed = 1;
constexpr uint32_t kDeletedBit = 0x80000000u;
constexpr uint32_t kBlockSize = 1u << 20;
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
    m_offsets.clear();
    m_parents.clear();
    m_slots.clear();
    m_items.clear();
    m_names.clear();
    m_parentIndex.clear();
    m_parentKeys.clear();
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
    if (!PlanRecord())
        return false;

    // Every live record must be there in full, exactly as a walk of all records needs them.
    if (m_recordCount > (fileSize - (16 + 24 * uint64_t(columnCount))) / 5)
        return false;
    m_offsets.reserve(m_recordCount);
    m_parents.reserve(m_recordCount);
    m_slots.reserve(m_recordCount);
    // Blocks are read into a buffer that is never cleared first: every byte parsed was read.
    size_t capacity = kBlockSize;
    auto buffer = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    uint64_t bufferStart = 16 + 24 * uint64_t(columnCount);  // file offset of buffer[0]
    size_t have = 0;                                         // bytes of buffer read
    size_t used = 0;                                         // bytes of buffer already parsed
    uint64_t readTo = bufferStart;                           // file offset read so far
    // Makes the next length word, then the whole record, present in the buffer.
    auto ensure = [&](size_t need) {
        if (have - used >= need)
            return true;
        std::memmove(buffer.get(), buffer.get() + used, have - used);
        bufferStart += used;
        have -= used;
        used = 0;
        if (need > capacity) {
            capacity = need;
            auto larger = std::make_unique_for_overwrite<uint8_t[]>(capacity);
            std::memcpy(larger.get(), buffer.get(), have);
            buffer = std::move(larger);
        }
        const uint64_t take = std::min<uint64_t>(capacity - have, fileSize - readTo);
        if (have + take < need)
            return false;
        if (!platform::ReadExact(file.Get(), buffer.get() + have, uint32_t(take)))
            return false;
        readTo += take;
        have += take;
        return true;
    };
    while (m_offsets.size() < m_recordCount) {
        if (!ensure(4))
            return false;
        const uint32_t lengthWord = Le32(buffer.get() + used);
        const uint32_t length = lengthWord & ~kDeletedBit;
        const uint64_t offset = bufferStart + used;
        if (length < 4 || offset + length > fileSize)
            return false;  // damaged: store's business
        if (!ensure(length))
            return false;
        if (!(lengthWord & kDeletedBit) &&
            !ParseRecord(buffer.get() + used, length, uint32_t(offset)))
            return false;
        used += length;
    }
    return true;
}

bool CTableSnapshot::PlanRecord() {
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
    return true;
}

bool CTableSnapshot::ParseRecord(const uint8_t* record, uint32_t length, uint32_t offset) {
    constexpr size_t kMaxRunsOnStack = 16;
    const uint8_t* starts[kMaxRunsOnStack];
    std::vector<const uint8_t*> manyStarts;
    const uint8_t** runStart = starts;
    if (m_runs.size() > kMaxRunsOnStack) {
        manyStarts.resize(m_runs.size());
        runStart = manyStarts.data();
    }
    const uint8_t* p = record + 4;
    const uint8_t* end = record + length;
    const uint8_t* name = nullptr;
    uint32_t nameBytes = 0;
    const size_t lastRun = m_runs.size() - 1;
    for (size_t r = 0;; ++r) {
        const RUN& run = m_runs[r];
        if (uint32_t(end - p) < run.bytes)
            return false;
        runStart[r] = p;
        p += run.bytes;
        if (r == lastRun)
            break;
        if (end - p < 4)
            return false;
        const uint32_t bytes = Le32(p);
        p += 4;
        if (bytes == 0 || uint32_t(end - p) < bytes)
            return false;
        if (run.nameFollows) {
            name = p;
            nameBytes = bytes;
        }
        p += bytes;
    }

    auto at = [&](uint8_t target) { return runStart[m_places[target].run] + m_places[target].at; };
    SNAPSHOTITEM item{};
    const uint32_t parent = Le32(at(kTargetParent));
    item.id = Le32(at(kTargetId));
    item.sizeLow = Le32(at(kTargetSizeLow));
    item.sizeHigh = Le32(at(kTargetSizeHigh));
    const uint8_t folder = *at(kTargetFolder);
    item.type = *at(kTargetType);
    item.date.dwLowDateTime = Le32(at(kTargetDate));
    item.date.dwHighDateTime = Le32(at(kTargetDate) + 4);

    // The name ends at its terminator, as a reader of the NUL-terminated value sees it, and
    // never beyond the field.
    const uint32_t units = nameBytes / 2;
    // Usually the terminator is the last unit alone. The test for an earlier zero takes the
    // smallest unit of the field where it lies in the block, without an early exit, so the
    // compiler does it many units at a time.
    const uint32_t body = units ? units - 1 : 0;
    auto unitAt = [name](uint32_t k) {
        if constexpr (std::endian::native == std::endian::little) {
            char16_t c;
            std::memcpy(&c, name + 2 * size_t(k), 2);
            return c;
        } else {
            return char16_t(name[2 * k] | name[2 * k + 1] << 8);
        }
    };
    char16_t smallest = 0xFFFF;
    for (uint32_t k = 0; k < body; ++k)
        smallest = std::min(smallest, unitAt(k));
    uint32_t n = body;
    if (smallest == 0) {
        n = 0;
        while (unitAt(n) != 0)
            ++n;
    } else if (units && unitAt(body) != 0) {
        n = units;
    }
    if (m_name.size() < n)
        m_name.resize(n);  // grows only: no refill for every record
    char16_t* text = m_name.data();
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(text, name, size_t(n) * 2);
    } else {
        for (uint32_t k = 0; k < n; ++k)
            text[k] = unitAt(k);
    }
    const std::u16string_view nameText(text, n);

    // Kept apart from item until the end: reading back the bytes just stored into it stalls.
    const bool hit = m_matcher && m_matcher->Match(nameText, SizeInKb(item.sizeLow, item.sizeHigh),
                                                   item.date, folder);
    m_offsets.push_back(offset);
    m_parents.push_back(parent);
    if (m_matcher && !hit && folder == 0) {
        m_slots.push_back(kNoSlot);
        return true;
    }
    item.folder = folder;
    item.hit = hit ? 1 : 0;
    m_slots.push_back(uint32_t(m_items.size()));
    item.nameStart = uint32_t(m_names.size());
    item.nameLength = n;
    m_names += nameText;
    m_items.push_back(item);
    return true;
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

    m_parentIndex.resize(m_recordCount);
    m_parentKeys.resize(m_recordCount);
    // The first item at or after each 128-byte stretch of the file: an entry's item is found
    // from there in a few steps, where a binary search over every offset would miss the
    // cache at each step.
    constexpr uint32_t kStretchShift = 7;
    const uint32_t itemCount = uint32_t(m_offsets.size());
    const uint32_t lastOffset = itemCount ? m_offsets.back() : 0;
    std::vector<uint32_t> firstInStretch((lastOffset >> kStretchShift) + 1);
    for (uint32_t s = 0, item = 0; s < firstInStretch.size(); ++s) {
        while (item < itemCount && (m_offsets[item] >> kStretchShift) < s)
            ++item;
        firstInStretch[s] = item;
    }
    std::vector<uint8_t> block;
    uint32_t hint = 0;
    for (uint32_t done = 0; done < m_recordCount;) {
        const uint32_t n = std::min<uint32_t>(m_recordCount - done, kBlockSize / 4);
        block.resize(size_t(n) * 4);
        if (!platform::ReadExact(file.Get(), block.data(), n * 4))
            return false;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t offset = Le32(block.data() + 4 * i);
            // Entries of one parent mostly follow file order, so try the next item first.
            if (hint >= itemCount || m_offsets[hint] != offset) {
                // An entry that is not a live record start makes the index stale.
                if (offset > lastOffset)
                    return false;
                uint32_t item = firstInStretch[offset >> kStretchShift];
                while (m_offsets[item] < offset)
                    ++item;
                if (m_offsets[item] != offset)
                    return false;
                hint = item;
            }
            m_parentKeys[done + i] = m_parents[hint];
            m_parentIndex[done + i] = hint++;
        }
        done += n;
    }
    return true;
}

void CTableSnapshot::GetChildren(uint32_t parent, std::vector<uint32_t>* children) const {
    children->clear();
    const uint32_t n = uint32_t(m_parentIndex.size());
    if (n == 0)
        return;
    // The index search of the table store, step for step, so the same entry is found.
    uint32_t found;
    uint32_t lo = 0, hi = n - 1;
    if (KeyAt(hi) == parent) {
        found = hi;
    } else if (KeyAt(0) == parent) {
        found = 0;
    } else {
        if (hi < 2)
            return;
        for (;;) {
            const uint32_t mid = lo + (hi - lo) / 2;
            const uint32_t key = KeyAt(mid);
            if (key == parent) {
                found = mid;
                break;
            }
            if (key < parent)
                lo = mid;
            else
                hi = mid;
            if (hi - lo < 2)
                return;
        }
    }
    children->push_back(m_parentIndex[found]);
    for (uint32_t j = found + 1; j < n && KeyAt(j) == parent; ++j)
        children->push_back(m_parentIndex[j]);
    for (uint32_t j = found; j > 0 && KeyAt(j - 1) == parent; --j)
        children->push_back(m_parentIndex[j - 1]);
}
