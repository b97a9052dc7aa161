/*
 * Wraps the drag block in Windows global memory: NewDragData allocates a zeroed movable block of
 * DragBlockSize bytes and fills it with WriteDragBlock, and ReadDragData locks a received block
 * and parses it with ReadDragBlock. Each successful lock is unlocked before returning.
 */
#include "contract/drag_global.h"

HGLOBAL NewDragData(const ClassIdBytes& owner, const std::vector<DRAGENTRY>& entries) {
    const size_t size = DragBlockSize(entries.size());
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (block == nullptr) return nullptr;
    void* bytes = GlobalLock(block);
    if (bytes == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    WriteDragBlock(owner, entries, static_cast<uint8_t*>(bytes));
    GlobalUnlock(block);
    return block;
}

DragBlockRead ReadDragData(HGLOBAL data, const ClassIdBytes& owner,
                           std::vector<DRAGENTRY>* entries) {
    // Cleared first, so both early Foreign returns leave entries empty.
    entries->clear();
    if (data == nullptr) return DragBlockRead::Foreign;
    const SIZE_T size = GlobalSize(data);
    const void* bytes = GlobalLock(data);
    if (bytes == nullptr) return DragBlockRead::Foreign;
    const DragBlockRead result = ReadDragBlock(owner, bytes, size, entries);
    GlobalUnlock(data);
    return result;
}
