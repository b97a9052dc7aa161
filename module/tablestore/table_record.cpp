/*
 * Grows and frees the buffer behind CTableRecord with realloc, keeping size and capacity under
 * 2^31.
 */
#include "module/tablestore/table_record.h"

#include <cstring>

namespace tablestore {

bool CTableRecord::SetSize(uint32_t n) {
    if (n > 0x7FFFFFFF) return false;  // longer than any record; keeps Append's limit
    if (n > m_capacity) {
        // Grows to exactly n and never shrinks; bytes past the old size are left unset.
        void* grown = std::realloc(m_data, n);
        if (grown == nullptr) return false;
        m_data = static_cast<uint8_t*>(grown);
        m_capacity = n;
    }
    m_size = n;
    return true;
}

bool CTableRecord::Grow(const void* bytes, uint32_t n) {
    const uint32_t at = m_size;
    if (uint64_t(at) + n > 0x7FFFFFFF) return false;
    if (at + n > m_capacity) {
        uint32_t capacity = m_capacity < 64 ? 64 : m_capacity;
        while (capacity < at + n) capacity = capacity > 0x3FFFFFFF ? at + n : capacity * 2;
        void* grown = std::realloc(m_data, capacity);
        if (grown == nullptr) return false;
        m_data = static_cast<uint8_t*>(grown);
        m_capacity = capacity;
    }
    std::memcpy(m_data + at, bytes, n);
    m_size = at + n;
    return true;
}

void CTableRecord::Clear() {
    std::free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}

}  // namespace tablestore
