#include "module/search/table_snapshot.h"

#include <algorithm>
#include <bit>
#include <cstring>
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

// Where a column's value goes in SNAPSHOTITEM; 0 = not kept.
enum : uint8_t {
    kTargetNone,
    kTargetId,
    kTargetParent,
    kTargetSizeLow,
    kTargetSizeHigh,
    kTargetFolder,
    kTargetType,
    kTargetName,
    kTargetDate,
};

void* Field(SNAPSHOTITEM* item, uint8_t target) {
    switch (target) {
        case kTargetId:
            return &item->id;
        case kTargetParent:
            return &item->parentId;
        case kTargetSizeLow:
            return &item->sizeLow;
        case kTargetSizeHigh:
            return &item->sizeHigh;
        case kTargetFolder:
            return &item->folder;
        default:
            return &item->type;
    }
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
    m_items.clear();
    m_wanted.clear();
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
    const std::pair<int, uint8_t> targets[] = {
        {m_colId, kTargetId},     {m_colParent, kTargetParent},   {m_colFolder, kTargetFolder},
        {m_colType, kTargetType}, {m_colSizeLow, kTargetSizeLow}, {m_colSizeHigh, kTargetSizeHigh},
        {m_colName, kTargetName}, {m_colDate, kTargetDate},
    };
    for (const auto& [column, target] : targets)
        m_columns[column].target = target;

    // Every live record must be there in full, exactly as a walk of all records needs them.
    if (m_recordCount > (fileSize - (16 + 24 * uint64_t(columnCount))) / 5)
        return false;
    m_items.reserve(m_recordCount);
    m_wanted.reserve(m_recordCount);
    std::vector<uint8_t> buffer;
    buffer.reserve(kBlockSize);
    uint64_t bufferStart = 16 + 24 * uint64_t(columnCount);  // file offset of buffer[0]
    size_t used = 0;                                         // bytes of buffer already parsed
    uint64_t readTo = bufferStart;                           // file offset read so far
    while (m_items.size() < m_recordCount) {
        // Make the next length word, then the whole record, present in the buffer.
        auto ensure = [&](size_t need) {
            if (buffer.size() - used >= need)
                return true;
            buffer.erase(buffer.begin(), buffer.begin() + used);
            bufferStart += used;
            used = 0;
            const uint64_t want = std::max<uint64_t>(need - buffer.size(), kBlockSize);
            const uint64_t take = std::min<uint64_t>(want, fileSize - readTo);
            if (buffer.size() + take < need)
                return false;
            const size_t old = buffer.size();
            buffer.resize(old + take);
            if (!platform::ReadExact(file.Get(), buffer.data() + old, uint32_t(take)))
                return false;
            readTo += take;
            return true;
        };
        if (!ensure(4))
            return false;
        const uint32_t lengthWord = Le32(buffer.data() + used);
        const uint32_t length = lengthWord & ~kDeletedBit;
        const uint64_t offset = bufferStart + used;
        if (length < 4 || offset + length > fileSize)
            return false;  // damaged: store's business
        if (!ensure(length))
            return false;
        if (!(lengthWord & kDeletedBit) &&
            !ParseRecord(buffer.data() + used, length, uint32_t(offset)))
            return false;
        used += length;
    }
    return true;
}

bool CTableSnapshot::ParseRecord(const uint8_t* record, uint32_t length, uint32_t offset) {
    SNAPSHOTITEM item{};
    item.offset = offset;
    const uint8_t* p = record + 4;
    const uint8_t* end = record + length;
    for (const COLUMN& column : m_columns) {
        switch (column.type) {
            case kTypeInteger:
                if (end - p < 4)
                    return false;
                if (column.target)
                    *static_cast<uint32_t*>(Field(&item, column.target)) = Le32(p);
                p += 4;
                break;
            case kTypeText: {
                if (end - p < 4)
                    return false;
                const uint32_t bytes = Le32(p);
                p += 4;
                if (bytes == 0 || uint32_t(end - p) < bytes)
                    return false;
                if (column.target == kTargetName) {
                    // The name ends at its terminator, as a reader of the NUL-terminated value
                    // sees it, and never beyond the field.
                    const uint32_t units = bytes / 2;
                    uint32_t n = 0;
                    while (n < units && (p[2 * n] | p[2 * n + 1]) != 0)
                        ++n;
                    m_name.resize(n);
                    if constexpr (std::endian::native == std::endian::little) {
                        std::memcpy(m_name.data(), p, size_t(n) * 2);
                    } else {
                        for (uint32_t k = 0; k < n; ++k)
                            m_name[k] = char16_t(p[2 * k] | p[2 * k + 1] << 8);
                    }
                }
                p += bytes;
                break;
            }
            case kTypeTime:
                if (end - p < 8)
                    return false;
                if (column.target == kTargetDate) {
                    item.date.dwLowDateTime = Le32(p);
                    item.date.dwHighDateTime = Le32(p + 4);
                }
                p += 8;
                break;
            default:  // byte
                if (end - p < 1)
                    return false;
                if (column.target)
                    *static_cast<uint8_t*>(Field(&item, column.target)) = *p;
                p += 1;
                break;
        }
    }
    if (m_matcher) {
        item.hit =
            m_matcher->Match(m_name, SizeInKb(item.sizeLow, item.sizeHigh), item.date, item.folder)
                ? 1
                : 0;
    }
    const bool wanted = !m_matcher || item.hit || item.folder != 0;
    m_wanted.push_back(wanted ? 1 : 0);
    if (wanted) {
        item.nameStart = uint32_t(m_names.size());
        item.nameLength = uint32_t(m_name.size());
        m_names += m_name;
    }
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
    // The record offsets alone, to find an entry's item without touching the items.
    std::vector<uint32_t> offsets(m_items.size());
    for (size_t i = 0; i < m_items.size(); ++i)
        offsets[i] = m_items[i].offset;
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
            if (hint >= offsets.size() || offsets[hint] != offset) {
                auto it = std::lower_bound(offsets.begin(), offsets.end(), offset);
                // An entry that is not a live record start makes the index stale.
                if (it == offsets.end() || *it != offset)
                    return false;
                hint = uint32_t(it - offsets.begin());
            }
            m_parentKeys[done + i] = m_items[hint].parentId;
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
