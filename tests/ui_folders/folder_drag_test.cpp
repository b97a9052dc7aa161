// Dragging catalogs between the root and groups through the folder objects: the drag block a
// catalog hands out, what a folder accepts and what a drop moves.
#include "contract/drag_data.h"
#include "module/catalog/catalog_rows.h"
#include "tests/ui_folders/folder_fixture.h"

namespace foldertest {
namespace {

using FolderDrag = FolderFixture;

// Allocates a zeroed moveable block of DragBlockSize for the entries and writes the owner and
// entries into it. It returns null if the allocation fails; the caller frees the block.
HGLOBAL NewBlock(const ClassIdBytes& owner, const std::vector<DRAGENTRY>& entries) {
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, DragBlockSize(entries.size()));
    if (data != nullptr) {
        WriteDragBlock(owner, entries, static_cast<uint8_t*>(GlobalLock(data)));
        GlobalUnlock(data);
    }
    return data;
}

// Copies the whole block, as large as GlobalSize reports, so the comparison also sees any trailing
// bytes.
Bytes BlockBytes(HGLOBAL data) {
    const auto* p = static_cast<const uint8_t*>(GlobalLock(data));
    Bytes bytes(p, p + GlobalSize(data));
    GlobalUnlock(data);
    return bytes;
}

TEST_F(FolderDrag, OnlyAWholeCatalogGivesDragData) {
    const uint32_t g = db.AddGroup(u"G");
    std::u16string files;
    // files receives the name of the catalog's items table, where the folder item is added.
    const uint32_t disk = db.AddDisk(u"D", g, kDiskHard, 0, &files);
    ASSERT_TRUE(db.AddItem(files, 1, 0, kItemFolder, u"sub"));
    OpenInModule();

    // Group and then catalog names a whole catalog, the one folder expected to hand out data.
    Ref<IVornicFolder> top = Bind({GroupElement(g), CatalogElement(disk)});
    HGLOBAL data = nullptr;
    ASSERT_EQ(top->GetDragData(&data), S_OK);
    ASSERT_NE(data, nullptr);
    Bytes expected(kFerraneClassIdBytes.begin(), kFerraneClassIdBytes.end());
    // Each word is appended low byte first, so the expected block is the owner's class-id bytes
    // followed by these seven 32-bit words.
    for (uint32_t field : {1u, 1u, disk, 0u, g, 0u, 0u}) {
        for (int i = 0; i < 4; ++i)
            expected.push_back(uint8_t(field >> (8 * i)));
    }
    EXPECT_EQ(BlockBytes(data), expected);  // count 1, then {1, disk, 0, group, 0, 0}
    GlobalFree(data);

    struct CASE {
        const char* what;
        std::vector<Bytes> below;
    };
    for (const CASE& c :
         {CASE{"folder inside a catalog", {CatalogElement(disk), FolderElement(1, disk)}},
          CASE{"group", {GroupElement(g)}}, CASE{"root", {}}}) {
        Ref<IVornicFolder> folder = Bind(c.below);
        ASSERT_TRUE(folder) << c.what;
        // A non-null value is set first, so the check shows the failing call clears the output.
        data = reinterpret_cast<HGLOBAL>(1);
        EXPECT_EQ(folder->GetDragData(&data), E_FAIL) << c.what;
        EXPECT_EQ(data, nullptr) << c.what;
    }
}

TEST_F(FolderDrag, FoldersAcceptOnlyCatalogsFromElsewhere) {
    const uint32_t g = db.AddGroup(u"G");
    const uint32_t h = db.AddGroup(u"H");
    const uint32_t inG = db.AddDisk(u"in G", g);
    const uint32_t inH = db.AddDisk(u"in H", h);
    const uint32_t loose = db.AddDisk(u"loose", 0);
    OpenInModule();

    ClassIdBytes foreign = kFerraneClassIdBytes;
    // Flipping one bit of the last byte gives an owner that differs from the module's.
    foreign[15] ^= 1;
    const DRAGENTRY fromG{kDragKindCatalog, inG, g, 0};
    const DRAGENTRY fromH{kDragKindCatalog, inH, h, 1};
    const DRAGENTRY fromRoot{kDragKindCatalog, loose, 0, 2};
    const DRAGENTRY aGroup{0, h, 0, 3};
    // Refused, as the case below shows, even though higher bytes of the kind are set.
    const DRAGENTRY kindHighBytesOnly{0x100, inH, h, 0};
    struct CASE {
        const char* what;
        std::vector<Bytes> target;
        ClassIdBytes owner;
        std::vector<DRAGENTRY> entries;
        DWORD effect;
    };
    // Effect 2 is the move effect: the drop test gets kDropEffectMove from DragEnter for the same
    // kind of case. A block is accepted only when every entry is a catalog not already in the
    // target.
    const CASE cases[] = {
        {"catalog onto its own group", {GroupElement(g)}, kFerraneClassIdBytes, {fromG}, 0},
        {"catalog onto another group", {GroupElement(g)}, kFerraneClassIdBytes, {fromH}, 2},
        {"two catalogs from elsewhere",
         {GroupElement(g)},
         kFerraneClassIdBytes,
         {fromH, fromRoot},
         2},
        {"one of them already there", {GroupElement(g)}, kFerraneClassIdBytes, {fromH, fromG}, 0},
        {"a catalog and a group", {GroupElement(g)}, kFerraneClassIdBytes, {fromH, aGroup}, 0},
        {"kind with a zero low byte",
         {GroupElement(g)},
         kFerraneClassIdBytes,
         {kindHighBytesOnly},
         0},
        {"another module's block", {GroupElement(g)}, foreign, {fromH}, 0},
        {"no entries", {GroupElement(g)}, kFerraneClassIdBytes, {}, 0},
        {"loose catalog onto the root", {}, kFerraneClassIdBytes, {fromRoot}, 0},
        {"grouped catalog onto the root", {}, kFerraneClassIdBytes, {fromG}, 2},
    };
    for (const CASE& c : cases) {
        Ref<IVornicFolder> folder = Bind(c.target);
        ASSERT_TRUE(folder) << c.what;
        HGLOBAL data = NewBlock(c.owner, c.entries);
        ASSERT_NE(data, nullptr);
        // 99 is set before each call, so the checks show the call wrote the effect.
        DWORD effect = 99;
        EXPECT_EQ(folder->DragEnter(data, MK_LBUTTON, &effect), S_OK) << c.what;
        EXPECT_EQ(effect, c.effect) << c.what;
        effect = 99;
        EXPECT_EQ(folder->DragOver(data, MK_LBUTTON, &effect), S_OK) << c.what;
        EXPECT_EQ(effect, c.effect) << c.what;
        EXPECT_EQ(folder->DragLeave(), S_OK);
        // A refused block is refused by the drop as well, and changes nothing.
        if (c.effect == 0) {
            CRecordingBrowser browser;
            EXPECT_EQ(folder->Drop(&browser, data, kDropEffectMove), E_FAIL) << c.what;
            EXPECT_TRUE(browser.changes.empty()) << c.what;
        }
        GlobalFree(data);
    }

    // A block that cannot be read fails; a catalog is no drop target.
    Ref<IVornicFolder> group = Bind({GroupElement(g)});
    DWORD effect = 99;
    // A null block fails and sets the effect to 0.
    EXPECT_EQ(group->DragEnter(nullptr, 0, &effect), E_FAIL);
    EXPECT_EQ(effect, 0u);
    Ref<IVornicFolder> top = Bind({CatalogElement(inH)});
    HGLOBAL data = NewBlock(kFerraneClassIdBytes, {fromG});
    EXPECT_EQ(top->DragEnter(data, 0, &effect), E_FAIL);
    EXPECT_EQ(top->DragOver(data, 0, &effect), E_FAIL);
    CRecordingBrowser browser;
    EXPECT_EQ(top->Drop(&browser, data, kDropEffectMove), E_FAIL);
    // A copy is not a move.
    EXPECT_EQ(group->Drop(&browser, data, 1), E_FAIL);
    Ref<IVornicFolder> other = Bind({GroupElement(h)});
    EXPECT_EQ(other->Drop(&browser, data, 1), E_FAIL);
    EXPECT_TRUE(browser.changes.empty());
    GlobalFree(data);

    // All folder references and the catalog object are released before the row is read directly
    // from the database.
    other.Reset();
    group.Reset();
    top.Reset();
    catalog.Reset();
    DISKROW row;
    ASSERT_TRUE(ReadDiskRow(TheCatalogDatabase(), inG, &row));
    // No refused drop moved the catalog out of G.
    EXPECT_EQ(row.group, g);
    TheCatalogDatabase().Tables().CloseAll();
}

TEST_F(FolderDrag, ADropMovesTheCatalogsIntoTheFolder) {
    const uint32_t g = db.AddGroup(u"G");
    const uint32_t h = db.AddGroup(u"H");
    const uint32_t inH = db.AddDisk(u"from H", h);
    const uint32_t loose = db.AddDisk(u"loose", 0);
    OpenInModule();
    {
        // The block a catalog of the tree hands out, dropped onto another group.
        Ref<IVornicFolder> source = Bind({GroupElement(h), CatalogElement(inH)});
        HGLOBAL data = nullptr;
        ASSERT_EQ(source->GetDragData(&data), S_OK);
        Ref<IVornicFolder> target = Bind({GroupElement(g)});
        DWORD effect = 0;
        ASSERT_EQ(target->DragEnter(data, MK_LBUTTON, &effect), S_OK);
        // The block a grouped catalog hands out is accepted by another group as a move.
        ASSERT_EQ(effect, kDropEffectMove);
        CRecordingBrowser browser;
        EXPECT_EQ(target->Drop(&browser, data, effect), S_OK);
        GlobalFree(data);
        // A move reports two changes: the removal from H and the creation under G, where the list
        // is the root item plus G and the item is the catalog element.
        ASSERT_EQ(browser.changes.size(), 2u);
        EXPECT_EQ(browser.changes[0].event, kChangeDeleted);
        EXPECT_EQ(browser.changes[1].event, kChangeCreated);
        EXPECT_EQ(browser.changes[1].list, MakeList({rootItem, GroupElement(g)}));
        EXPECT_EQ(browser.changes[1].item, MakeList({CatalogElement(inH)}));

        // And back to the root.
        data = NewBlock(kFerraneClassIdBytes, {{kDragKindCatalog, inH, g, 0}});
        Ref<IVornicFolder> root = Root();
        EXPECT_EQ(root->Drop(&browser, data, kDropEffectMove), S_OK);
        GlobalFree(data);
    }
    catalog.Reset();
    DISKROW row;
    ASSERT_TRUE(ReadDiskRow(TheCatalogDatabase(), inH, &row));
    // After the drop on the root, the catalog has no group. The loose catalog is left at 0.
    EXPECT_EQ(row.group, 0u);
    ASSERT_TRUE(ReadDiskRow(TheCatalogDatabase(), loose, &row));
    EXPECT_EQ(row.group, 0u);
    TheCatalogDatabase().Tables().CloseAll();
}

}  // namespace
}  // namespace foldertest
