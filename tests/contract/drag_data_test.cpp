/*
 * Checks the byte layout WriteDragBlock produces and how ReadDragBlock classifies blocks. Block
 * sizes a buffer with DragBlockSize, prefills it with 0xCC so that skipped bytes stand out, and
 * writes the entries behind an owner's class identifier. Reads use exact-size heap copies, so a
 * read past the given bytes can be caught.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "contract/drag_data.h"

namespace {

// Assembles a little-endian 32-bit value from four bytes, whatever the host's byte order.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

std::vector<uint8_t> Block(const std::vector<DRAGENTRY>& entries,
                           const ClassIdBytes& owner = kFerraneClassIdBytes) {
    std::vector<uint8_t> bytes(DragBlockSize(entries.size()), 0xCC);
    WriteDragBlock(owner, entries, bytes.data());
    return bytes;
}

TEST(DragBlock, OneEntryIsFortyFourBytesAtTheDocumentedOffsets) {
    // One entry: 16 identifier bytes, a 4-byte count, then six 4-byte fields, 44 bytes in all.
    const std::vector<uint8_t> b = Block({{1, 0x11223344, 77, 5}});
    ASSERT_EQ(b.size(), 44u);
    // {7374A897-9302-423C-B57D-E95FB98FF4E6} in its binary (GUID) form.
    const uint8_t clsid[16] = {0x97, 0xA8, 0x74, 0x73, 0x02, 0x93, 0x3C, 0x42,
                               0xB5, 0x7D, 0xE9, 0x5F, 0xB9, 0x8F, 0xF4, 0xE6};
    EXPECT_EQ(std::memcmp(b.data(), clsid, 16), 0);
    EXPECT_EQ(U32At(b, 16), 1u) << "count";
    EXPECT_EQ(U32At(b, 20), 1u) << "kind";
    EXPECT_EQ(U32At(b, 24), 0x11223344u) << "disk id";
    // Reserved fields must be written as zero, not left at the 0xCC fill.
    EXPECT_EQ(U32At(b, 28), 0u) << "reserved";
    EXPECT_EQ(U32At(b, 32), 77u) << "group id";
    EXPECT_EQ(U32At(b, 36), 0u) << "reserved";
    EXPECT_EQ(U32At(b, 40), 5u) << "row index";
}

TEST(DragBlock, ReadsBackWhatWasWritten) {
    const std::vector<DRAGENTRY> entries = {{1, 10, 0, 0}, {1, 11, 3, 1}, {0x101, 12, 3, 2}};
    const std::vector<uint8_t> b = Block(entries);
    std::vector<DRAGENTRY> read;
    ASSERT_EQ(ReadDragBlock(kFerraneClassIdBytes, b.data(), b.size(), &read), DragBlockRead::Ok);
    ASSERT_EQ(read.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(read[i].kind, entries[i].kind) << i;
        EXPECT_EQ(read[i].diskId, entries[i].diskId) << i;
        EXPECT_EQ(read[i].groupId, entries[i].groupId) << i;
        EXPECT_EQ(read[i].rowIndex, entries[i].rowIndex) << i;
    }
}

TEST(DragBlock, RejectsForeignAndDamagedBlocks) {
    const std::vector<uint8_t> good = Block({{1, 10, 0, 0}, {1, 11, 0, 1}});
    ClassIdBytes other = kFerraneClassIdBytes;
    // Changing the last identifier byte is enough to make a block foreign.
    other[15] ^= 0xFF;

    // Overwrites the little-endian count at offset 16 in a copy of the two-entry block.
    auto withCount = [&](uint32_t n) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; ++i) b[16 + i] = uint8_t(n >> (8 * i));
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        DragBlockRead result;
    };
    // Fewer than 16 bytes cannot hold an identifier, so the block reads as foreign. Once the
    // identifier matches, a cut-off count or a count whose entries do not fit reads as damaged,
    // and that includes 0xFFFFFFFF.
    const Case cases[] = {
        {"another module's identifier", Block({{1, 10, 0, 0}}, other), DragBlockRead::Foreign},
        {"shorter than an identifier", std::vector<uint8_t>(good.begin(), good.begin() + 15),
         DragBlockRead::Foreign},
        {"empty", {}, DragBlockRead::Foreign},
        {"count cut off", std::vector<uint8_t>(good.begin(), good.begin() + 18),
         DragBlockRead::Damaged},
        {"count larger than the entries", withCount(3), DragBlockRead::Damaged},
        {"count that overflows a size", withCount(0xFFFFFFFF), DragBlockRead::Damaged},
        {"last entry cut short", std::vector<uint8_t>(good.begin(), good.end() - 1),
         DragBlockRead::Damaged},
        {"no entries", withCount(0), DragBlockRead::Ok},
        {"extra bytes after the entries (global blocks round up)", [&] {
             std::vector<uint8_t> b = good;
             // Trailing bytes must be accepted because a global block can be larger than the size
             // requested.
             b.resize(b.size() + 16);
             return b;
         }(), DragBlockRead::Ok},
    };
    for (const Case& c : cases) {
        // Starts with one element, so it shows whether a failed read clears the output.
        std::vector<DRAGENTRY> read(1);
        std::vector<uint8_t> exact(c.bytes);
        exact.shrink_to_fit();
        EXPECT_EQ(ReadDragBlock(kFerraneClassIdBytes, exact.data(), exact.size(), &read),
                  c.result)
            << c.what;
        if (c.result != DragBlockRead::Ok) {
            EXPECT_TRUE(read.empty()) << c.what;
        }
    }
}

}  // namespace
