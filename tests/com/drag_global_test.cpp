// Drag blocks in global memory: what a folder hands to the host and gets back in a drop.
#include <windows.h>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "contract/drag_global.h"

namespace {

TEST(DragGlobal, BlockIsMovableAndReadsBackWithinItsRealSize) {
    const std::vector<DRAGENTRY> entries = {{1, 42, 7, 0}};
    HGLOBAL block = NewDragData(kFerraneClassIdBytes, entries);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u) << "left unlocked";
    // One entry makes a 44-byte block: a 16-byte class identifier, a 4-byte count and one 24-byte
    // entry. The test checks "at least" because a global block may be larger than requested.
    EXPECT_GE(GlobalSize(block), 44u);

    std::vector<DRAGENTRY> read;
    ASSERT_EQ(ReadDragData(block, kFerraneClassIdBytes, &read), DragBlockRead::Ok);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].diskId, 42u);
    EXPECT_EQ(read[0].groupId, 7u);

    // Another module's block is not ours to read.
    ClassIdBytes other = kFerraneClassIdBytes;
    // One flipped identifier bit is enough for the reader to refuse the block and leave the output
    // empty.
    other[0] ^= 1;
    EXPECT_EQ(ReadDragData(block, other, &read), DragBlockRead::Foreign);
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(GlobalFree(block), nullptr);

    // A null handle reads as foreign, not damaged.
    EXPECT_EQ(ReadDragData(nullptr, kFerraneClassIdBytes, &read), DragBlockRead::Foreign);
}

TEST(DragGlobal, CountBeyondTheBlockIsDamaged) {
    HGLOBAL block = NewDragData(kFerraneClassIdBytes, {{1, 1, 0, 0}});
    ASSERT_NE(block, nullptr);
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    const uint32_t huge = 1000000;
    // Offset 16 holds the entry count. A million entries in a 44-byte block must read as damaged,
    // never past the memory.
    std::memcpy(bytes + 16, &huge, 4);
    GlobalUnlock(block);
    std::vector<DRAGENTRY> read;
    EXPECT_EQ(ReadDragData(block, kFerraneClassIdBytes, &read), DragBlockRead::Damaged);
    GlobalFree(block);
}

}  // namespace
