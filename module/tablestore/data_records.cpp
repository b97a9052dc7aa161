// Records: reading them, finding a field, and the three record operations.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "module/tablestore/data_table.h"
#include "module/tablestore/table_file.h"
#include "module/tablestore/table_index.h"
#include "platform/text.h"

namespace tablestore {

using namespace platform;

namespace {

constexpr uint32_t kDeletedBit = 0x80000000u;

bool IsZeroValue(uint32_t type, const void* value) {
    switch (type) {
        case kColumnInteger: return LoadU32(value) == 0;
        case kColumnByte: return LoadU8(value) == 0;
        case kColumnText: return static_cast<const char16_t*>(value)[0] == 0;
        default: return false;  // a zero time is accepted even when required
    }
}

// Appends a text field: its byte length with the terminator, the units and the terminator.
bool AppendText(CTableRecord* out, const uint8_t* units, uint32_t count) {
    const uint64_t length = 2 * (uint64_t(count) + 1);
    if (length > 0x7FFFFFF0) return false;
    const uint32_t l = uint32_t(length);
    const char16_t zero = 0;
    return out->Append(&l, 4) && out->Append(units, 2 * count) && out->Append(&zero, 2);
}

}  // namespace

int CDataTable::ReadRecord(uint32_t offset, CTableRecord* record, uint32_t* status) {
    std::lock_guard lock(m_lock);
    return ReadRecordLocked(offset, record, status);
}

int CDataTable::ReadRecordLocked(uint32_t offset, CTableRecord* record, uint32_t* status) {
    if (record == nullptr || !m_filesOpen) return 0;
    record->Clear();
    const auto missing = [&] {
        record->Clear();
        if (status == nullptr) return 0;
        *status = kRecordMissing;
        return 1;
    };
    uint32_t word = 0, done = 0;
    if (!m_tbl->ReadAt(offset, &word, 4, &done) || done != 4) return missing();
    const bool deleted = (word & kDeletedBit) != 0;
    if (deleted && status == nullptr) return 0;
    const uint32_t length = word & ~kDeletedBit;
    // A length that cannot hold its own word, or runs past the end, names no record.
    if (length < 4 || uint64_t(offset) + length > m_tbl->Size()) return missing();
    if (!record->SetSize(length)) return missing();
    std::memcpy(record->GetData(), &length, 4);
    if (length > 4 && (!m_tbl->ReadAt(uint64_t(offset) + 4, record->GetData() + 4, length - 4,
                                      &done) ||
                       done != length - 4))
        return missing();
    if (status) *status = deleted ? kRecordDeleted : kRecordLive;
    return 1;
}

bool CDataTable::ViewRecord(uint32_t offset, const uint8_t** data, uint32_t* length) {
    const uint8_t* head = m_tbl->View(offset, 4);
    if (head != nullptr) {
        const uint32_t word = LoadU32(head);
        // The same checks as ReadRecord: live, long enough for its word, inside the file.
        if ((word & kDeletedBit) != 0 || word < 4 || uint64_t(offset) + word > m_tbl->Size())
            return false;
        const uint8_t* bytes = m_tbl->View(offset, word);
        if (bytes != nullptr) {
            *data = bytes;
            *length = word;
            return true;
        }
    }
    if (!ReadRecordLocked(offset, &m_viewed, nullptr)) return false;
    *data = m_viewed.GetData();
    *length = m_viewed.GetSize();
    return true;
}

bool CDataTable::FieldPtr(const uint8_t* record, uint32_t size, uint32_t column,
                          const void** value, uint32_t* length) const {
    return FindField(record, size, uint32_t(m_columns.size()), column,
                     [this](uint32_t i) { return m_columns[i].column.type; }, value, length);
}

int CDataTable::GetFieldPtr(const CTableRecord& record, uint32_t column, const void** value) {
    std::lock_guard lock(m_lock);
    return FieldPtr(record.GetData(), record.GetSize(), column, value) ? 1 : 0;
}

// Builds a record's bytes from pairs. With base (an existing record), a column without a pair
// takes the base's value as it is, without auto-number and required check.
int CDataTable::BuildRecord(uint32_t count, const TABLEVALUE* values, const CTableRecord* base,
                            CTableRecord* out) {
    out->Clear();
    const uint32_t reserved = 0;
    if (!out->Append(&reserved, 4)) return 0;
    // Each pair's column, looked up once; the first pair that names a column counts. Tables
    // have few columns, so the list usually lives on the stack.
    const void* few[32];
    std::vector<const void*> many;
    const void** given = few;
    if (m_columns.size() > std::size(few)) {
        many.resize(m_columns.size());
        given = many.data();
    }
    std::fill(given, given + m_columns.size(), nullptr);
    const char16_t* lower = LowerCaseTable();
    for (uint32_t p = 0; p < count; ++p) {
        uint32_t at;
        if (values[p].name != nullptr && values[p].value != nullptr &&
            LookupColumn(values[p].name, &at, lower) && given[at] == nullptr)
            given[at] = values[p].value;
    }
    for (uint32_t c = 0; c < m_columns.size(); ++c) {
        const TABLECOLUMN& column = m_columns[c].column;
        const void* value = given[c];
        const bool required = (column.flags & kColumnRequired) != 0;
        if (value == nullptr && base != nullptr) {
            const void* field;
            uint32_t bytes;
            if (!FieldPtr(base->GetData(), base->GetSize(), c, &field, &bytes)) return 0;
            if (column.type == kColumnText) {
                // The length is made again from the characters up to the terminator.
                const auto* units = static_cast<const uint8_t*>(field);
                uint32_t n = 0;
                while (2 * n + 1 < bytes && (units[2 * n] | units[2 * n + 1]) != 0) ++n;
                if (!AppendText(out, units, n)) return 0;
            } else if (!out->Append(field, bytes)) {
                return 0;
            }
            continue;
        }
        if (value != nullptr && required && IsZeroValue(column.type, value)) return 0;
        switch (column.type) {
            case kColumnInteger:
            case kColumnByte: {
                const uint32_t width = column.type == kColumnInteger ? 4 : 1;
                uint32_t v = 0;
                if (value != nullptr) {
                    v = column.type == kColumnInteger ? LoadU32(value) : LoadU8(value);
                } else if (column.flags & kColumnAutoNumber) {
                    const void* last = nullptr;
                    if (!GetLastValue(column.name, &last)) return 0;
                    v = column.type == kColumnInteger ? LoadU32(last) + 1
                                                      : uint8_t(LoadU8(last) + 1);
                }
                if (value == nullptr && v == 0 && required) return 0;
                const uint8_t byte = uint8_t(v);
                if (!out->Append(width == 4 ? static_cast<const void*>(&v) : &byte, width))
                    return 0;
                break;
            }
            case kColumnText: {
                if (value == nullptr) {
                    if (required) return 0;
                    if (!AppendText(out, nullptr, 0)) return 0;
                } else {
                    const auto* text = static_cast<const char16_t*>(value);
                    const std::size_t n = Length(text);
                    if (n > 0x3FFFFFF0) return 0;
                    if (!AppendText(out, reinterpret_cast<const uint8_t*>(text), uint32_t(n)))
                        return 0;
                }
                break;
            }
            case kColumnTime: {
                if (value == nullptr && required) return 0;
                uint8_t zero[8] = {};
                if (!out->Append(value != nullptr ? value : zero, 8)) return 0;
                break;
            }
            default: return 0;
        }
    }
    const uint32_t length = out->GetSize();
    std::memcpy(out->GetData(), &length, 4);
    return 1;
}

// Counts the new record in, writes the header and appends the record. A record that cannot be
// written whole (a full disk) is given back: the file is cut where it ended, the header counts
// the records before it again, and the table stays open with its indexes; the .idx is written
// anew at the next flush since the header stamp moved. Only when that fails too is the table
// closed. The error of the failed write stays the last error.
int CDataTable::WriteNewRecord(const CTableRecord& record, uint32_t* offset) {
    // Record offsets are 32-bit: a table that would grow past them refuses the record.
    if (m_tbl->Size() + record.GetSize() > 0x7FFFFFFFull) {
        platform::SetLastError(kErrorDiskFull);
        return 0;
    }
    const uint64_t end = m_tbl->Size();
    ++m_recordCount;
    if (!ChangeHeader()) return 0;
    uint64_t at = 0;
    if (m_tbl->Append(record.GetData(), record.GetSize(), &at) && at <= 0xFFFFFFFFull) {
        *offset = uint32_t(at);
        return 1;
    }
    const uint32_t error = platform::GetLastError();
    --m_recordCount;
    if (m_tbl->Truncate(end) && WriteHeader()) {
        m_indexDirty = true;
    } else if (m_open) {
        FailAndClose();
    }
    platform::SetLastError(error);
    return 0;
}

// Enters a record just written at offset in every index. A failure closes the table.
int CDataTable::IndexNewRecord(const CTableRecord& record, uint32_t offset) {
    KeyMaker& keys = *m_keys;
    for (uint32_t c = 0; c < m_columns.size(); ++c) {
        TABLECOLUMNINFO& info = m_columns[c];
        if (!(info.column.flags & kColumnIndexed)) continue;
        const void* field;
        uint32_t bytes;
        if (!FieldPtr(record.GetData(), record.GetSize(), c, &field, &bytes)) {
            FailAndClose();
            return 0;
        }
        if (!info.index) {
            // An index that could not be loaded is only started afresh for a table that held
            // nothing before this record.
            if (m_recordCount != 1) {
                FailAndClose();
                return 0;
            }
            info.index = std::make_unique<CTableIndex>(info.column.type);
            info.capacity = 1;
        }
        const IndexKey key = keys.FromField(info.column.type, field, bytes);
        uint32_t position = 0;
        if (!FindInsertPositionKey(c, key, &position)) {
            FailAndClose();
            return 0;
        }
        info.index->Insert(position, offset, key, true);
        if (m_recordCount > info.capacity) info.capacity = m_recordCount / 5 + m_recordCount + 1;
        m_indexDirty = true;
    }
    return 1;
}

// Prefetches the index entries a new record's texts will meet, while the record is written.
void CDataTable::PrefetchKeys(const CTableRecord& record) {
    KeyMaker& keys = *m_keys;
    keys.Refresh();
    for (uint32_t c = 0; c < m_columns.size(); ++c) {
        const TABLECOLUMNINFO& info = m_columns[c];
        const void* field;
        uint32_t bytes;
        if ((info.column.flags & kColumnIndexed) && info.column.type == kColumnText && info.index &&
            FieldPtr(record.GetData(), record.GetSize(), c, &field, &bytes))
            info.index->Prefetch(keys.FromField(info.column.type, field, bytes));
    }
}

bool CDataTable::RefuseWrite() const {
    if (!m_readOnly) return false;
    platform::SetLastError(kErrorAccessDenied);
    return true;
}

int CDataTable::Insert(uint32_t count, const TABLEVALUE* values) {
    std::lock_guard lock(m_lock);
    if (!m_open || (values == nullptr && count != 0) || RefuseWrite()) return 0;
    if (!EnsureIndexesLocked()) return 0;
    if (!BuildRecord(count, values, nullptr, &m_building)) return 0;
    PrefetchKeys(m_building);
    uint32_t offset;
    return WriteNewRecord(m_building, &offset) && IndexNewRecord(m_building, offset);
}

// The new record is written before the old ones are marked deleted, so that a crash between
// the two leaves both in the file rather than neither: a repair keeps the newer of two live
// records that share an auto-numbered value. The indexes in memory change as if the old
// records went first, which keeps the order of equal entries, and so the .idx, as it was.
int CDataTable::Update(const char16_t* keyColumn, const void* key, uint32_t count,
                       const TABLEVALUE* values) {
    std::lock_guard lock(m_lock);
    if (!m_open || key == nullptr || (values == nullptr && count != 0) || RefuseWrite()) return 0;
    if (!EnsureIndexesLocked()) return 0;
    uint32_t column;
    if (!LookupColumn(keyColumn, &column)) return 0;
    CTableRecord record;
    {
        CSelectResult rows;
        std::vector<TABLECOLUMN> descriptors;
        for (const TABLECOLUMNINFO& info : m_columns) descriptors.push_back(info.column);
        rows.SetColumns(descriptors.data(), uint32_t(descriptors.size()));
        if (!SelectLocked(column, key, kNoColumn, nullptr, &rows, nullptr, 0)) return 0;
        const uint8_t* row;
        uint32_t length;
        if (!rows.MoveNext() || !rows.GetRow(&row, &length)) return 0;
        CTableRecord base;
        if (!base.Append(row, length)) return 0;
        if (!BuildRecord(count, values, &base, &record)) return 0;
    }
    RUN run;
    if (!FindRun(column, key, &run) || run.offsets.empty()) return 0;
    uint32_t offset;
    if (!WriteNewRecord(record, &offset)) return 0;
    m_undoMarks.clear();
    // Should marking the old records fail, the new one is marked instead: the table is then
    // as before the update, or, after a crash, holds both halves for the repair.
    m_undoAppended = offset;
    const int marked = MarkDeleted(run);
    m_undoAppended = 0;
    m_undoMarks.clear();
    if (!marked) return 0;
    UnindexRun(column, run);
    if (!m_open) return 0;
    return IndexNewRecord(record, offset);
}

int CDataTable::Delete(const char16_t* keyColumn, const void* key) {
    std::lock_guard lock(m_lock);
    if (!m_open || key == nullptr) return 0;
    uint32_t column;
    if (!LookupColumn(keyColumn, &column)) return 0;
    if (!EnsureIndexesLocked()) return 0;
    RUN run;
    if (!FindRun(column, key, &run)) return 0;
    if (run.offsets.empty()) return 1;
    if (RefuseWrite()) return 0;
    m_undoMarks.clear();
    if (!MarkDeleted(run)) return 0;
    m_undoMarks.clear();
    UnindexRun(column, run);
    return m_open ? 1 : 0;
}

// The run of index entries whose records equal the key; empty when the column has no index,
// the table is empty or nothing equals the key. Every record of the run must be readable, so
// that nothing changes for a run that could not be deleted whole.
int CDataTable::FindRun(uint32_t column, const void* key, RUN* run) {
    run->offsets.clear();
    TABLECOLUMNINFO& keyInfo = m_columns[column];
    if (!(keyInfo.column.flags & kColumnIndexed) || m_recordCount == 0 || !keyInfo.index)
        return 1;
    KeyMaker keys;
    const IndexKey probe = keys.FromValue(keyInfo.column.type, key);
    uint32_t found;
    if (!FindKey(column, probe, &found)) return 1;
    CTableIndex& index = *keyInfo.index;
    uint32_t first = found, last = found;
    while (last + 1 < index.Size() && index.CompareAt(last + 1, probe) == 0) ++last;
    while (first > 0 && index.CompareAt(first - 1, probe) == 0) --first;
    run->first = first;
    run->offsets.reserve(last - first + 1);
    CTableRecord record;
    for (uint32_t p = first; p <= last; ++p) {
        run->offsets.push_back(index.OffsetAt(p));
        if (!ReadRecordLocked(run->offsets.back(), &record, nullptr)) return 0;
    }
    return 1;
}

// Lowers the count, writes the header and sets the deleted bit of every record of the run. A
// failure gives back the marks already set and closes the table.
int CDataTable::MarkDeleted(const RUN& run) {
    m_recordCount -= uint32_t(run.offsets.size());
    if (!WriteHeader()) return 0;
    for (uint32_t offset : run.offsets) {
        uint32_t word = 0, done = 0;
        if (!m_tbl->ReadAt(offset, &word, 4, &done) || done != 4) {
            FailAndClose();
            return 0;
        }
        word |= kDeletedBit;
        if (!m_tbl->WriteAt(offset, &word, 4)) {
            FailAndClose();
            return 0;
        }
        m_undoMarks.push_back(offset);
    }
    return 1;
}

// Takes the records of a run out of every index. The other indexes find each record by its
// value there, not by a search of every entry. A record that is not where its value says
// closes the table.
void CDataTable::UnindexRun(uint32_t column, const RUN& run) {
    KeyMaker keys;
    CTableRecord record;
    for (uint32_t c = 0; c < m_columns.size(); ++c) {
        TABLECOLUMNINFO& info = m_columns[c];
        if (c == column || !(info.column.flags & kColumnIndexed)) continue;
        if (!info.index) {
            CloseLocked();
            return;
        }
        for (uint32_t offset : run.offsets) {
            uint32_t status = 0;
            const void* field;
            uint32_t bytes, position;
            if (!ReadRecordLocked(offset, &record, &status) ||
                !FieldPtr(record.GetData(), record.GetSize(), c, &field, &bytes) ||
                !info.index->Locate(offset, keys.FromField(info.column.type, field, bytes),
                                    &position)) {
                CloseLocked();
                return;
            }
            info.index->Erase(position);
        }
    }
    CTableIndex& index = *m_columns[column].index;
    for (uint32_t p = run.first + uint32_t(run.offsets.size()); p-- > run.first;) index.Erase(p);
    m_indexDirty = true;
}

}  // namespace tablestore
