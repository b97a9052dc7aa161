// The module's root, group and catalog folders as the host's tree asks them: names, children,
// attributes, icons, binding, creation commands and their menus.
#include <set>

#include "module/catalog/catalog_rows.h"
#include "module/catalog/catalog_types.h"
#include "module/scan/win/new_catalog_resource.h"
#include "tests/ui_folders/folder_fixture.h"

namespace foldertest {
namespace {

using FolderObjects = FolderFixture;

// Names each child in enumeration order, asking the folder itself for each name. Because it calls
// Children, it uses up the folder's enumeration just as Children does.
std::vector<std::wstring> ChildNames(IVornicFolder* folder) {
    std::vector<std::wstring> names;
    for (const Bytes& child : Children(folder))
        names.push_back(NameOf(folder, child));
    return names;
}

// Builds three groups and three catalogs, one of them inside beta. The root must list only the
// groups and the ungrouped catalogs, sorted ignoring case, so "Alpha" and "ALPHA" tie and "Delta"
// comes before "zeta". The catalog inside beta stays out of the root.
TEST_F(FolderObjects, RootListsGroupsThenUngroupedCatalogsByNameWithoutRegardToCase) {
    const uint32_t beta = db.AddGroup(u"beta");
    const uint32_t alpha = db.AddGroup(u"Alpha");
    const uint32_t zeta = db.AddDisk(u"zeta", 0);
    const uint32_t delta = db.AddDisk(u"Delta", 0);
    db.AddDisk(u"inside beta", beta);
    // Equal names keep the order the tables give them.
    const uint32_t alpha2 = db.AddGroup(u"ALPHA");
    OpenInModule();

    Ref<IVornicFolder> root = Root();
    ASSERT_TRUE(root);
    const std::vector<Bytes> expected = {GroupElement(alpha), GroupElement(alpha2),
                                         GroupElement(beta), CatalogElement(delta),
                                         CatalogElement(zeta)};
    EXPECT_EQ(Children(root.Get()), expected);
    // Children already drained the folder's enumeration, and ChildNames walks that same
    // enumeration, so it finds nothing until EnumReset restarts it.
    EXPECT_EQ(ChildNames(root.Get()), (std::vector<std::wstring>{}));  // enumeration used up
    EXPECT_EQ(root->EnumReset(), S_OK);
    EXPECT_EQ(ChildNames(root.Get()),
              (std::vector<std::wstring>{L"Alpha", L"ALPHA", L"beta", L"Delta", L"zeta"}));
    // An empty item makes NameOf pass a null list, which asks the folder for its own name. The
    // root answers with a fixed label and not with a database row.
    EXPECT_EQ(NameOf(root.Get(), {}), L"Vezu Darus");
}

// Photos holds a folder, a file and an archive at the top level. The archive holds its own folder
// and file, and Pictures holds only a file.
TEST_F(FolderObjects, GroupsListTheirCatalogsAndCatalogsTheirSubfoldersOnly) {
    const uint32_t g = db.AddGroup(u"G");
    std::u16string files;
    const uint32_t disk = db.AddDisk(u"Photos", g, kDiskCdRom, 0, &files);
    const uint32_t other = db.AddDisk(u"Other", g);
    db.AddDisk(u"Loose", 0);
    ASSERT_TRUE(db.AddItem(files, 1, 0, kItemFolder, u"Pictures"));
    ASSERT_TRUE(db.AddItem(files, 2, 0, kItemFile, u"readme.txt"));
    ASSERT_TRUE(db.AddItem(files, 3, 0, kItemArchive, u"old.zip"));
    ASSERT_TRUE(db.AddItem(files, 4, 3, kItemArchiveFolder, u"inner"));
    ASSERT_TRUE(db.AddItem(files, 5, 3, kItemArchiveFile, u"a.txt"));
    ASSERT_TRUE(db.AddItem(files, 6, 1, kItemFile, u"b.jpg"));
    OpenInModule();

    Ref<IVornicFolder> group = Bind({GroupElement(g)});
    ASSERT_TRUE(group);
    EXPECT_EQ(NameOf(group.Get(), {}), L"G");
    // Compares the catalogs as a set and then by count, so order does not matter but a duplicate
    // would fail. The loose catalog must not appear.
    const std::vector<Bytes> catalogs = Children(group.Get());
    EXPECT_EQ(std::set<Bytes>(catalogs.begin(), catalogs.end()),
              (std::set<Bytes>{CatalogElement(disk), CatalogElement(other)}));
    EXPECT_EQ(catalogs.size(), 2u);

    Ref<IVornicFolder> top = Bind({GroupElement(g), CatalogElement(disk)});
    ASSERT_TRUE(top);
    EXPECT_EQ(NameOf(top.Get(), {}), L"Photos");
    // Only items with parent 0 whose kind is a folder or an archive become children. That gives
    // items 1 and 3, not the file 2 and not the archive's own entries 4 and 5.
    const std::vector<Bytes> folders = Children(top.Get());
    EXPECT_EQ(std::set<Bytes>(folders.begin(), folders.end()),
              (std::set<Bytes>{FolderElement(1, disk), FolderElement(3, disk)}));
    EXPECT_EQ(folders.size(), 2u);
    // A folder element carries the item id and the disk id. The catalog folder resolves it to the
    // item's stored name.
    EXPECT_EQ(NameOf(top.Get(), FolderElement(3, disk)), L"old.zip");

    // Inside the archive; a folder with only files has no children.
    Ref<IVornicFolder> archive =
        Bind({GroupElement(g), CatalogElement(disk), FolderElement(3, disk)});
    ASSERT_TRUE(archive);
    EXPECT_EQ(NameOf(archive.Get(), {}), L"old.zip");
    // Inside the archive only archive folder 4 is listed; the archive file 5 is dropped like any
    // file.
    EXPECT_EQ(Children(archive.Get()), (std::vector<Bytes>{FolderElement(4, disk)}));
    // The path may leave out the group: a catalog element directly below the root binds too.
    Ref<IVornicFolder> pictures = Bind({CatalogElement(disk), FolderElement(1, disk)});
    ASSERT_TRUE(pictures);
    EXPECT_TRUE(Children(pictures.Get()).empty());

    // Elements of the wrong kind, or of another catalog, name nothing.
    EXPECT_EQ(NameOf(group.Get(), GroupElement(g)), L"<E_FAIL>");
    EXPECT_EQ(NameOf(top.Get(), CatalogElement(disk)), L"<E_FAIL>");
    EXPECT_EQ(NameOf(top.Get(), FolderElement(1, other)), L"<E_FAIL>");
    // An item id that no row of the disk carries fails the same way.
    EXPECT_EQ(NameOf(top.Get(), FolderElement(99, disk)), L"<E_FAIL>");
}

TEST_F(FolderObjects, AttributesTellWhetherANodeHasChildFolders) {
    const uint32_t empty = db.AddGroup(u"Empty");
    const uint32_t full = db.AddGroup(u"Full");
    std::u16string files;
    const uint32_t disk = db.AddDisk(u"D", full, kDiskHard, 0, &files);
    std::u16string flatFiles;
    const uint32_t flat = db.AddDisk(u"Flat", 0, kDiskFloppy, 0, &flatFiles);
    ASSERT_TRUE(db.AddItem(files, 1, 0, kItemFolder, u"sub"));
    ASSERT_TRUE(db.AddItem(files, 2, 1, kItemFile, u"only a file"));
    ASSERT_TRUE(db.AddItem(flatFiles, 1, 0, kItemFile, u"file"));
    OpenInModule();

    // One attributes query: the path to bind, an optional child element, the flags word passed in
    // and the word expected back.
    struct CASE {
        const char* what;
        std::vector<Bytes> folder;  // below the root; empty: the root itself
        Bytes item;                 // empty: the folder itself
        DWORD asked;
        DWORD expected;
    };
    // Each node appears with a child folder and without one, and is asked with 15 and with 14 or
    // 0. Each expected value is compared whole, so it pins the entire word the module writes back,
    // not just one bit.
    const CASE cases[] = {
        {"root, asked", {}, {}, 15, 1},
        {"root, not asked", {}, {}, 14, 0},
        {"root: group without catalogs", {}, GroupElement(empty), 15, 14},
        {"root: group with a catalog", {}, GroupElement(full), 15, 15},
        {"root: group, not asked", {}, GroupElement(full), 14, 14},
        {"root: catalog", {}, CatalogElement(flat), 15, 15},
        {"root: catalog, not asked", {}, CatalogElement(flat), 0, 14},
        {"group without catalogs", {GroupElement(empty)}, {}, 15, 14},
        {"group with a catalog", {GroupElement(full)}, {}, 15, 15},
        {"group: catalog", {GroupElement(full)}, CatalogElement(disk), 15, 15},
        {"group: catalog, not asked", {GroupElement(full)}, CatalogElement(disk), 14, 14},
        {"catalog with a folder", {CatalogElement(disk)}, {}, 15, 15},
        {"catalog of files only", {CatalogElement(flat)}, {}, 15, 14},
        {"catalog: folder of files only", {CatalogElement(disk)}, FolderElement(1, disk), 15, 14},
        {"folder of files only", {CatalogElement(disk), FolderElement(1, disk)}, {}, 15, 14},
        {"folder, not asked", {CatalogElement(disk), FolderElement(1, disk)}, {}, 0, 14},
    };
    for (const CASE& c : cases) {
        // An empty path means the root object itself, not a bind from it.
        Ref<IVornicFolder> folder = c.folder.empty() ? Root() : Bind(c.folder);
        ASSERT_TRUE(folder) << c.what;
        // An empty item gives a null list, which asks about the bound folder itself; otherwise a
        // one-element list asks about that child.
        Bytes list = c.item.empty() ? Bytes{} : MakeList({c.item});
        DWORD flags = c.asked;
        EXPECT_EQ(folder->GetAttributes(AsList(list), &flags), S_OK) << c.what;
        EXPECT_EQ(flags, c.expected) << c.what;
    }
    Ref<IVornicFolder> root = Root();
    // This five-byte element has the group kind byte but is two bytes shorter than the seven
    // GroupElement builds. It cannot hold a 32-bit id, so the call fails.
    Bytes badElement = MakeList({{5, 0, 0, 1, 0}});
    DWORD flags = 15;
    EXPECT_EQ(root->GetAttributes(AsList(badElement), &flags), E_FAIL);
    // A null list together with a null flags pointer fails.
    EXPECT_EQ(root->GetAttributes(nullptr, nullptr), E_FAIL);
}

// With no groups or catalogs, the root's flags word comes back 0 even when 15 is passed in. Its
// enumeration is empty from the start.
TEST_F(FolderObjects, AnEmptyDatabaseRootHasNoChildren) {
    OpenInModule();
    Ref<IVornicFolder> root = Root();
    DWORD flags = 15;
    EXPECT_EQ(root->GetAttributes(nullptr, &flags), S_OK);
    EXPECT_EQ(flags, 0u);
    EXPECT_TRUE(Children(root.Get()).empty());
}

// Names made only of spaces or a tab display as a fixed label everywhere: a group at the root and
// as its own folder, a catalog at the root, and a folder inside a catalog. A name with visible
// text keeps its spaces.
TEST_F(FolderObjects, BlankNamesShowAReadableLabelAndStayStored) {
    const uint32_t blank = db.AddGroup(u"   ");
    const uint32_t tab = db.AddDisk(u"\t", 0);
    std::u16string files;
    const uint32_t disk = db.AddDisk(u" x ", blank, kDiskHard, 0, &files);
    ASSERT_TRUE(db.AddItem(files, 1, 0, kItemFolder, u" "));
    OpenInModule();
    {
        Ref<IVornicFolder> root = Root();
        EXPECT_EQ(NameOf(root.Get(), GroupElement(blank)), L"(no name)");
        EXPECT_EQ(NameOf(root.Get(), CatalogElement(tab)), L"(no name)");
        Ref<IVornicFolder> group = Bind({GroupElement(blank)});
        EXPECT_EQ(NameOf(group.Get(), {}), L"(no name)");
        EXPECT_EQ(NameOf(group.Get(), CatalogElement(disk)), L" x ");  // not blank: as stored
        Ref<IVornicFolder> top = Bind({GroupElement(blank), CatalogElement(disk)});
        EXPECT_EQ(NameOf(top.Get(), FolderElement(1, disk)), L"(no name)");
    }
    // Drops the module's catalog object, then reads the group row straight from the database. The
    // stored name is still three spaces, so the label exists only in what the folders report.
    catalog.Reset();
    GROUPROW row;
    ASSERT_TRUE(ReadGroupRow(TheCatalogDatabase(), blank, &row));
    EXPECT_EQ(row.name, u"   ");
    // Closes the tables that the direct read opened.
    TheCatalogDatabase().Tables().CloseAll();
}

TEST_F(FolderObjects, IconsComeFromTheSharedTable) {
    const uint32_t g = db.AddGroup(u"G");
    std::vector<uint32_t> disks;
    for (uint32_t type = kDiskTypeFirst; type <= kDiskTypeLast; ++type)
        disks.push_back(db.AddDisk(u"type", type % 2 ? g : 0, type));
    const uint32_t stray = db.AddDisk(u"stray", 0, 13);
    const uint32_t zero = db.AddDisk(u"zero", 0, 0);
    std::u16string files;
    const uint32_t withItems = db.AddDisk(u"items", 0, kDiskHard, 0, &files);
    ASSERT_TRUE(db.AddItem(files, 1, 0, kItemFolder, u"dir"));
    ASSERT_TRUE(db.AddItem(files, 2, 0, kItemArchive, u"a.zip"));
    OpenInModule();

    struct ICONS {
        HRESULT hr;
        HICON normal;
        HICON open;
        BOOL callerDestroys;
    };
    // Starts each field at a value the call must overwrite (E_UNEXPECTED, null icons, TRUE), so an
    // out-parameter the call leaves untouched shows up in the checks.
    const auto icons = [](IVornicFolder* folder, const Bytes& item) {
        Bytes list = item.empty() ? Bytes{} : MakeList({item});
        ICONS got{E_UNEXPECTED, nullptr, nullptr, TRUE};
        got.hr = folder->GetIcons(AsList(list), &got.normal, &got.open, &got.callerDestroys);
        return got;
    };
    Ref<IVornicFolder> root = Root();
    Ref<IVornicFolder> group = Bind({GroupElement(g)});

    // Twelve different pictures, the same whether the root or the group asks, shared.
    std::set<HICON> typeIcons;
    // Asks for each type's picture from the group or the root, alternating by index. Then it binds
    // the catalog itself and checks that its own picture is the same handle.
    for (uint32_t i = 0; i < disks.size(); ++i) {
        IVornicFolder* parent = (i + 1) % 2 ? group.Get() : root.Get();
        const ICONS got = icons(parent, CatalogElement(disks[i]));
        ASSERT_EQ(got.hr, S_OK) << "type " << i + 1;
        EXPECT_NE(got.normal, nullptr);
        EXPECT_EQ(got.normal, got.open);
        // FALSE tells the caller that the handle belongs to the module's shared table and must not
        // be destroyed.
        EXPECT_FALSE(got.callerDestroys);
        typeIcons.insert(got.normal);
        Ref<IVornicFolder> top = Bind({CatalogElement(disks[i])});
        EXPECT_EQ(icons(top.Get(), {}).normal, got.normal) << "type " << i + 1;
    }
    EXPECT_EQ(typeIcons.size(), 12u);

    // Out-of-range types have no picture.
    EXPECT_EQ(icons(root.Get(), CatalogElement(stray)).hr, E_FAIL);
    EXPECT_EQ(icons(root.Get(), CatalogElement(zero)).hr, E_FAIL);

    const ICONS rootIcons = icons(root.Get(), {});
    const ICONS groupIcons = icons(root.Get(), GroupElement(g));
    EXPECT_EQ(rootIcons.hr, S_OK);
    EXPECT_EQ(groupIcons.hr, S_OK);
    EXPECT_NE(groupIcons.normal, groupIcons.open);  // closed and open folder
    EXPECT_EQ(icons(group.Get(), {}).normal, groupIcons.normal);
    Ref<IVornicFolder> top = Bind({CatalogElement(withItems)});
    const ICONS folderIcons = icons(top.Get(), FolderElement(1, withItems));
    const ICONS archiveIcons = icons(top.Get(), FolderElement(2, withItems));
    // A folder inside a catalog uses the same closed and open pair as a group.
    EXPECT_EQ(folderIcons.normal, groupIcons.normal);
    EXPECT_EQ(folderIcons.open, groupIcons.open);
    // An archive shows one picture whether closed or open.
    EXPECT_EQ(archiveIcons.normal, archiveIcons.open);
    const std::set<HICON> distinct = {rootIcons.normal, groupIcons.normal, groupIcons.open,
                                      archiveIcons.normal};
    // The root, the group's two pictures and the archive give four handles. None of them is reused
    // from the disk-type pictures.
    EXPECT_EQ(distinct.size(), 4u);
    for (HICON icon : distinct)
        EXPECT_EQ(typeIcons.count(icon), 0u);
}

// Builds one group holding one catalog with folder item 7. Each case binds a path and checks the
// name of whatever its last element refers to.
TEST_F(FolderObjects, BindingFollowsTheLastElement) {
    const uint32_t g = db.AddGroup(u"Group");
    std::u16string files;
    const uint32_t disk = db.AddDisk(u"Disk", g, kDiskHard, 0, &files);
    ASSERT_TRUE(db.AddItem(files, 7, 0, kItemFolder, u"Folder"));
    OpenInModule();

    struct CASE {
        std::vector<Bytes> below;
        const wchar_t* name;
    };
    const CASE cases[] = {
        {{}, L"Vezu Darus"},
        {{GroupElement(g)}, L"Group"},
        {{GroupElement(g), CatalogElement(disk)}, L"Disk"},
        {{CatalogElement(disk)}, L"Disk"},
        {{GroupElement(g), CatalogElement(disk), FolderElement(7, disk)}, L"Folder"},
        {{FolderElement(7, disk)}, L"Folder"},
    };
    for (const CASE& c : cases) {
        Ref<IVornicFolder> folder = Bind(c.below);
        ASSERT_TRUE(folder) << c.name;
        EXPECT_EQ(NameOf(folder.Get(), {}), c.name);
        // Any folder binds alike.
        std::vector<Bytes> elements{rootItem};
        elements.insert(elements.end(), c.below.begin(), c.below.end());
        Bytes list = MakeList(elements);
        Ref<IVornicFolder> again;
        ASSERT_EQ(folder->BindToFolder(AsList(list), IID_IVornicFolder, again.Out()), S_OK);
        EXPECT_EQ(NameOf(again.Get(), {}), c.name);
    }

    Ref<IVornicFolder> root = Root();
    Ref<IVornicFolder> out;
    Bytes list = MakeList({rootItem, GroupElement(g)});
    // Binding for any interface other than the folder one is not implemented.
    EXPECT_EQ(root->BindToFolder(AsList(list), IID_IVornicView, out.Out()), E_NOTIMPL);
    EXPECT_EQ(root->BindToFolder(nullptr, IID_IVornicFolder, out.Out()), E_FAIL);
    EXPECT_EQ(root->BindToFolder(AsList(list), IID_IVornicFolder, nullptr), E_FAIL);
    // A list holding only the two-byte terminator has no element to bind.
    Bytes terminatorOnly = MakeList({});
    EXPECT_EQ(root->BindToFolder(AsList(terminatorOnly), IID_IVornicFolder, out.Out()), E_FAIL);
    // Six bytes with kind 0 are one byte short of a group element's seven.
    Bytes shortGroup = MakeList({rootItem, {6, 0, 0, 1, 0, 0}});
    EXPECT_EQ(root->BindToFolder(AsList(shortGroup), IID_IVornicFolder, out.Out()), E_FAIL);
    // Kind byte 9 matches none of the kinds 0, 1 and 2 that the element builders write.
    Bytes unknownKind = MakeList({rootItem, {7, 0, 9, 1, 0, 0, 0}});
    EXPECT_EQ(root->BindToFolder(AsList(unknownKind), IID_IVornicFolder, out.Out()), E_FAIL);

    // The catalog object's root getter follows the same rules: other interfaces are not
    // implemented, and a null out pointer fails.
    EXPECT_EQ(catalog->GetRootFolder(IID_IVornicView, out.Out()), E_NOTIMPL);
    EXPECT_EQ(catalog->GetRootFolder(IID_IVornicFolder, nullptr), E_FAIL);
    // Views come later; the reserved slot always fails.
    Ref<IVornicView> view;
    EXPECT_EQ(root->CreateView(nullptr, IID_IVornicView, view.Out()), E_FAIL);
    EXPECT_EQ(root->CreateView(nullptr, IID_IVornicFolder, view.Out()), E_NOTIMPL);
    EXPECT_EQ(root->Reserved(0, 0, 0), E_FAIL);
}

// Three groups already hold "New Group" and its numbered forms 1 and 2, in mixed case. Creating a
// group must skip all of them.
TEST_F(FolderObjects, NewMenusAndCommands) {
    const uint32_t g = db.AddGroup(u"G");
    const uint32_t disk = db.AddDisk(u"D", g);
    for (const char16_t* name : {u"New Group", u"new group (1)", u"New Group (2)"})
        db.AddGroup(name);
    OpenInModule();
    Ref<IVornicFolder> root = Root();
    Ref<IVornicFolder> group = Bind({GroupElement(g)});
    Ref<IVornicFolder> top = Bind({GroupElement(g), CatalogElement(disk)});

    using ITEM = CRecordingMenu::ITEM;
    // Expected menu entries: text, flags, command, whether the image list holds more images than
    // the hot index, then the image and hot image.
    const ITEM newCatalog{L"&New Vezu Daru...", 0, 32769, true, 2, 3};
    const ITEM createGroup{L"&Create Group", 0, 32768, true, 0, 1};
    struct CASE {
        const char* what;
        IVornicFolder* folder;
        DWORD reserved;
        HRESULT hr;
        std::vector<ITEM> items;
    };
    // The root offers both commands, a group only the new-catalog one, and a catalog folder none.
    // A nonzero reserved argument fails even at the root.
    const CASE cases[] = {
        {"root", root.Get(), 0, S_OK, {newCatalog, createGroup}},
        {"group", group.Get(), 0, S_OK, {newCatalog}},
        {"catalog", top.Get(), 0, E_FAIL, {}},
        {"root, reserved not 0", root.Get(), 1, E_FAIL, {}},
    };
    for (const CASE& c : cases) {
        CRecordingMenu menu;
        EXPECT_EQ(c.folder->FillNewMenu(&menu, c.reserved), c.hr) << c.what;
        EXPECT_TRUE(menu.items == c.items) << c.what;
    }
    EXPECT_EQ(root->FillNewMenu(nullptr, 0), E_FAIL);

    // Commands a folder does not own fail.
    CRecordingBrowser browser;
    // Command 1 belongs to no folder. A group cannot create groups, and a catalog folder owns
    // neither command. None of these failures may report a change.
    EXPECT_EQ(root->InvokeCommand(1, &browser), E_FAIL);
    EXPECT_EQ(group->InvokeCommand(kCmdCreateGroup, &browser), E_FAIL);
    EXPECT_EQ(top->InvokeCommand(kCmdCreateGroup, &browser), E_FAIL);
    EXPECT_EQ(top->InvokeCommand(kCmdNewCatalog, &browser), E_FAIL);
    EXPECT_TRUE(browser.changes.empty());

    // A new group takes the first free name, is reported below the root and selected.
    ASSERT_EQ(root->InvokeCommand(kCmdCreateGroup, &browser), S_OK);
    ASSERT_EQ(browser.changes.size(), 1u);
    const Bytes rootList = MakeList({rootItem});
    const Bytes created = browser.changes[0].item;
    // The reported item is a one-element list: a seven-byte group element plus the two-byte
    // terminator makes nine.
    ASSERT_EQ(created.size(), 9u);
    EXPECT_EQ(browser.changes[0].list, rootList);
    EXPECT_EQ(browser.changes[0].event, kChangeCreated);
    EXPECT_EQ(browser.changes[0].name, L"New Group (3)");
    EXPECT_EQ(created[2], 0);  // a group element
    ASSERT_EQ(browser.browsed.size(), 1u);
    // The browser is then sent to the root plus the new group, so the host selects it.
    EXPECT_EQ(browser.browsed[0], MakeList({rootItem, FirstItem(created)}));
    // A new root folder sees it.
    Ref<IVornicFolder> fresh = Root();
    EXPECT_EQ(NameOf(fresh.Get(), FirstItem(created)), L"New Group (3)");
}

// What the new-catalog wizard showed when it came up; it is cancelled at once.
struct WIZARDSEEN {
    // shown counts how often the timer found the wizard. group starts at ~0u, so a combo read that
    // never happens cannot pass for group 0.
    int shown = 0;
    uint32_t group = ~0u;
};
// Shared with the timer callback, which has no other way to report. Each case resets it before
// invoking the command.
WIZARDSEEN g_wizard;

// Runs from a thread timer while InvokeCommand shows the wizard modally; the wizard's message loop
// dispatches the timer. It returns until the sheet exists and is enabled. Then it reads the item
// data of the group combo's selection, counts the sighting and presses Cancel.
void CALLBACK CancelWizard(HWND, UINT, UINT_PTR, DWORD) {
    HWND sheet = FindWindowW(L"#32770", L"Vezu Daru Catalog Wizard");
    if (sheet == nullptr || !IsWindowEnabled(sheet))
        return;
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    if (page == nullptr)
        return;
    COMBOBOXEXITEMW item{};
    item.mask = CBEIF_LPARAM;
    HWND combo = GetDlgItem(page, IDC_WIZ_GROUP);
    item.iItem = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL returns -1 when nothing is selected, so the item data is read only for a real
    // entry; otherwise group stays ~0u.
    if (item.iItem >= 0 && SendMessageW(combo, CBEM_GETITEMW, 0, LPARAM(&item)))
        g_wizard.group = uint32_t(item.lParam);
    ++g_wizard.shown;
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
}

// For the root and for each of two groups, the new-catalog command must open the wizard with that
// folder's group preselected: 0 for the root, the group's id for a group.
TEST_F(FolderObjects, NewCatalogCommandOpensTheWizardForTheFolderGroup) {
    const uint32_t g = db.AddGroup(u"First");
    const uint32_t h = db.AddGroup(u"Second");
    OpenInModule();
    struct CASE {
        std::vector<Bytes> folder;
        uint32_t group;
    };
    for (const CASE& c : {CASE{{}, 0}, CASE{{GroupElement(g)}, g}, CASE{{GroupElement(h)}, h}}) {
        Ref<IVornicFolder> folder = c.folder.empty() ? Root() : Bind(c.folder);
        ASSERT_TRUE(folder);
        CRecordingBrowser browser;
        g_wizard = WIZARDSEEN{};
        // A thread timer with no window fires every 50 ms into whatever message loop runs on this
        // thread, including the wizard's modal one.
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, CancelWizard);
        // Cancelled: nothing was made.
        EXPECT_EQ(folder->InvokeCommand(kCmdNewCatalog, &browser), E_FAIL) << c.group;
        // Killing the timer after the command returns keeps it from firing in later cases or
        // tests.
        KillTimer(nullptr, timer);
        EXPECT_EQ(g_wizard.shown, 1) << c.group;
        EXPECT_EQ(g_wizard.group, c.group);
        EXPECT_TRUE(browser.changes.empty());
        // Without a browser there is nothing to show the wizard over.
        EXPECT_EQ(folder->InvokeCommand(kCmdNewCatalog, nullptr), E_FAIL);
    }
}

// The catalog object offers an icon and a new-catalog command. The command's image list holds six
// 16-by-16 pictures, with 4 as the normal image and 5 as the hot one.
TEST_F(FolderObjects, CatalogObjectHandsOutItsIconAndNewCatalogCommand) {
    OpenInModule();
    HICON icon = nullptr;
    EXPECT_EQ(catalog->GetIcon(&icon), S_OK);
    EXPECT_NE(icon, nullptr);
    LPCWSTR text = nullptr;
    VORNICIMAGES images = nullptr;
    int image = -1, hot = -1;
    ASSERT_EQ(catalog->GetNewCatalogCommand(&text, &images, &image, &hot), S_OK);
    EXPECT_STREQ(text, L"New &Vezu Daru...");
    EXPECT_EQ(image, 4);
    EXPECT_EQ(hot, 5);
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(images), 6);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(images, &cx, &cy);
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(cy, 16);
    EXPECT_EQ(catalog->ShowProperties(nullptr, nullptr), E_NOTIMPL);
}

}  // namespace
}  // namespace foldertest
