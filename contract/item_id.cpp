#include "contract/item_id.h"

#include <cstring>

#include "platform/process.h"

namespace {

uint16_t ReadCb(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return uint16_t(b[0] | b[1] << 8);
}

void WriteTerminator(uint8_t* p) { p[0] = p[1] = 0; }

// Size of a well-formed list, or 0 (null or an item with cb 1, which cannot hold itself).
uint32_t ListSize(const DCITEMID* list) {
    if (list == nullptr) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(list);
    uint32_t size = 0;
    for (;;) {
        const uint16_t cb = ReadCb(p + size);
        if (cb == 0) return size + kItemIdTerminatorSize;
        if (cb < kItemIdTerminatorSize) return 0;
        size += cb;
    }
}

}  // namespace

uint32_t GetItemIdListSize(const DCITEMID* list) { return ListSize(list); }

bool IsEqualItemIdList(const DCITEMID* a, const DCITEMID* b) {
    if (a == nullptr || b == nullptr) return false;
    const uint32_t size = ListSize(a);
    return size != 0 && size == ListSize(b) && std::memcmp(a, b, size) == 0;
}

bool IsEqualItemId(const DCITEMID* a, const DCITEMID* b) {
    if (a == nullptr || b == nullptr) return false;
    const uint16_t cb = ReadCb(a);
    return cb == ReadCb(b) && std::memcmp(a, b, cb) == 0;
}

bool IsValidItemIdList(const void* bytes, size_t n, uint32_t* listSize) {
    if (bytes == nullptr) return false;
    const auto* p = static_cast<const uint8_t*>(bytes);
    size_t at = 0;
    while (n - at >= kItemIdTerminatorSize) {
        const uint16_t cb = ReadCb(p + at);
        if (cb == 0) {
            if (listSize != nullptr) *listSize = uint32_t(at + kItemIdTerminatorSize);
            return true;
        }
        if (cb < kItemIdTerminatorSize || cb > n - at) return false;
        at += cb;
    }
    return false;
}

DCITEMID* CItemId::Detach() {
    DCITEMID* list = m_list;
    m_list = nullptr;
    m_cursor = nullptr;
    return list;
}

void CItemId::Free() {
    platform::TaskFree(m_list);
    m_list = nullptr;
    m_cursor = nullptr;
}

void CItemId::Attach(DCITEMID* list) {
    m_list = list;
    m_cursor = nullptr;
}

DCITEMID* CItemId::Next() {
    if (m_list == nullptr) return nullptr;
    if (m_cursor == nullptr) m_cursor = m_list;
    const uint16_t cb = ReadCb(m_cursor);
    // The cursor stays on the terminator (or on a malformed item) so that every later call
    // answers null as well.
    if (cb < kItemIdTerminatorSize) return nullptr;
    DCITEMID* item = m_cursor;
    m_cursor = reinterpret_cast<DCITEMID*>(reinterpret_cast<uint8_t*>(m_cursor) + cb);
    return item;
}

bool CItemId::Prepend(const DCITEMID* item) {
    if (item == nullptr || ReadCb(item) < kItemIdTerminatorSize) return false;
    return Insert(item, ReadCb(item), true);
}

bool CItemId::Append(const DCITEMID* item) {
    if (item == nullptr || ReadCb(item) < kItemIdTerminatorSize) return false;
    return Insert(item, ReadCb(item), false);
}

bool CItemId::AppendList(const DCITEMID* list) {
    const uint32_t size = ListSize(list);
    if (size == 0) return false;
    return Insert(list, size - kItemIdTerminatorSize, false);
}

// Inserts n bytes of whole items in front of or after the held items and rewrites the
// terminator. On failure the held list is untouched.
bool CItemId::Insert(const void* bytes, uint32_t n, bool atFront) {
    uint32_t oldSize = 0;
    if (m_list != nullptr) {
        oldSize = ListSize(m_list);
        if (oldSize == 0) return false;
    }
    const uint32_t oldItems = oldSize == 0 ? 0 : oldSize - kItemIdTerminatorSize;
    const uint32_t newSize = oldItems + n + kItemIdTerminatorSize;
    // bytes may point into the held list itself (one of its own items), which the
    // reallocation moves: remember where it lies in the list.
    const auto* source = static_cast<const uint8_t*>(bytes);
    const auto* held = reinterpret_cast<const uint8_t*>(m_list);
    const bool inside = m_list != nullptr && source >= held && source < held + oldSize;
    const std::ptrdiff_t sourceOffset = inside ? source - held : 0;
    const std::ptrdiff_t cursorOffset =
        m_cursor == nullptr ? -1 : reinterpret_cast<const uint8_t*>(m_cursor) - held;
    auto* grown = static_cast<uint8_t*>(platform::TaskRealloc(m_list, newSize));
    if (grown == nullptr) return false;
    if (atFront) {
        std::memmove(grown + n, grown, oldItems);
        std::memcpy(grown, inside ? grown + n + sourceOffset : source, n);
    } else {
        std::memcpy(grown + oldItems, inside ? grown + sourceOffset : source, n);
    }
    WriteTerminator(grown + oldItems + n);
    m_list = reinterpret_cast<DCITEMID*>(grown);
    if (cursorOffset >= 0) {
        m_cursor = reinterpret_cast<DCITEMID*>(grown + cursorOffset + (atFront ? n : 0));
    }
    return true;
}
