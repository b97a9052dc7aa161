// Column descriptors and the values that pass in and out of the table store.
#pragma once

#include <cstdint>
#include <cstring>

namespace tablestore {

// Column types (TABLECOLUMN::type).
enum : uint32_t {
    kColumnInteger = 0,  // 4 bytes, unsigned
    kColumnText = 1,     // 4-byte byte length L (terminator included), then L bytes of UTF-16LE
    kColumnTime = 2,     // 8 bytes, a FILETIME
    kColumnByte = 3,     // 1 byte, unsigned
};

// Column flags (TABLECOLUMN::flags).
enum : uint32_t {
    kColumnIndexed = 1,     // has a sorted index; only such columns can be searched by value
    kColumnMarked = 2,      // carried for the catalog, no meaning here
    kColumnAutoNumber = 4,  // a missing integer/byte value becomes the greatest value + 1
    kColumnRequired = 8,    // 0, an empty text or a missing value is refused
};

// One column descriptor, stored in the .tbl file exactly like this (24 bytes, little-endian).
//
//   OFFSET SIZE DESCRIPTION
//   0      16   name: UTF-16, NUL-terminated, at most 7 characters
//   16     4    type (kColumn...)
//   20     4    flags (kColumn...)
struct TABLECOLUMN {
    char16_t name[8];
    uint32_t type;
    uint32_t flags;
};
static_assert(sizeof(TABLECOLUMN) == 24, "TABLECOLUMN is stored as 24 bytes");

// One (column name, value) pair of Insert and Update. value points at a uint32_t (integer), a
// NUL-terminated char16_t text, a platform::FileTime (time) or a uint8_t (byte).
struct TABLEVALUE {
    const char16_t* name;
    const void* value;
};

// Values that the store hands out point straight into record bytes and may be unaligned:
// read them with these.
inline uint32_t LoadU32(const void* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint64_t LoadU64(const void* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline uint8_t LoadU8(const void* p) { return *static_cast<const uint8_t*>(p); }

// Whether two descriptors describe the same column (bytes after a name's terminator carry no
// meaning).
inline bool SameColumn(const TABLECOLUMN& a, const TABLECOLUMN& b) {
    for (uint32_t k = 0; k < 8; ++k) {
        if (a.name[k] != b.name[k]) return false;
        if (a.name[k] == 0) break;
    }
    return a.type == b.type && a.flags == b.flags;
}

// Finds a column's field in a record (its length word included in size) by stepping over the
// fields before it. Every field up to the wanted one must lie wholly inside the record, and a
// text must be a whole number of units ending in its terminator, so that a reader of the
// NUL-terminated value never leaves the record. *value points at the value (past a text's
// length), *length gets the value's bytes. False for a malformed record.
template <typename ColumnAt>
bool FindField(const uint8_t* record, uint32_t size, uint32_t columns, uint32_t column,
               ColumnAt typeOf, const void** value, uint32_t* length) {
    if (record == nullptr || size < 5 || column >= columns) return false;
    uint64_t at = 4;
    for (uint32_t i = 0;; ++i) {
        uint64_t start = at, bytes;
        switch (typeOf(i)) {
            case kColumnInteger: bytes = 4; break;
            case kColumnTime: bytes = 8; break;
            case kColumnByte: bytes = 1; break;
            case kColumnText: {
                if (at + 4 > size) return false;
                bytes = LoadU32(record + at);
                start = at + 4;
                if (bytes < 2 || bytes % 2 != 0 || start + bytes > size) return false;
                if ((record[start + bytes - 2] | record[start + bytes - 1]) != 0) return false;
                break;
            }
            default: return false;
        }
        if (start + bytes > size) return false;
        if (i == column) {
            if (value) *value = record + start;
            if (length) *length = uint32_t(bytes);
            return true;
        }
        at = start + bytes;
    }
}

}  // namespace tablestore
