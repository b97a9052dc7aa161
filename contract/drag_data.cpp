/*
 * Writes and reads the drag block laid out in drag_data.h byte by byte in little-endian order, so
 * the bytes do not depend on the machine. WriteDragBlock zero-fills first; ReadDragBlock checks
 * the owner, then the header, then the count before reading entries.
 */
#include "contract/drag_data.h"

#include <cstring>

namespace {

// Low byte first: 0x01020304 is stored as 04 03 02 01.
void PutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void WriteDragBlock(const ClassIdBytes& owner, const std::vector<DRAGENTRY>& entries,
                    uint8_t* out) {
    // Leaves the reserved fields at +8 and +16 as 0; out must hold exactly this many bytes.
    std::memset(out, 0, DragBlockSize(entries.size()));
    std::memcpy(out, owner.data(), owner.size());
    PutU32(out + 16, uint32_t(entries.size()));
    uint8_t* p = out + kDragHeaderSize;
    for (const DRAGENTRY& e : entries) {
        PutU32(p + 0, e.kind);
        PutU32(p + 4, e.diskId);
        PutU32(p + 12, e.groupId);
        PutU32(p + 20, e.rowIndex);
        p += kDragEntrySize;
    }
}

DragBlockRead ReadDragBlock(const ClassIdBytes& owner, const void* data, size_t size,
                            std::vector<DRAGENTRY>* entries) {
    entries->clear();
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Foreign is decided before Damaged: a block too short for an identifier, or carrying another
    // one, is not this owner's.
    if (bytes == nullptr || size < owner.size() ||
        std::memcmp(bytes, owner.data(), owner.size()) != 0) {
        return DragBlockRead::Foreign;
    }
    if (size < kDragHeaderSize) return DragBlockRead::Damaged;
    const uint32_t count = GetU32(bytes + 16);
    // Compared as a count so that a huge n cannot overflow the size computation.
    if (count > (size - kDragHeaderSize) / kDragEntrySize) return DragBlockRead::Damaged;
    // Example: 44 bytes allow (44 - 20) / 24 = 1 entry; bytes past the counted entries are
    // ignored.
    entries->resize(count);
    const uint8_t* p = bytes + kDragHeaderSize;
    for (DRAGENTRY& e : *entries) {
        e.kind = GetU32(p + 0);
        e.diskId = GetU32(p + 4);
        e.groupId = GetU32(p + 12);
        e.rowIndex = GetU32(p + 20);
        p += kDragEntrySize;
    }
    return DragBlockRead::Ok;
}
