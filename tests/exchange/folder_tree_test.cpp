// Reading the folder trees of version 2.1 export files, sound and damaged.
#include <gtest/gtest.h>

#include <vector>

#include "module/exchange/export_file.h"
#include "tests/exchange/exchange_fixture.h"

namespace {

// One 2.1 tree record before encoding. Its child offset is written as 0xFFFFFFFF, meaning no
// children, until Link patches it.
struct Item21 {
    uint8_t kind;
    uint8_t flag;  // byte 3: with the kind, non-zero means "has a child list"
    std::string name;
    uint64_t size = 0;
    uint64_t date = 0;
};

// The list's offset from the start of the data block, counting the 12 leading bytes, and the
// offset at which each of its records keeps its child offset.
struct List21 {
    uint32_t offset;
    std::vector<uint32_t> childFields;  // where each item's child offset sits
};

// A 2.1 data block: 12 unused bytes, then lists appended in order; the first is the root.
class Data21 {
public:
    // Appends a list: the item count and a zero word, then one record per item of 24 bytes plus
    // the name. A record holds length (24 + name size), kind, flag, child offset, size, date and
    // name.
    List21 AddList(const std::vector<Item21>& items) {
        List21 list{uint32_t(m_data.size()), {}};
        Bytes b;
        b.U32(uint32_t(items.size())).U32(0);
        for (const Item21& item : items) {
            // The record begins at m_data.size() + b.Size(); its child offset sits 4 bytes in,
            // after length, kind and flag.
            list.childFields.push_back(uint32_t(m_data.size() + b.Size() + 4));
            b.U16(uint16_t(24 + item.name.size())).U8(item.kind).U8(item.flag).U32(0xFFFFFFFF)
                .U64(item.size).U64(item.date).Raw(item.name);
        }
        m_data += b.Str();
        return list;
    }
    // Overwrites the 4 bytes at position at with value, least significant byte first.
    void Patch(uint32_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) m_data[at + i] = char(value >> (8 * i));
    }
    // Points the item-th record of parent at child's list.
    void Link(const List21& parent, size_t item, const List21& child) {
        Patch(parent.childFields[item], child.offset);
    }
    std::string& Data() { return m_data; }

private:
    // Lists start after 12 zero bytes, so the first list, the root, is at offset 12.
    std::string m_data = std::string(12, '\0');
};

struct Row {
    uint32_t id;
    uint8_t type;
    std::u16string name;
    uint64_t size;
    uint64_t date;
    uint32_t parent;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << "{" << r.id << " type " << int(r.type) << " '" << platform::ToUtf8(r.name)
              << "' size " << r.size << " date " << r.date << " parent " << r.parent << "}";
}

class RecordingSink : public IFolderTreeSink {
public:
    // Numbers items 1, 2, ... in call order and returns that number as the id that later items
    // name as their parent. It joins the split size back into 64 bits. When the row count reaches
    // cancelAfter it raises the cancel flag, as if a cancel arrived mid-read.
    uint32_t AddItem(uint8_t type, const std::u16string& name, uint32_t sizeLow,
                     uint32_t sizeHigh, const platform::FileTime& date,
                     uint32_t parentId) override {
        const uint32_t id = uint32_t(rows.size() + 1);
        rows.push_back({id, type, name, uint64_t(sizeHigh) << 32 | sizeLow, date.Value(), parentId});
        if (cancelAfter && rows.size() == cancelAfter) cancel->store(true);
        return id;
    }
    std::vector<Row> rows;
    size_t cancelAfter = 0;
    std::atomic<bool>* cancel = nullptr;
};

// Writes a one-disk 2.1 file holding data, lists it and reads the tree into sink.
bool ReadTree(Data21& data, RecordingSink& sink, std::atomic<bool>* cancel = nullptr) {
    ScratchFolder folder;
    const std::u16string path = folder / u"old.vnx";
    Bytes file;
    // The file is the 2.1 magic followed by one record named "disk" (length 4) whose data is the
    // block.
    file.Raw("VN10").Raw("VNCF").U32(uint32_t(data.Data().size())).U8(4).Raw("disk").Raw(data.Data());
    EXPECT_TRUE(WriteWholeFile(path, file.Str()));
    CExportFileInfo info;
    EXPECT_TRUE(info.OpenForExamination(path) && info.Recognise() && info.List());
    // Anything but exactly one listed entry counts as failure.
    if (info.m_entries.size() != 1) return false;
    return ReadFolderTree(info, info.m_entries[0], sink, cancel);
}

TEST(FolderTree21Test, ItemsComeParentFirstWithMappedTypes) {
    Data21 d;
    const List21 root = d.AddList({{1, 0, "docs"}, {0, 0, "readme.txt", 5000000000ull, 77},
                                   {3, 0, "pack.zip", 10}, {0, 1, "odd"}});
    const List21 docs = d.AddList({{0, 0, "a.doc", 1, 2}});
    const List21 pack = d.AddList({{1, 0, "inner"}, {3, 0, "nested.lzh"}});
    const List21 inner = d.AddList({{0, 0, "deep.txt"}});
    const List21 odd = d.AddList({{0, 0, "child-of-file"}});
    d.Link(root, 0, docs);
    d.Link(root, 2, pack);
    d.Link(pack, 0, inner);
    d.Link(root, 3, odd);
    RecordingSink sink;
    ASSERT_TRUE(ReadTree(d, sink));
    // Items come depth first: a parent before its children, and a child list before the parent's
    // next sibling, so docs and a.doc precede readme.txt. Top-level folders map to 1, files to 2
    // and archives to 5; below an archive, a folder maps to 3 and a file to 4. "odd" has a file
    // kind but a set flag, so its list is read. readme's size needs more than 32 bits.
    const std::vector<Row> expected = {
        {1, 1, u"docs", 0, 0, 0},
        {2, 2, u"a.doc", 1, 2, 1},
        {3, 2, u"readme.txt", 5000000000ull, 77, 0},
        {4, 5, u"pack.zip", 10, 0, 0},
        {5, 3, u"inner", 0, 0, 4},
        {6, 4, u"deep.txt", 0, 0, 5},  // a folder of an archive keeps its entries in the archive
        {7, 3, u"nested.lzh", 0, 0, 4},  // no item type for an archive in an archive
        {8, 2, u"odd", 0, 0, 0},
        {9, 2, u"child-of-file", 0, 0, 8},
    };
    EXPECT_EQ(sink.rows, expected);
}

TEST(FolderTree21Test, EmptyChildListsAndEmptyRoot) {
    Data21 d;
    d.AddList({{1, 0, "empty folder"}});  // child offset stays 0xFFFFFFFF
    RecordingSink sink;
    ASSERT_TRUE(ReadTree(d, sink));
    // The folder is still reported; its absent child list is not an error.
    ASSERT_EQ(sink.rows.size(), 1u);

    Data21 none;
    // An empty root list succeeds with no items.
    none.AddList({});
    RecordingSink nothing;
    EXPECT_TRUE(ReadTree(none, nothing));
    EXPECT_TRUE(nothing.rows.empty());
}

// Damage of every kind fails the disk, quickly and without touching memory it should not.
TEST(FolderTree21Test, DamagedTreesFail) {
    struct Case {
        const char* label;
        void (*build)(Data21&);
    };
    // Each case builds a block with one kind of damage.
    const Case cases[] = {
        {"kind 2", [](Data21& d) { d.AddList({{2, 0, "x"}}); }},
        {"list points at itself",
         [](Data21& d) {
             const List21 root = d.AddList({{1, 0, "loop"}});
             d.Link(root, 0, root);
         }},
        {"two lists point at each other",
         [](Data21& d) {
             const List21 root = d.AddList({{1, 0, "a"}});
             const List21 a = d.AddList({{1, 0, "b"}});
             d.Link(root, 0, a);
             d.Link(a, 0, root);
         }},
        {"two items share a list",
         [](Data21& d) {
             const List21 root = d.AddList({{1, 0, "a"}, {1, 0, "b"}});
             const List21 shared = d.AddList({{0, 0, "f"}});
             d.Link(root, 0, shared);
             d.Link(root, 1, shared);
         }},
        {"child offset outside the block",
         [](Data21& d) {
             const List21 root = d.AddList({{1, 0, "a"}});
             d.Patch(root.childFields[0], 0x7FFFFFF0);
         }},
        {"count larger than the block",
         [](Data21& d) {
             d.AddList({{0, 0, "a"}});
             // Offset 12 is the root list's count field.
             d.Patch(12, 0xFFFFFFFF);
         }},
        {"record length below 24",
         [](Data21& d) {
             d.AddList({{0, 0, "abc"}});
             // Byte 20 is the low byte of the first record's length: 12 leading bytes plus the
             // 8-byte list header.
             d.Data()[20] = 10;
         }},
        {"name of 260 bytes", [](Data21& d) { d.AddList({{0, 0, std::string(260, 'n')}}); }},
        {"name runs past the block",
         [](Data21& d) {
             d.AddList({{0, 0, "abc"}});
             d.Data().resize(d.Data().size() - 2);
         }},
        {"root list missing", [](Data21& d) { d.Data().resize(14); }},
    };
    for (const Case& c : cases) {
        Data21 d;
        c.build(d);
        RecordingSink sink;
        EXPECT_FALSE(ReadTree(d, sink)) << c.label;
        // At most 3 items may be reported before the failure, so cycles and shared lists are not
        // walked repeatedly.
        EXPECT_LE(sink.rows.size(), 3u) << c.label;
    }
}

// One folder per level, each list holding the next.
Data21 Chain(uint32_t levels) {
    Data21 d;
    List21 previous = d.AddList({{1, 0, "f"}});
    // Each new list becomes the only child of the previous level's folder.
    for (uint32_t i = 1; i < levels; ++i) {
        const List21 next = d.AddList({{1, 0, "f"}});
        d.Link(previous, 0, next);
        previous = next;
    }
    return d;
}

TEST(FolderTree21Test, DepthIsLimitedWithoutRecursion) {
    Data21 deepest = Chain(kMaxFolderDepth);
    RecordingSink sink;
    EXPECT_TRUE(ReadTree(deepest, sink));
    EXPECT_EQ(sink.rows.size(), kMaxFolderDepth);
    // Ids run 1 to kMaxFolderDepth in depth order, so the deepest folder's parent is the one
    // numbered one less.
    EXPECT_EQ(sink.rows.back().parent, kMaxFolderDepth - 1);

    Data21 tooDeep = Chain(kMaxFolderDepth + 1);
    RecordingSink failed;
    // One level more than kMaxFolderDepth fails the whole read.
    EXPECT_FALSE(ReadTree(tooDeep, failed));
}

TEST(FolderTree21Test, CancelStopsAfterTheCurrentItemAsSuccess) {
    Data21 d;
    const List21 root = d.AddList({{1, 0, "a"}, {0, 0, "b"}});
    const List21 a = d.AddList({{0, 0, "a1"}, {0, 0, "a2"}});
    d.Link(root, 0, a);
    std::atomic<bool> cancel{false};
    RecordingSink sink;
    sink.cancel = &cancel;
    sink.cancelAfter = 2;
    // The sink raises the flag while adding a1, the second row. The read still returns true, and
    // neither a2 nor b is added.
    EXPECT_TRUE(ReadTree(d, sink, &cancel));
    ASSERT_EQ(sink.rows.size(), 2u);
    EXPECT_EQ(sink.rows[1].name, u"a1");
}

}  // namespace
