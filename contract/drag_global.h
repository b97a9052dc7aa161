// Drag data blocks in global memory, as folders hand them out and receive them (Windows only).
// The layout is in drag_data.h.
#pragma once

#include <windows.h>

#include <vector>

#include "contract/drag_data.h"

// A new movable, zero-filled global block holding the entries; the taker frees it with
// GlobalFree. Null when the memory cannot be had.
HGLOBAL NewDragData(const ClassIdBytes& owner, const std::vector<DRAGENTRY>& entries);

// Reads a block received in a drag or drop, bounded by the block's real size (GlobalSize).
// A null or unlockable handle reads as Foreign.
DragBlockRead ReadDragData(HGLOBAL data, const ClassIdBytes& owner,
                           std::vector<DRAGENTRY>* entries);
