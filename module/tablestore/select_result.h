// The rows a query returns: a self-contained copy of the matching records with the table's
// column descriptors, walked row by row and read by column name. A result never refers back to
// its table, so it stays valid while the table changes, is closed or is deleted.
#pragma once

#include <cstdint>
#include <vector>

#include "module/tablestore/table_column.h"
#include "platform/file.h"

namespace tablestore {

class CSelectResult {
public:
    CSelectResult() = default;
    CSelectResult(const CSelectResult&) = delete;
    CSelectResult& operator=(const CSelectResult&) = delete;
    virtual ~CSelectResult();

    // Empties the result and copies the descriptors.
    void SetColumns(const TABLECOLUMN* columns, uint32_t count);
    // Appends the record at offset of an open .tbl file (0xFFFFFFFF: at the file's current
    // position) as a row; a deleted record is stepped over and reported in *deleted instead.
    int AddRecord(platform::FileHandle file, uint32_t offset, bool* deleted);
    // Appends one row given as its bytes (length word first); the store's own copy path.
    int AddRow(const uint8_t* record, uint32_t length);
    // Makes room for rows of this many bytes in all, so that a large result grows once.
    void ReserveRows(uint64_t bytes);

    // Steps to the next row, the first one on the first call; 0 when there is none.
    int MoveNext();
    // Goes back before the first row.
    void Reset();
    uint32_t GetCount() const { return m_rowCount; }

    // The current row's value in a column, found by exact (case-sensitive) name; the pointer
    // has the form of CDataTable::GetFieldPtr and lives as long as the result.
    int GetValue(const char16_t* name, const void** value) const;
    int GetColumnIndex(const char16_t* name, uint32_t* index) const;
    int GetFieldPtr(uint32_t column, const void** value) const;

    // The current row's bytes, length word first.
    int GetRow(const uint8_t** row, uint32_t* length) const;

    uint32_t GetColumnCount() const { return uint32_t(m_columns.size()); }
    const TABLECOLUMN& GetColumn(uint32_t i) const { return m_columns[i]; }

private:
    uint8_t* Reserve(uint32_t n);

    std::vector<TABLECOLUMN> m_columns;
    const uint8_t* m_current = nullptr;
    uint8_t* m_buffer = nullptr;
    uint64_t m_used = 0;
    uint64_t m_capacity = 0;
    uint32_t m_rowCount = 0;
    uint32_t m_rowIndex = 0;
};

// Owns one result and destroys it with itself.
class CSelectResultPtr {
public:
    CSelectResultPtr() = default;
    explicit CSelectResultPtr(CSelectResult* result) : m_result(result) {}
    CSelectResultPtr(const CSelectResultPtr&) = delete;
    CSelectResultPtr& operator=(const CSelectResultPtr&) = delete;
    ~CSelectResultPtr() { delete m_result; }

    void Reset(CSelectResult* result = nullptr) {
        if (result != m_result) delete m_result;
        m_result = result;
    }
    CSelectResult* Release() {
        CSelectResult* r = m_result;
        m_result = nullptr;
        return r;
    }
    CSelectResult* Get() const { return m_result; }
    CSelectResult* operator->() const { return m_result; }
    explicit operator bool() const { return m_result != nullptr; }

private:
    CSelectResult* m_result = nullptr;
};

}  // namespace tablestore
