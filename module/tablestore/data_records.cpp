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
    if (record == nullptr || size < 5 || column >= m_columns.size()) return false;
    uint64_t at = 4;
    for (uint32_t i = 0;; ++i) {
        const uint32_t type = m_columns[i].column.type;
        uint64_t fieldStart = at, fieldSize;
        switch (type) {
            case kColumnInteger: fieldSize = 4; break;
            case kColumnTime: fieldSize = 8; break;
            case kColumnByte: fieldSize = 1; break;
            case kColumnText: {
                if (at + 4 > size) return false;
                const uint32_t l = LoadU32(record + at);
                if (l == 0) return false;
                fieldStart = at + 4;
                fieldSize = l;
                break;
            }
            default: return false;
        }
        if (fieldStart + fieldSize > size) return false;
        if (i == column) {
            if (value) *value = record + fieldStart;
            if (length) *length = uint32_t(fieldSize);
            return true;
        }
        at = fieldStart + fieldSize;
    }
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

// Counts the new record in, writes the header, appends the record and enters it in every
// index. Any failure after the header write closes the table.
int CDataTable::AppendRecord(CTableRecord& record) {
    // Record offsets are 32-bit: a table that would grow past them refuses the record.
    if (m_tbl->Size() + record.GetSize() > 0x7FFFFFFFull) return 0;
    KeyMaker& keys = *m_keys;
    keys.Refresh();
    // A text lands anywhere in its index: the entries its search will meet are fetched from
    // memory while the record is written.
    for (uint32_t c = 0; c < m_columns.size(); ++c) {
        const TABLECOLUMNINFO& info = m_columns[c];
        const void* field;
        uint32_t bytes;
        if ((info.column.flags & kColumnIndexed) && info.column.type == kColumnText && info.index &&
            FieldPtr(record.GetData(), record.GetSize(), c, &field, &bytes))
            info.index->Prefetch(keys.FromField(info.column.type, field, bytes));
    }
    ++m_recordCount;
    if (!ChangeHeader()) return 0;
    uint64_t offset = 0;
    if (!m_tbl->Append(record.GetData(), record.GetSize(), &offset) || offset > 0xFFFFFFFFull) {
        FailAndClose();
        return 0;
    }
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
        info.index->Insert(position, uint32_t(offset), key, true);
        if (m_recordCount > info.capacity) info.capacity = m_recordCount / 5 + m_recordCount + 1;
        m_indexDirty = true;
    }
    return 1;
}

int CDataTable::Insert(uint32_t count, const TABLEVALUE* values) {
    std::lock_guard lock(m_lock);
    if (!m_open || (values == nullptr && count != 0)) return 0;
    if (!EnsureIndexesLocked()) return 0;
    if (!BuildRecord(count, values, nullptr, &m_building)) return 0;
    return AppendRecord(m_building);
}

int CDataTable::Update(const char16_t* keyColumn, const void* key, uint32_t count,
                       const TABLEVALUE* values) {
    std::lock_guard lock(m_lock);
    if (!m_open || key == nullptr || (values == nullptr && count != 0)) return 0;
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
    // The old records come back if the new one cannot be added.
    m_undoMarks.clear();
    m_keepUndo = true;
    const int deleted = DeleteLocked(column, key);
    m_keepUndo = false;
    if (!deleted) return 0;
    const int appended = AppendRecord(record);
    m_undoMarks.clear();
    return appended;
}

int CDataTable::Delete(const char16_t* keyColumn, const void* key) {
    std::lock_guard lock(m_lock);
    if (!m_open || key == nullptr) return 0;
    uint32_t column;
    if (!LookupColumn(keyColumn, &column)) return 0;
    if (!EnsureIndexesLocked()) return 0;
    m_undoMarks.clear();
    return DeleteLocked(column, key);
}

int CDataTable::DeleteLocked(uint32_t column, const void* key) {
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

    // Every record of the run must be readable before anything changes.
    std::vector<uint32_t> offsets;
    offsets.reserve(last - first + 1);
    CTableRecord record;
    for (uint32_t p = first; p <= last; ++p) {
        offsets.push_back(index.OffsetAt(p));
        if (!ReadRecordLocked(offsets.back(), &record, nullptr)) return 0;
    }
    m_recordCount -= uint32_t(offsets.size());
    if (!WriteHeader()) return 0;
    for (uint32_t offset : offsets) {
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
    // The other indexes find each record by its value there, not by a search of every entry.
    for (uint32_t c = 0; c < m_columns.size(); ++c) {
        TABLECOLUMNINFO& info = m_columns[c];
        if (c == column || !(info.column.flags & kColumnIndexed)) continue;
        if (!info.index) {
            FailAndClose();
            return 0;
        }
        for (uint32_t offset : offsets) {
            uint32_t status = 0;
            const void* field;
            uint32_t bytes, position;
            if (!ReadRecordLocked(offset, &record, &status) ||
                !FieldPtr(record.GetData(), record.GetSize(), c, &field, &bytes) ||
                !info.index->Locate(offset, keys.FromField(info.column.type, field, bytes),
                                    &position)) {
                FailAndClose();
                return 0;
            }
            info.index->Erase(position);
        }
    }
    for (uint32_t p = last + 1; p-- > first;) index.Erase(p);
    m_indexDirty = true;
    if (!m_keepUndo) m_undoMarks.clear();
    return 1;
}

}  // namespace tablestore
