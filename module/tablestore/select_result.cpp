/*
 * Holds a query's rows as length-prefixed records packed back to back in one realloc'd buffer,
 * beside a copy of the column descriptors. AddRecord and AddRow append through Reserve, and
 * ReserveRows can size the buffer once ahead of them. MoveNext steps from row to row by each
 * length word, and GetValue turns a name into a column index, then FindField turns that into a
 * pointer inside the current row. Each append, and each reallocation by ReserveRows, puts the
 * cursor back before the first row, because growing the buffer can move every row.
 */
#include "module/tablestore/select_result.h"

#include <cstdlib>
#include <cstring>

namespace tablestore {

using namespace platform;

CSelectResult::~CSelectResult() { std::free(m_buffer); }

// Drops every row as well, so old rows never meet new descriptors; a null columns array gives no
// columns whatever count says.
void CSelectResult::SetColumns(const TABLECOLUMN* columns, uint32_t count) {
    std::free(m_buffer);
    m_buffer = nullptr;
    m_used = m_capacity = 0;
    m_rowCount = m_rowIndex = 0;
    m_current = nullptr;
    m_columns.assign(columns, columns + (columns ? count : 0));
}

// Room for n more bytes: the first reservation takes 32 times n, later ones grow by the larger
// of half the capacity and n.
uint8_t* CSelectResult::Reserve(uint32_t n) {
    // Example: the first 100-byte reservation gives capacity 3200; past that, a 100-byte one grows
    // it to 4800, while a 2000-byte one grows it by 2000 to 5200. The pointer returned lasts only
    // until the next growth.
    if (m_used + n > m_capacity) {
        const uint64_t grown = m_capacity == 0 ? 32ull * n
                                               : m_capacity + (m_capacity / 2 > n ? m_capacity / 2
                                                                                  : n);
        // The size is worked out in 64 bits and refused when size_t can't hold it.
        if (grown > SIZE_MAX) return nullptr;
        void* p = std::realloc(m_buffer, std::size_t(grown));
        if (p == nullptr) return nullptr;
        m_buffer = static_cast<uint8_t*>(p);
        m_capacity = grown;
    }
    uint8_t* at = m_buffer + m_used;
    m_used += n;
    return at;
}

void CSelectResult::ReserveRows(uint64_t bytes) {
    if (bytes <= m_capacity - m_used || m_used + bytes > SIZE_MAX) return;
    // Only a hint: without the memory the rows still grow one at a time.
    if (void* p = std::realloc(m_buffer, std::size_t(m_used + bytes))) {
        m_buffer = static_cast<uint8_t*>(p);
        m_capacity = m_used + bytes;
        m_current = nullptr;  // the rows may have moved
        m_rowIndex = 0;
    }
}

int CSelectResult::AddRow(const uint8_t* record, uint32_t length) {
    // Fewer than 4 bytes can't hold the length word; the copy's first word is then overwritten
    // with length, so a set deletion bit or a different stored length never reaches the row.
    if (record == nullptr || length < 4) return 0;
    uint8_t* at = Reserve(length);
    if (at == nullptr) return 0;
    std::memcpy(at, record, length);
    std::memcpy(at, &length, 4);  // bit 31 clear
    m_current = nullptr;
    m_rowIndex = 0;
    ++m_rowCount;
    return 1;
}

int CSelectResult::AddRecord(FileHandle file, uint32_t offset, bool* deleted) {
    if (deleted) *deleted = false;
    if (offset != 0xFFFFFFFF && !SeekFile(file, offset, SeekFrom::Begin)) return 0;
    uint32_t word = 0;
    if (!ReadExact(file, &word, 4)) return 0;
    // The low 31 bits give the record's length, length word included; bit 31 marks it deleted.
    const uint32_t length = word & 0x7FFFFFFFu;
    if (length < 4) return 0;
    uint64_t position = 0, size = 0;
    // The body must fit between the current position and the file's end before the buffer grows,
    // so a damaged length word can't reserve more than the file holds.
    if (!SeekFile(file, 0, SeekFrom::Current, &position) || !GetFileSize(file, &size) ||
        position + (length - 4) > size)
        return 0;
    if (word & 0x80000000u) {
        if (!SeekFile(file, length - 4, SeekFrom::Current)) return 0;
        if (deleted) *deleted = true;
        return 1;
    }
    uint8_t* at = Reserve(length);
    if (at == nullptr) return 0;
    std::memcpy(at, &length, 4);
    if (length > 4 && !ReadExact(file, at + 4, length - 4)) {
        // Gives back the reserved bytes so m_used stays at the end of the last whole row.
        m_used -= length;
        return 0;
    }
    m_current = nullptr;
    m_rowIndex = 0;
    ++m_rowCount;
    return 1;
}

// Rows lie back to back, so the current row's length word is the distance to the next one.
int CSelectResult::MoveNext() {
    if (m_current != nullptr) {
        if (m_rowIndex + 1 >= m_rowCount) return 0;
        ++m_rowIndex;
        uint32_t length;
        std::memcpy(&length, m_current, 4);
        m_current += length;
        return 1;
    }
    if (m_rowCount == 0) return 0;
    m_current = m_buffer;
    m_rowIndex = 0;
    return 1;
}

void CSelectResult::Reset() {
    m_current = nullptr;
    m_rowIndex = 0;
}

// A stored name that fills all 8 units has no terminator; it then matches a name that ends right
// after its eighth unit.
int CSelectResult::GetColumnIndex(const char16_t* name, uint32_t* index) const {
    if (name == nullptr) return 0;
    for (uint32_t i = 0; i < m_columns.size(); ++i) {
        const char16_t* own = m_columns[i].name;
        uint32_t k = 0;
        while (k < 8 && own[k] != 0 && own[k] == name[k]) ++k;
        if ((k == 8 || own[k] == 0) && name[k] == 0) {
            if (index) *index = i;
            return 1;
        }
    }
    return 0;
}

int CSelectResult::GetRow(const uint8_t** row, uint32_t* length) const {
    if (m_current == nullptr) return 0;
    *row = m_current;
    std::memcpy(length, m_current, 4);
    return 1;
}

int CSelectResult::GetFieldPtr(uint32_t column, const void** value) const {
    if (m_current == nullptr || value == nullptr) return 0;
    uint32_t size;
    std::memcpy(&size, m_current, 4);
    // FindField checks the fields against the row's own length word, so a malformed row gives 0,
    // not a pointer outside it.
    return FindField(m_current, size, uint32_t(m_columns.size()), column,
                     [this](uint32_t i) { return m_columns[i].type; }, value, nullptr)
               ? 1
               : 0;
}

int CSelectResult::GetValue(const char16_t* name, const void** value) const {
    uint32_t column;
    if (m_current == nullptr || !GetColumnIndex(name, &column)) return 0;
    return GetFieldPtr(column, value);
}

}  // namespace tablestore
