// Indexes: loading them from the .idx file, the searches over them, and the rebuild.
#include <algorithm>
#include <cstring>
#include <vector>

#include "module/tablestore/data_table.h"
#include "module/tablestore/table_file.h"
#include "module/tablestore/table_index.h"

namespace tablestore {

using namespace platform;

namespace {

uint32_t CapacityFor(uint32_t count) { return count / 5 + count + 1; }

// The comparisons of a bisection over one index. Over an index in order, the sign at any
// position follows from where the run of entries equal to the key starts and ends, found once
// by the block search; the bisection then takes exactly the steps it would take comparing
// entries. An index out of order is compared entry by entry.
class CProbe {
public:
    CProbe(const CTableIndex& index, const IndexKey& key) : m_index(index), m_key(key) {}

    // The run of equal entries, when the index is in order: positions before *lower compare
    // below the key, those from *upper on above it.
    bool Run(uint32_t* lower, uint32_t* upper) {
        Bind();
        *lower = m_lower;
        *upper = m_upper;
        return !m_exact;
    }

    int At(uint32_t position) {
        Bind();
        if (m_exact) return m_index.CompareAt(position, m_key);
        return position < m_lower ? -1 : position >= m_upper ? 1 : 0;
    }

private:
    void Bind() {
        if (m_bounded) return;
        m_bounded = true;
        m_exact = !m_index.Ordered();
        if (!m_exact) {
            m_lower = m_index.LowerBound(m_key);
            m_upper = m_lower < m_index.Size() && m_index.CompareAt(m_lower, m_key) == 0
                          ? m_index.UpperBound(m_key)
                          : m_lower;
        }
    }

    const CTableIndex& m_index;
    const IndexKey& m_key;
    bool m_bounded = false;
    bool m_exact = false;
    uint32_t m_lower = 0;
    uint32_t m_upper = 0;
};

}  // namespace

void CDataTable::Descriptors(std::vector<TABLECOLUMN>* out) const {
    out->clear();
    for (const TABLECOLUMNINFO& info : m_columns) out->push_back(info.column);
}

int CDataTable::EnsureIndexes() {
    std::lock_guard lock(m_lock);
    return EnsureIndexesLocked();
}

int CDataTable::EnsureIndexesLocked() {
    if (!m_open) return 0;
    if (m_openMode == kOpenNoIndexes) return 1;
    if (!m_indexesLoaded) m_indexesLoaded = LoadIndexes() != 0;
    return m_indexesLoaded ? 1 : 0;
}

int CDataTable::LoadIndexes() {
    std::lock_guard lock(m_lock);
    std::vector<uint32_t> columns;
    for (uint32_t c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].column.flags & kColumnIndexed) columns.push_back(c);
    return LoadIndexesFrom(columns);
}

int CDataTable::LoadIndex(uint32_t column) {
    std::lock_guard lock(m_lock);
    if (column >= m_columns.size() || !(m_columns[column].column.flags & kColumnIndexed))
        return 0;
    return LoadIndexesFrom({column});
}

// Reads the sections of the given columns. Each entry must name the start of a live record,
// once; the values beside the entries come from one walk over the records. The walk must end
// exactly at the end of the file and find as many live records as the header counts: bytes
// after the last whole record (an append cut short) or a live record the header does not count
// (a crash inside an operation) make the indexes stale, so that nothing is appended or trusted
// until a repair has dealt with them. A failure leaves kErrorFileCorrupt as the last error
// (or the error of a read that failed).
int CDataTable::LoadIndexesFrom(const std::vector<uint32_t>& columns) {
    if (!m_filesOpen) return 0;
    const auto corrupt = [this] {
        platform::SetLastError(m_readOnly && WriterElsewhere() ? kErrorSharingViolation
                                                               : kErrorFileCorrupt);
        return 0;
    };
    const uint64_t count = m_recordCount;
    uint64_t idxSize = 0;
    if (!GetFileSize(m_idx.Get(), &idxSize)) idxSize = 0;

    // An empty table with a missing or stale section heals itself at the next flush.
    std::vector<uint32_t> healed;
    std::vector<uint32_t> wanted;
    for (uint32_t c : columns) {
        const uint64_t start = uint64_t(IndexedBefore(c)) * (count + 3) * 4;
        uint32_t header[3] = {};
        const bool current = start + 12 + 4 * count <= idxSize &&
                             SeekFile(m_idx.Get(), int64_t(start), SeekFrom::Begin) &&
                             ReadExact(m_idx.Get(), header, 12) && header[0] == count &&
                             header[1] == ~header[0] && header[2] == m_headerStamp;
        if (current) {
            wanted.push_back(c);
        } else if (count == 0) {
            healed.push_back(c);
        } else {
            return corrupt();
        }
    }

    // One walk gives every live record's offset and its values in the wanted columns.
    std::vector<std::unique_ptr<CTableIndex>> fresh;
    std::vector<std::vector<uint8_t>> refs(wanted.size());
    for (uint32_t c : wanted) fresh.push_back(std::make_unique<CTableIndex>(m_columns[c].column.type));
    // Room for the records the header counts, as far as the file can hold them.
    const uint64_t expected = std::min<uint64_t>(count, m_tbl->Size() / 5);
    std::vector<uint32_t> live;
    live.reserve(std::size_t(expected));
    for (std::size_t w = 0; w < wanted.size(); ++w)
        refs[w].reserve(std::size_t(expected) * fresh[w]->KeyBytes());
    // One bit per live record: its values could be read (usable) / an entry named it (seen).
    std::vector<uint64_t> usable;
    KeyMaker keys;
    const uint64_t recordsStart = RecordsStart();
    uint32_t shortest = 0xFFFFFFFFu;
    CRecordWalker walker(*m_tbl, recordsStart);
    CRecordWalker::Step step;
    while ((step = walker.Next()) == CRecordWalker::kRecord) {
        if (walker.Offset() > 0xFFFFFFFFull) return corrupt();
        if (walker.Deleted()) continue;
        if (live.size() == count) return corrupt();  // more live records than counted
        if (live.size() % 64 == 0) usable.push_back(0);
        live.push_back(uint32_t(walker.Offset()));
        shortest = std::min(shortest, walker.Length());
        bool ok = true;
        for (std::size_t w = 0; w < wanted.size(); ++w) {
            const void* field;
            uint32_t bytes;
            // Each record's value, encoded as its entry will carry it.
            const std::size_t at = refs[w].size();
            refs[w].resize(at + fresh[w]->KeyBytes());
            if (FieldPtr(walker.Data(), walker.Length(), wanted[w], &field, &bytes)) {
                fresh[w]->EncodeKey(keys.FromField(m_columns[wanted[w]].column.type, field, bytes),
                                    refs[w].data() + at);
            } else {
                ok = false;
            }
        }
        if (ok) usable.back() |= uint64_t(1) << ((live.size() - 1) % 64);
    }
    if (step == CRecordWalker::kFailed) return 0;
    if (step != CRecordWalker::kEnd || live.size() != count) return corrupt();

    for (uint32_t c : healed) {
        TABLECOLUMNINFO& info = m_columns[c];
        if (!info.index) {
            info.index = std::make_unique<CTableIndex>(info.column.type);
            info.capacity = 1;
        }
        m_indexDirty = true;
    }
    if (wanted.empty()) return 1;
    if (count == 0) {
        for (uint32_t c : wanted) {
            m_columns[c].index = std::make_unique<CTableIndex>(m_columns[c].column.type);
            m_columns[c].capacity = 1;
        }
        return 1;
    }

    // Live records are at least `shortest` bytes apart, so offset / shortest names at most one
    // of them: a table of those slots finds an entry's record without a search, unless it
    // would be much larger than the list of records. Each slot holds the record's offset
    // beside its ordinal + 1, so that checking an entry touches one place.
    std::vector<uint64_t> slots;
    const uint32_t first = uint32_t(recordsStart);
    if (!live.empty()) {
        const uint64_t span = (uint64_t(live.back()) - first) / shortest + 1;
        if (span <= 4 * uint64_t(live.size()) + 1024) {
            slots.assign(std::size_t(span), 0);
            for (std::size_t i = 0; i < live.size(); ++i)
                slots[(live[i] - first) / shortest] = uint64_t(live[i]) << 32 | (i + 1);
        }
    }
    const auto ordinalOf = [&](uint32_t offset, std::size_t* ordinal) {
        if (!slots.empty()) {
            if (offset < first) return false;
            const uint32_t slot = (offset - first) / shortest;
            if (slot >= slots.size()) return false;
            const uint64_t entry = slots[slot];
            if (uint32_t(entry) == 0 || uint32_t(entry >> 32) != offset) return false;
            *ordinal = uint32_t(entry) - 1;
            return true;
        }
        const auto it = std::lower_bound(live.begin(), live.end(), offset);
        if (it == live.end() || *it != offset) return false;
        *ordinal = std::size_t(it - live.begin());
        return true;
    };

    std::vector<uint32_t> offsets;
    std::vector<uint64_t> seen;
    for (std::size_t w = 0; w < wanted.size(); ++w) {
        const uint64_t start = uint64_t(IndexedBefore(wanted[w])) * (count + 3) * 4 + 12;
        if (!SeekFile(m_idx.Get(), int64_t(start), SeekFrom::Begin)) return 0;
        seen.assign(usable.size(), 0);
        for (uint64_t left = count; left != 0;) {
            const uint32_t n = uint32_t(std::min<uint64_t>(left, 1u << 18));
            offsets.resize(n);
            if (!ReadExact(m_idx.Get(), offsets.data(), 4 * n)) return 0;
            for (uint32_t offset : offsets) {
                std::size_t ordinal;
                if (!ordinalOf(offset, &ordinal)) return corrupt();
                const uint64_t bit = uint64_t(1) << (ordinal % 64);
                if ((seen[ordinal / 64] & bit) || !(usable[ordinal / 64] & bit)) return corrupt();
                seen[ordinal / 64] |= bit;
                fresh[w]->AppendEncoded(offset, refs[w].data() + ordinal * fresh[w]->KeyBytes());
            }
            left -= n;
        }
    }
    for (std::size_t w = 0; w < wanted.size(); ++w) {
        m_columns[wanted[w]].index = std::move(fresh[w]);
        m_columns[wanted[w]].capacity = CapacityFor(m_recordCount);
    }
    return 1;
}

int CDataTable::CompareField(const uint8_t* record, uint32_t size, uint32_t column,
                             const IndexKey& key, int* result) {
    const void* field;
    uint32_t bytes;
    if (!FieldPtr(record, size, column, &field, &bytes)) return 0;
    KeyMaker keys;
    const uint32_t type = m_columns[column].column.type;
    *result = CompareKeys(type, keys.FromField(type, field, bytes), key);
    return 1;
}

int CDataTable::CompareRecord(uint32_t column, uint32_t offset, const void* key, int* result,
                              uint32_t column2, const void* key2, int* result2) {
    std::lock_guard lock(m_lock);
    if (column >= m_columns.size() || key == nullptr || result == nullptr) return 0;
    CTableRecord record;
    if (!ReadRecordLocked(offset, &record, nullptr)) return 0;
    KeyMaker keys;
    if (!CompareField(record.GetData(), record.GetSize(), column, keys.FromValue(m_columns[column].column.type, key), result))
        return 0;
    if (result2 != nullptr) *result2 = 0;
    if (column2 != kNoColumn && key2 != nullptr && result2 != nullptr) {
        if (column2 >= m_columns.size()) return 0;
        KeyMaker second;
        if (!CompareField(record.GetData(), record.GetSize(), column2,
                          second.FromValue(m_columns[column2].column.type, key2), result2))
            return 0;
    }
    return 1;
}

// Where a new entry goes: after every equal entry when it belongs at the end, otherwise where
// the bisection lands, before an equal entry it meets.
int CDataTable::FindInsertPositionKey(uint32_t column, const IndexKey& key, uint32_t* position) {
    const CTableIndex* index = m_columns[column].index.get();
    if (index == nullptr) return 0;
    const uint32_t m = index->Size();
    if (m == 0) {
        *position = 0;
        return 1;
    }
    if (index->CompareAt(m - 1, key) <= 0) {
        *position = m;
        return 1;
    }
    if (index->CompareAt(0, key) >= 0) {
        *position = 0;
        return 1;
    }
    uint32_t lo = 0, hi = m - 1;
    if (hi < 2) {
        *position = hi;
        return 1;
    }
    CProbe probe(*index, key);
    uint32_t lower, upper;
    if (probe.Run(&lower, &upper)) {
        // The same steps with the signs known, kept free of branches the processor would
        // mispredict.
        do {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (mid >= lower && mid < upper) {
                *position = mid;
                return 1;
            }
            const bool above = mid >= upper;
            hi = above ? mid : hi;
            lo = above ? lo : mid;
        } while (hi - lo > 1);
        *position = hi;
        return 1;
    }
    do {
        const uint32_t mid = lo + (hi - lo) / 2;
        const int c = probe.At(mid);
        if (c == 0) {
            *position = mid;
            return 1;
        }
        if (c > 0)
            hi = mid;
        else
            lo = mid;
    } while (hi - lo > 1);
    *position = hi;
    return 1;
}

int CDataTable::FindInsertPosition(uint32_t column, const void* key, uint32_t* position) {
    std::lock_guard lock(m_lock);
    if (column >= m_columns.size() || key == nullptr || position == nullptr) return 0;
    if (!EnsureIndexesLocked()) return 0;
    KeyMaker keys;
    return FindInsertPositionKey(column, keys.FromValue(m_columns[column].column.type, key),
                                 position);
}

int CDataTable::InsertEntry(uint32_t column, uint32_t offset, const void* key) {
    std::lock_guard lock(m_lock);
    if (column >= m_columns.size() || key == nullptr) return 0;
    if (!EnsureIndexesLocked()) return 0;
    TABLECOLUMNINFO& info = m_columns[column];
    if (!(info.column.flags & kColumnIndexed) || !info.index) return 0;
    KeyMaker keys;
    const IndexKey probe = keys.FromValue(info.column.type, key);
    uint32_t position;
    if (!FindInsertPositionKey(column, probe, &position)) return 0;
    info.index->Insert(position, offset, probe, true);
    if (info.index->Size() > info.capacity) info.capacity = CapacityFor(info.index->Size());
    m_indexDirty = true;
    return 1;
}

// Some entry equal to the key, by the bisection the table has always used (callers walk from
// it both ways, so which equal entry it lands on decides the order of their rows).
int CDataTable::FindKey(uint32_t column, const IndexKey& key, uint32_t* position) {
    const TABLECOLUMNINFO& info = m_columns[column];
    if (!(info.column.flags & kColumnIndexed) || !info.index) return 0;
    const CTableIndex& index = *info.index;
    const uint32_t n = index.Size();
    if (n == 0) return 0;
    uint32_t lo = 0, hi = n - 1;
    if (index.CompareAt(hi, key) == 0) {
        *position = hi;
        return 1;
    }
    if (index.CompareAt(0, key) == 0) {
        *position = 0;
        return 1;
    }
    if (hi < 2) return 0;
    CProbe probe(index, key);
    uint32_t lower, upper;
    if (probe.Run(&lower, &upper)) {
        if (lower == upper) return 0;  // no equal entry
        for (;;) {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (mid >= lower && mid < upper) {
                *position = mid;
                return 1;
            }
            const bool above = mid >= upper;
            hi = above ? mid : hi;
            lo = above ? lo : mid;
            if (hi - lo < 2) return 0;
        }
    }
    for (;;) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const int c = probe.At(mid);
        if (c == 0) {
            *position = mid;
            return 1;
        }
        if (c < 0)
            lo = mid;
        else
            hi = mid;
        if (hi - lo < 2) return 0;
    }
}

int CDataTable::Find(uint32_t column, const void* key, uint32_t* position) {
    std::lock_guard lock(m_lock);
    if (column >= m_columns.size() || key == nullptr || position == nullptr) return 0;
    if (!EnsureIndexesLocked()) return 0;
    KeyMaker keys;
    return FindKey(column, keys.FromValue(m_columns[column].column.type, key), position);
}

int CDataTable::RemoveEntry(uint32_t column, uint32_t offset, uint32_t count) {
    std::lock_guard lock(m_lock);
    if (column >= m_columns.size() || !m_columns[column].index) return 0;
    CTableIndex& index = *m_columns[column].index;
    const uint32_t m = std::min(count, index.Size());
    for (uint32_t p = 0; p < m; ++p) {
        if (index.OffsetAt(p) == offset) {
            index.Erase(p);
            m_indexDirty = true;
            return 1;
        }
    }
    return 0;
}

int CDataTable::RebuildIndexes() {
    std::lock_guard lock(m_lock);
    return RebuildLocked();
}

// Moves the bytes from a damage point to the end into the side file "<prefix>.damaged"
// (appended, so earlier rescues stay) and cuts the table there, so that records appended later
// are not hidden behind the damage.
bool CDataTable::MoveDamagedTail(uint64_t damagedAt) {
    const uint64_t size = m_tbl->Size();
    if (damagedAt >= size) return true;
    File side;
    if (!side.Open((m_prefix + u".damaged").c_str(), kAccessRead | kAccessWrite, kShareRead,
                   Disposition::OpenAlways) ||
        !SeekFile(side.Get(), 0, SeekFrom::End))
        return false;
    std::vector<uint8_t> buffer(std::size_t(std::min<uint64_t>(size - damagedAt, 1u << 20)));
    for (uint64_t at = damagedAt; at < size;) {
        const uint32_t n = uint32_t(std::min<uint64_t>(size - at, buffer.size()));
        uint32_t got = 0;
        if (!m_tbl->ReadDirect(at, buffer.data(), n, &got) || got != n) return false;
        if (!WriteExact(side.Get(), buffer.data(), n)) return false;
        at += n;
    }
    side.Reset();
    return m_tbl->Truncate(damagedAt);
}

bool CDataTable::WriterElsewhere() const {
    // An open that shares nothing but reading is refused while a writer holds the file.
    File probe;
    return !probe.Open((m_prefix + u".tbl").c_str(), kAccessRead, kShareRead,
                       Disposition::OpenExisting) &&
           platform::GetLastError() == kErrorSharingViolation;
}

// Whether a record's fields all lie inside it (texts terminated).
bool CDataTable::RecordFits(const uint8_t* record, uint32_t size) const {
    return m_columns.empty() || FieldPtr(record, size, uint32_t(m_columns.size() - 1), nullptr);
}

// Offsets of live records that a later record with the same value of an auto-numbered indexed
// column supersedes. Such a value names one row, so two live records sharing it are the two
// halves of an update cut short (the new record is written before the old one is marked), and
// the later one is the row after the update. Sorted ascending.
std::vector<uint32_t> CDataTable::NumberingColumns() const {
    std::vector<uint32_t> columns;
    for (uint32_t c = 0; c < m_columns.size(); ++c) {
        const TABLECOLUMN& column = m_columns[c].column;
        if ((column.flags & kColumnIndexed) && (column.flags & kColumnAutoNumber) &&
            (column.type == kColumnInteger || column.type == kColumnByte))
            columns.push_back(c);
    }
    return columns;
}

uint64_t CDataTable::NumberAndOffset(const uint8_t* record, uint32_t size, uint32_t column,
                                     uint32_t offset) const {
    const void* field = nullptr;
    FieldPtr(record, size, column, &field);
    const uint32_t value = m_columns[column].column.type == kColumnInteger ? LoadU32(field)
                                                                           : LoadU8(field);
    return uint64_t(value) << 32 | offset;
}

bool CDataTable::FindSuperseded(std::vector<uint32_t>* superseded) {
    superseded->clear();
    const std::vector<uint32_t> autoColumns = NumberingColumns();
    if (autoColumns.empty()) return true;
    std::vector<std::vector<uint64_t>> values(autoColumns.size());  // value << 32 | offset
    CRecordWalker walker(*m_tbl, RecordsStart());
    for (;;) {
        const CRecordWalker::Step step = walker.Next();
        if (step == CRecordWalker::kFailed) return false;
        if (step != CRecordWalker::kRecord || walker.Offset() > 0xFFFFFFFFull) break;
        if (walker.Deleted() || !RecordFits(walker.Data(), walker.Length())) continue;
        for (std::size_t a = 0; a < autoColumns.size(); ++a)
            values[a].push_back(NumberAndOffset(walker.Data(), walker.Length(), autoColumns[a],
                                                uint32_t(walker.Offset())));
    }
    for (std::vector<uint64_t>& list : values) {
        std::sort(list.begin(), list.end());
        for (std::size_t i = 0; i + 1 < list.size(); ++i)
            if ((list[i] >> 32) == (list[i + 1] >> 32)) superseded->push_back(uint32_t(list[i]));
    }
    std::sort(superseded->begin(), superseded->end());
    superseded->erase(std::unique(superseded->begin(), superseded->end()), superseded->end());
    return true;
}

int CDataTable::RebuildLocked() {
    if (!m_open || RefuseWrite()) return 0;
    const uint32_t remembered = m_recordCount;
    std::vector<uint32_t> superseded;
    if (!FindSuperseded(&superseded)) return 0;
    m_recordCount = 0;
    std::vector<uint32_t> indexed;
    for (uint32_t c = 0; c < m_columns.size(); ++c) {
        if (!(m_columns[c].column.flags & kColumnIndexed)) continue;
        m_columns[c].index = std::make_unique<CTableIndex>(m_columns[c].column.type);
        m_columns[c].capacity = CapacityFor(remembered);
        indexed.push_back(c);
    }
    bool changedFile = false;
    // Records set aside: marked deleted once the walk is over (their bytes stay in the file).
    std::vector<uint32_t> setAside;
    KeyMaker keys;
    CRecordWalker walker(*m_tbl, RecordsStart());
    for (;;) {
        const CRecordWalker::Step step = walker.Next();
        if (step == CRecordWalker::kEnd) break;
        if (step == CRecordWalker::kFailed) return 0;
        if (step == CRecordWalker::kDamaged || walker.Offset() > 0xFFFFFFFFull) {
            if (!MoveDamagedTail(walker.Offset())) return 0;
            changedFile = true;
            break;
        }
        if (walker.Deleted()) continue;
        const uint32_t offset = uint32_t(walker.Offset());
        // A record whose fields do not fit its length (or whose text lost its terminator)
        // cannot be read safely: it is set aside instead of making the whole table
        // unrepairable. So is the older half of an update cut short.
        if (!RecordFits(walker.Data(), walker.Length()) ||
            std::binary_search(superseded.begin(), superseded.end(), offset)) {
            setAside.push_back(offset);
            continue;
        }
        ++m_recordCount;
        for (uint32_t c : indexed) {
            const void* field;
            uint32_t bytes;
            FieldPtr(walker.Data(), walker.Length(), c, &field, &bytes);
            const IndexKey key = keys.FromField(m_columns[c].column.type, field, bytes);
            uint32_t position;
            if (!FindInsertPositionKey(c, key, &position)) return 0;
            CTableIndex& index = *m_columns[c].index;
            index.Insert(position, offset, key);
        }
    }
    for (uint32_t offset : setAside) {
        uint32_t word = 0, done = 0;
        if (!m_tbl->ReadAt(offset, &word, 4, &done) || done != 4) return 0;
        word |= 0x80000000u;
        if (!m_tbl->WriteAt(offset, &word, 4)) return 0;
        changedFile = true;
    }
    if ((m_recordCount != remembered || changedFile || m_headerDamaged) && !WriteHeader())
        return 0;
    m_indexDirty = true;
    m_indexesLoaded = true;
    return 1;
}

}  // namespace tablestore
