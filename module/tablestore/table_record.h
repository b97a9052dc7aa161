// A growable byte buffer that holds one record while it is built or read.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tablestore {

class CTableRecord {
public:
    CTableRecord() = default;
    CTableRecord(const CTableRecord&) = delete;
    CTableRecord& operator=(const CTableRecord&) = delete;
    ~CTableRecord() { Clear(); }

    // Sizes the buffer to exactly n bytes, keeping what fits; false when memory runs out or n
    // is longer than a record can be (2^31 - 1).
    bool SetSize(uint32_t n);
    // Grows by n bytes copied from bytes; n = 0 succeeds without change. Records are built
    // field by field, so the common case of enough room stays inline.
    bool Append(const void* bytes, uint32_t n) {
        if (n == 0) return true;
        if (n > m_capacity - m_size) return Grow(bytes, n);
        std::memcpy(m_data + m_size, bytes, n);
        m_size += n;
        return true;
    }
    uint32_t GetSize() const { return m_size; }
    uint8_t* GetData() { return m_data; }
    const uint8_t* GetData() const { return m_data; }
    void Clear();

private:
    bool Grow(const void* bytes, uint32_t n);

    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
    uint32_t m_capacity = 0;
};

}  // namespace tablestore
