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

}  // namespace tablestore
