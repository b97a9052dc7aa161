// The block a module's folder hands out for a drag and receives in a drop.
//
// The host carries it inside its drag-and-drop data object (clipboard format 1) as a movable,
// zero-filled global memory block and never reads it. A module accepts a block only when it
// starts with its own class identifier.
//
//   OFFSET  SIZE    DESCRIPTION
//   0       16      class identifier of the module, binary form (GUID memory layout)
//   16      4       n: number of entries (u32, little-endian)
//   20      24*n    entries:
//     +0    4       kind (1 = catalog; a drop looks only at the low byte being non-zero)
//     +4    4       disk id
//     +8    4       reserved, 0
//     +12   4       id of the group holding the disk (0 = none)
//     +16   4       reserved, 0
//     +20   4       row index in the list the entry was dragged from (0 for a tree node)
//
// A block with one entry is 44 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr uint32_t kDragClipboardFormat = 1;
inline constexpr size_t kDragHeaderSize = 20;
inline constexpr size_t kDragEntrySize = 24;
inline constexpr uint32_t kDragKindCatalog = 1;

// A class identifier in its 16-byte binary form.
using ClassIdBytes = std::array<uint8_t, 16>;

// {7374A897-9302-423C-B57D-E95FB98FF4E6} as it lies in memory.
inline constexpr ClassIdBytes kFerraneClassIdBytes = {0x97, 0xA8, 0x74, 0x73, 0x02, 0x93,
                                                      0x3C, 0x42, 0xB5, 0x7D, 0xE9, 0x5F,
                                                      0xB9, 0x8F, 0xF4, 0xE6};

struct DRAGENTRY {
    uint32_t kind = kDragKindCatalog;
    uint32_t diskId = 0;
    uint32_t groupId = 0;
    uint32_t rowIndex = 0;
};

// Size of a block of n entries.
constexpr size_t DragBlockSize(size_t n) { return kDragHeaderSize + kDragEntrySize * n; }

// Writes a block into a buffer of exactly DragBlockSize(entries.size()) bytes (reserved fields
// written as 0).
void WriteDragBlock(const ClassIdBytes& owner, const std::vector<DRAGENTRY>& entries,
                    uint8_t* out);

enum class DragBlockRead {
    Ok,
    Foreign,  // shorter than a class identifier or another module's identifier
    Damaged,  // ours, but the count does not fit in the bytes given
};

// Reads a block of size bytes. Entries are produced only when the result is Ok; a count that
// claims more entries than the bytes hold makes the whole block Damaged.
DragBlockRead ReadDragBlock(const ClassIdBytes& owner, const void* data, size_t size,
                            std::vector<DRAGENTRY>* entries);
