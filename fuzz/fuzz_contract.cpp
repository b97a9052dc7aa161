// Bytes that reach the module from outside the process: a drop carries whatever another
// program put under clipboard format 1 (plain text, usually), and item lists may come back
// from storage. Reading them must stay inside the bytes given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "contract/drag_data.h"
#include "contract/item_id.h"
#include "platform/process.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that any read past the end is caught by the sanitizer.
    std::vector<uint8_t> bytes(data, data + size);
    bytes.shrink_to_fit();

    std::vector<DRAGENTRY> entries;
    if (ReadDragBlock(kFerraneClassIdBytes, bytes.data(), bytes.size(), &entries) ==
        DragBlockRead::Ok) {
        std::vector<uint8_t> again(DragBlockSize(entries.size()));
        WriteDragBlock(kFerraneClassIdBytes, entries, again.data());
        if (std::memcmp(again.data(), bytes.data(), 20) != 0) __builtin_trap();
    }
    // The same bytes with our identifier in front, so that the count and entries get read.
    std::vector<uint8_t> ours(kFerraneClassIdBytes.begin(), kFerraneClassIdBytes.end());
    ours.insert(ours.end(), bytes.begin(), bytes.end());
    ours.shrink_to_fit();
    ReadDragBlock(kFerraneClassIdBytes, ours.data(), ours.size(), &entries);

    uint32_t listSize = 0;
    if (IsValidItemIdList(bytes.data(), bytes.size(), &listSize)) {
        const auto* list = reinterpret_cast<const DCITEMID*>(bytes.data());
        if (GetItemIdListSize(list) != listSize) __builtin_trap();
        // Rebuild the list item by item and compare.
        CItemId walker;
        walker.Attach(const_cast<DCITEMID*>(list));
        CItemId copy;
        while (const DCITEMID* item = walker.Next()) {
            if (!copy.Append(item)) break;
        }
        walker.Detach();
        if (copy.Get() != nullptr && !IsEqualItemIdList(copy.Get(), list)) __builtin_trap();
        copy.Free();
    }
    return 0;
}
