// Queries: select by value, select all, count, greatest value.
#include <cstring>
#include <vector>

#include "module/tablestore/data_table.h"
#include "module/tablestore/table_file.h"
#include "module/tablestore/table_index.h"

namespace tablestore {

// Walks the run of entries equal to the key: the found one, the later ones, then the earlier
// ones in reverse. A second key filters by reading each record. Rows go to result (when
// given) and are counted in *count (when given), stopping at limit.
int CDataTable::SelectLocked(uint32_t column, const void* key, uint32_t column2,
                             const void* key2, CSelectResult* result, uint32_t* count,
                             uint32_t limit) {
    // Clears the count first, so every early return, including the failure for a null key, leaves
    // the caller with zero.
    if (count) *count = 0;
    if (key == nullptr) return 0;
    const TABLECOLUMNINFO& info = m_columns[column];
    // An unindexed column, an empty table or an index that is not loaded gives success with no
    // rows. Update depends on this: it then finds no row at MoveNext and fails there.
    if (!(info.column.flags & kColumnIndexed) || m_recordCount == 0 || !info.index) return 1;
    KeyMaker keys, secondKeys;
    const IndexKey probe = keys.FromValue(info.column.type, key);
    // The filter applies only when both a second column and its key are given. A second column
    // with a null key selects without filtering.
    const bool filtered = column2 != kNoColumn && key2 != nullptr;
    IndexKey probe2;
    if (filtered) probe2 = secondKeys.FromValue(m_columns[column2].column.type, key2);
    uint32_t found;
    // FindKey lands somewhere inside the run of equal entries, not necessarily at its start. A key
    // that is not found is success with zero matches.
    if (!FindKey(column, probe, &found)) return 1;

    const CTableIndex& index = *info.index;
    uint32_t matches = 0;
    // Takes the entry at a position; false to stop (a failure sets *failed).
    bool failed = false;
    const auto take = [&](uint32_t position) {
        const uint32_t offset = index.OffsetAt(position);
        const uint8_t* row = nullptr;
        uint32_t length = 0;
        // Record bytes are fetched only when they are needed. A Count with no second key counts
        // index entries without reading a single record.
        if (filtered || result) {
            if (!ViewRecord(offset, &row, &length)) {
                failed = true;
                return false;
            }
        }
        if (filtered) {
            int c = 0;
            if (!CompareField(row, length, column2, probe2, &c)) {
                failed = true;
                return false;
            }
            // A row whose second field differs is skipped, but the walk goes on, because later
            // entries of the run may still match.
            if (c != 0) return true;
        }
        if (result && !result->AddRow(row, length)) {
            failed = true;
            return false;
        }
        ++matches;
        // A limit of 0 means no limit. With a limit of 2, the second match returns false, and both
        // loops stop before they look at another entry.
        return !(limit != 0 && matches >= limit);
    };
    bool going = take(found);
    for (uint32_t p = found + 1; going && p < index.Size() && index.CompareAt(p, probe) == 0; ++p)
        going = take(p);
    // The decrement in the condition makes the walk start at found - 1 and stop after position 0,
    // so the unsigned position never wraps.
    for (uint32_t p = found; going && p-- > 0 && index.CompareAt(p, probe) == 0;)
        going = take(p);
    // On failure the count is left at zero, and Select drops the partly filled result because it
    // only hands rows over on success.
    if (failed) return 0;
    if (count) *count = matches;
    return 1;
}

int CDataTable::Select(const char16_t* column, const void* key, CSelectResultPtr& result,
                       const char16_t* column2, const void* key2) {
    std::lock_guard lock(m_lock);
    // The result is reset before any check, so every failure leaves the caller holding no result.
    result.Reset();
    if (!m_open || key == nullptr) return 0;
    uint32_t c, c2 = kNoColumn;
    if (!LookupColumn(column, &c)) return 0;
    // The second column is optional, but a name that matches no column fails the query instead of
    // dropping the filter.
    if (column2 != nullptr && !LookupColumn(column2, &c2)) return 0;
    if (!EnsureIndexesLocked()) return 0;
    auto rows = std::make_unique<CSelectResult>();
    std::vector<TABLECOLUMN> descriptors;
    Descriptors(&descriptors);
    rows->SetColumns(descriptors.data(), uint32_t(descriptors.size()));
    if (!SelectLocked(c, key, c2, key2, rows.get(), nullptr, 0)) return 0;
    // Ownership passes to the caller only after the whole run was taken.
    result.Reset(rows.release());
    return 1;
}

int CDataTable::Count(const char16_t* column, const void* key, uint32_t* count,
                      const char16_t* column2, const void* key2, uint32_t limit) {
    std::lock_guard lock(m_lock);
    if (!m_open || key == nullptr || count == nullptr) return 0;
    uint32_t c, c2 = kNoColumn;
    if (!LookupColumn(column, &c)) return 0;
    if (column2 != nullptr && !LookupColumn(column2, &c2)) return 0;
    if (!EnsureIndexesLocked()) return 0;
    // The limit lets a caller stop counting early, for example when it only needs to know whether
    // at least one match exists.
    return SelectLocked(c, key, c2, key2, nullptr, count, limit);
}

// Needs only the files, not the indexes or the record count. It walks the file in order, skips
// deleted records and any that RecordFits rejects, and at a damaged step it stops but keeps the
// rows gathered so far.
int CDataTable::SelectReadable(CSelectResultPtr& result) {
    std::lock_guard lock(m_lock);
    result.Reset();
    if (!m_filesOpen) return 0;
    auto rows = std::make_unique<CSelectResult>();
    std::vector<TABLECOLUMN> descriptors;
    Descriptors(&descriptors);
    rows->SetColumns(descriptors.data(), uint32_t(descriptors.size()));
    CRecordWalker walker(*m_tbl, RecordsStart());
    for (CRecordWalker::Step step; (step = walker.Next()) != CRecordWalker::kEnd;) {
        if (step == CRecordWalker::kFailed) return 0;
        if (step == CRecordWalker::kDamaged) break;
        if (walker.Deleted() || !RecordFits(walker.Data(), walker.Length())) continue;
        if (!rows->AddRow(walker.Data(), walker.Length())) return 0;
    }
    result.Reset(rows.release());
    return 1;
}

int CDataTable::SelectAll(CSelectResultPtr& result) {
    std::lock_guard lock(m_lock);
    result.Reset();
    if (!m_open) return 0;
    if (!EnsureIndexesLocked()) return 0;
    auto rows = std::make_unique<CSelectResult>();
    std::vector<TABLECOLUMN> descriptors;
    Descriptors(&descriptors);
    rows->SetColumns(descriptors.data(), uint32_t(descriptors.size()));
    // File order, until as many live records as the header counts have been seen; a damaged
    // length word or a record cut short fails the query instead of being read past.
    // The live records take at most the bytes after the header.
    if (m_recordCount != 0 && m_tbl->Size() > RecordsStart())
        rows->ReserveRows(m_tbl->Size() - RecordsStart());
    CRecordWalker walker(*m_tbl, RecordsStart());
    // The loop is bounded by the header's count, not by the end of the file. If the file holds
    // fewer live records than counted, Next returns something other than kRecord and the query
    // fails.
    for (uint32_t seen = 0; seen < m_recordCount;) {
        if (walker.Next() != CRecordWalker::kRecord) return 0;
        // Deleted records are passed over without counting toward the header's total.
        if (walker.Deleted()) continue;
        if (!rows->AddRow(walker.Data(), walker.Length())) return 0;
        ++seen;
    }
    result.Reset(rows.release());
    return 1;
}

int CDataTable::GetLastValue(const char16_t* column, const void** value) {
    std::lock_guard lock(m_lock);
    if (!m_open || value == nullptr) return 0;
    uint32_t c;
    if (!LookupColumn(column, &c)) return 0;
    // Zeroed first, so an empty table reports zero. BuildRecord's auto-number then adds one to it
    // for the first record.
    std::memset(m_lastValue, 0, sizeof m_lastValue);
    if (m_recordCount == 0) {
        *value = m_lastValue;
        return 1;
    }
    TABLECOLUMNINFO& info = m_columns[c];
    if (!(info.column.flags & kColumnIndexed)) return 0;
    if (!EnsureIndexesLocked() || !info.index || info.index->Size() == 0) return 0;
    const CTableIndex& index = *info.index;
    // Takes the last entry of the index as the column's greatest value.
    const uint32_t last = index.Size() - 1;
    if (info.column.type != kColumnText) {
        // Numbers are kept beside the entries; no need to read the record.
        const uint64_t number = index.KeyAt(last).number;
        // Copies 1, 4 or 8 bytes of the number kept in the index, according to the column type.
        // Time columns take all 8.
        std::memcpy(m_lastValue, &number, info.column.type == kColumnByte ? 1
                                          : info.column.type == kColumnInteger ? 4
                                                                               : 8);
        *value = m_lastValue;
        return 1;
    }
    // For text, the returned pointer points into m_scratch. It stays valid only until the next
    // call that refills or clears m_scratch, such as this method again or CloseLocked.
    if (!ReadRecordLocked(index.OffsetAt(last), &m_scratch, nullptr)) return 0;
    return FieldPtr(m_scratch.GetData(), m_scratch.GetSize(), c, value) ? 1 : 0;
}

}  // namespace tablestore
