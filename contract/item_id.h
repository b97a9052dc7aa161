// Item identifier lists: how a module names its objects to the host.
//
// A list is a run of size-prefixed items ended by a 2-byte zero, laid out like a shell item-ID
// list. Lists are byte data with no alignment: every field is read byte-wise.
//
//   OFFSET  SIZE    DESCRIPTION
//   0       2       cb: size of the item in bytes, cb itself included (u16, little-endian)
//   2       cb-2    payload, opaque to the host
//   ...             further items, no padding
//   end     2       terminator: a u16 0
//
// Total size = sum of the items' cb + 2; a null list has size 0; the bare terminator has size 2.
// A list is one block from the task allocator (platform::TaskAlloc, CoTaskMemAlloc on Windows);
// whoever receives one through the contract owns it and frees it with TaskFree/CoTaskMemFree.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// One item; a list is a pointer to its first item. Packed, so any address is a valid one.
struct DCITEMID {
    uint16_t cb;
    uint8_t abID[1];
};
#pragma pack(pop)

// Size of the terminator and of the cb field.
inline constexpr uint32_t kItemIdTerminatorSize = 2;

// Total size of a list including its terminator; 0 for a null list. A list with an item whose
// cb is 1 is malformed (it cannot hold its own size) and also gives 0.
uint32_t GetItemIdListSize(const DCITEMID* list);

// True when both lists are non-null, have the same total size and the same bytes up to and
// including the terminator.
bool IsEqualItemIdList(const DCITEMID* a, const DCITEMID* b);

// True when both items are non-null, their cb fields are equal and their first cb bytes too.
bool IsEqualItemId(const DCITEMID* a, const DCITEMID* b);

// Checks bytes received from outside (a file, a message) before they are used as a list: true
// when a well-formed list, terminator included, fits in the first n bytes. *listSize (optional)
// receives its total size.
bool IsValidItemIdList(const void* bytes, size_t n, uint32_t* listSize = nullptr);

// Builds lists (as owner, ending with Free or Detach) and walks lists it does not own (Attach,
// Next, then Detach). The destructor frees nothing: a list is freed only by Free.
class CItemId {
public:
    CItemId() = default;
    CItemId(const CItemId&) = delete;
    CItemId& operator=(const CItemId&) = delete;
    virtual ~CItemId() = default;

    // The held list (null when empty); still owned by the holder's user.
    DCITEMID* Get() const { return m_list; }

    // Returns the held list and forgets it without freeing it.
    DCITEMID* Detach();
    // Frees the held list with the task allocator.
    void Free();
    // Holds list from now on; a list held before is dropped without being freed.
    void Attach(DCITEMID* list);

    // Walks the held list: the first call returns the first item, each further call the next
    // one; null at the terminator (and on every later call) or when nothing is held.
    DCITEMID* Next();
    // Starts the walk again at the first item.
    void Reset() { m_cursor = nullptr; }

    // Grow the list by one item (its first cb bytes) in front of or after the existing items;
    // an empty holder starts a new list. False when the item is null or malformed or the
    // memory cannot be had; the held list is then left exactly as it was.
    bool Prepend(const DCITEMID* item);
    bool Append(const DCITEMID* item);
    // Appends every item of another list; the result ends with one terminator. False for a
    // null or malformed list or when the memory cannot be had (the held list is kept).
    bool AppendList(const DCITEMID* list);

private:
    bool Insert(const void* bytes, uint32_t n, bool atFront);

    DCITEMID* m_list = nullptr;
    DCITEMID* m_cursor = nullptr;
};
