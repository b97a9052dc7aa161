// The folder tree over the real Ferrane.dll and a database built in the test: the top level,
// lazy expansion, selection, the context menu and its commands, rename, F5, the module's change
// notices, BrowseTo down into an archive, and drag and drop through the drop target.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/FolderBar.h"
#include "host/MainFrame.h"
#include "host/resource.h"
#include "module/catalog/catalog_database.h"
#include "module/catalog/catalog_types.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/host/TestApp.h"
#include "tests/ui_folders/folder_test_support.h"

namespace {

using foldertest::Bytes;
using foldertest::CatalogElement;
using foldertest::FolderElement;
using foldertest::GroupElement;
using foldertest::MakeList;
using foldertest::Ref;

// The host side the bar talks to: the module's notices go back to the bar, as the frame does.
class CTreeBrowser : public IVornicBrowser {
public:
    // bar must be set before any BrowseTo or NotifyChange, since both forward through it without a
    // check.
    CFolderBar* bar = nullptr;
    HWND window = nullptr;
    std::vector<UINT> events;  // the module's change notices, in order
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IVornicBrowser)) {
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts, no counting: the browser is a fixture member that outlives the bar, because
    // TearDown resets the bar first.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // Forwarding makes a browse asked for by the module move the tree's selection.
    STDMETHODIMP BrowseTo(DCITEMID* list, UINT flags) override {
        return bar->BrowseTo(list, flags);
    }
    STDMETHODIMP GetViewWindow(HWND* out) override {
        *out = window;
        return S_OK;
    }
    STDMETHODIMP GetSearchBarWindow(HWND*) override { return E_FAIL; }
    STDMETHODIMP OpenSettings(LPCWSTR, LPCWSTR, BOOL, REFIID, void**) override { return E_FAIL; }
    // Records the notice, then lets the bar update its nodes. This is how the rename test sees
    // kChangeRenamed while the tree changes.
    STDMETHODIMP NotifyChange(DCITEMID* list, DCITEMID* item, UINT event, LPCWSTR name) override {
        events.push_back(event);
        return bar->NotifyChange(list, item, event, name);
    }
    // Menus are popups owned by the test window; a failed creation answers E_FAIL.
    STDMETHODIMP CreateMenu(IVornicMenu** menu) override {
        *menu = CMenuEx::CreatePopup(window);
        return *menu ? S_OK : E_FAIL;
    }
    STDMETHODIMP SearchNotify(UINT, VORNICRESULTS) override { return E_FAIL; }
    STDMETHODIMP GetPrintSettings(VORNICPRINTSETTINGS*) override { return E_FAIL; }
    STDMETHODIMP SetStatusText(UINT, LPCWSTR) override { return S_OK; }
    STDMETHODIMP GetOption(UINT, DWORD*) override { return E_FAIL; }
    STDMETHODIMP GetFrameAccelerators(HWND*, HACCEL*) override { return E_FAIL; }
};

// Reads up to 255 characters. When the item cannot be read the buffer stays empty and the label is
// "".
std::wstring Label(HWND tree, HTREEITEM node) {
    wchar_t text[256] = {};
    TVITEMW item = {};
    item.mask = TVIF_TEXT;
    item.hItem = node;
    item.pszText = text;
    item.cchTextMax = 256;
    TreeView_GetItem(tree, &item);
    return text;
}

// The node's cChildren: 1 shows an expand button, 0 none. The tests read it after expanding to see
// whether an empty node lost its button.
int ChildFlag(HWND tree, HTREEITEM node) {
    TVITEMW item = {};
    item.mask = TVIF_CHILDREN;
    item.hItem = node;
    TreeView_GetItem(tree, &item);
    return item.cChildren;
}

// Labels of first and its later siblings only, without descending.
std::vector<std::wstring> Labels(HWND tree, HTREEITEM first) {
    std::vector<std::wstring> labels;
    for (HTREEITEM node = first; node; node = TreeView_GetNextSibling(tree, node))
        labels.push_back(Label(tree, node));
    return labels;
}

// Turns a menu into strings: "?" for an index with no record, "-" for a separator, else the item
// text. A whole menu can then be compared with a list.
std::vector<std::wstring> MenuTexts(CMenuEx* menu) {
    std::vector<std::wstring> texts;
    for (int i = 0; i < menu->ItemCount(); ++i) {
        const MENUITEMRECORD* record = menu->Record(i);
        texts.push_back(!record ? L"?" : (record->flags & MF_SEPARATOR) ? L"-" : record->text);
    }
    return texts;
}

class FolderTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        OleInitialize(nullptr);
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_TREEVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        // The database: two groups, catalogs of several disk types, one with an archive.
        beta = db.AddGroup(u"beta");
        alpha = db.AddGroup(u"Alpha");
        empty = db.AddGroup(u"Empty");
        // A name of only spaces, which the tree shows as "(no name)".
        blank = db.AddGroup(u"   ");
        // files receives the name of Photos' item table. Ids 1 to 5 go into it: parent 0 puts an
        // item directly under the catalog, and "inner" has parent 3, so it sits inside the archive
        // old.zip.
        photos = db.AddDisk(u"Photos", alpha, kDiskCdRom, 0, &files);
        db.AddDisk(u"Backup", alpha, kDiskTape);
        db.AddDisk(u"Old floppy", beta, kDiskFloppy);
        db.AddDisk(u"zeta", 0, kDiskDvdR);
        db.AddDisk(u"Delta", 0, kDiskHard);
        ASSERT_TRUE(db.AddItem(files, 1, 0, kItemFolder, u"Pictures"));
        ASSERT_TRUE(db.AddItem(files, 2, 0, kItemFile, u"readme.txt"));
        ASSERT_TRUE(db.AddItem(files, 3, 0, kItemArchive, u"old.zip"));
        ASSERT_TRUE(db.AddItem(files, 4, 3, kItemArchiveFolder, u"inner"));
        ASSERT_TRUE(db.AddItem(files, 5, 0, kItemFolder, u"Music"));
        // Every table is closed before the module opens the database folder written here.
        TheCatalogDatabase().Tables().CloseAll();
        catalog = Ref<IVornicCatalog>(foldertest::NewCatalog());
        ASSERT_TRUE(catalog);
        const std::wstring path(db.Path().begin(), db.Path().end());
        ASSERT_EQ(catalog->SetDatabaseFolder(path.c_str()), S_OK);
        DCITEMID* root = nullptr;
        ASSERT_EQ(catalog->GetRootItemId(&root), S_OK);
        // The first element of the module's root list, kept so List() can build absolute lists.
        rootItem = foldertest::FirstItem(foldertest::ListBytes(root));
        CoTaskMemFree(root);

        window = CreateWindowExW(0, L"STATIC", L"tree test", WS_OVERLAPPEDWINDOW, 0, 0, 320, 600,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        modules = {catalog.Get()};
        FOLDERBARHOST host;
        host.showFolder = [this](IVornicFolder* folder, int module) {
            shown.push_back(folder ? Name(folder) : L"<none>");
            shownModule = module;
        };
        host.showSearchResults = [this]() { shown.push_back(L"<search results>"); };
        host.openSearch = [this](int module, DCITEMID* scope) {
            searches.push_back({module, foldertest::ListBytes(scope)});
        };
        bar = std::make_unique<CFolderBar>(modules, &browser, host);
        // Wired after construction: the bar is built with the browser's pointer, and the browser
        // forwards back to the bar.
        browser.bar = bar.get();
        browser.window = window;
        RECT rect = {0, 0, 300, 560};
        ASSERT_TRUE(bar->Create(window, rect, window));
        tree = bar->Tree();
    }
    void TearDown() override {
        // The bar goes first so it lets go of its folders and tree before the window is destroyed
        // and the module released.
        bar.reset();
        if (window)
            DestroyWindow(window);
        catalog.Reset();
        OleUninitialize();
    }

    // Yields "<no name>" when the name cannot be had; the returned memory is freed either way.
    static std::wstring Name(IVornicFolder* folder) {
        LPWSTR name = nullptr;
        std::wstring text =
            SUCCEEDED(folder->GetDisplayName(nullptr, &name)) && name ? name : L"<no name>";
        CoTaskMemFree(name);
        return text;
    }
    HTREEITEM Top() const { return TreeView_GetRoot(tree); }
    // Expands first, so lazily loaded children exist before the search; the label must match
    // exactly, or the result is null.
    HTREEITEM Child(HTREEITEM parent, const std::wstring& label) {
        TreeView_Expand(tree, parent, TVE_EXPAND);
        for (HTREEITEM node = TreeView_GetChild(tree, parent); node;
             node = TreeView_GetNextSibling(tree, node))
            if (Label(tree, node) == label)
                return node;
        return nullptr;
    }
    // The node at a path of labels below the module's top-level node, expanding on the way.
    HTREEITEM Path(std::initializer_list<const wchar_t*> labels) {
        HTREEITEM node = Top();
        for (const wchar_t* label : labels) {
            // Once a label is missing the walk stays null to the end, so a test checks one null
            // instead of crashing midway.
            node = node ? Child(node, label) : nullptr;
        }
        return node;
    }
    std::vector<std::wstring> ChildLabels(HTREEITEM node) {
        TreeView_Expand(tree, node, TVE_EXPAND);
        return Labels(tree, TreeView_GetChild(tree, node));
    }
    Bytes List(std::vector<Bytes> below) {
        // Puts the root item in front: List({GroupElement(alpha)}) is root, then the Alpha group —
        // the absolute form the bar compares against.
        below.insert(below.begin(), rootItem);
        return MakeList(below);
    }
    std::wstring SelectedLabel() {
        HTREEITEM node = TreeView_GetSelection(tree);
        return node ? Label(tree, node) : L"<nothing>";
    }
    // Renames a node as the user does: edit, type, leave the edit.
    bool EditLabel(HTREEITEM node, const wchar_t* text) {
        // The tree must have the focus, or label editing does not start.
        SetFocus(tree);
        HWND edit = TreeView_EditLabel(tree, node);
        if (!edit)
            return false;
        SetWindowTextW(edit, text);
        // FALSE ends the edit keeping the typed text. A node whose edit is refused makes this
        // return false before typing.
        TreeView_EndEditLabelNow(tree, FALSE);
        return true;
    }

    CCatalogFixture db;
    std::u16string files;
    uint32_t alpha = 0, beta = 0, empty = 0, blank = 0, photos = 0;
    Ref<IVornicCatalog> catalog;
    Bytes rootItem;
    std::vector<IVornicCatalog*> modules;
    CTreeBrowser browser;
    std::unique_ptr<CFolderBar> bar;
    HWND window = nullptr;
    HWND tree = nullptr;
    std::vector<std::wstring> shown;
    // Starts at -2, a value no case expects, so a later 0 proves showFolder ran.
    int shownModule = -2;
    std::vector<std::pair<int, Bytes>> searches;
};

TEST_F(FolderTreeTest, TopLevelIsTheModuleThenSearchResults) {
    // The module's root comes first and Search Results second. The Search Results node carries
    // lParam -1 and an image but no button, while the root shows a button before any expansion.
    std::vector<std::wstring> top = Labels(tree, Top());
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[1], L"Search Results");
    EXPECT_EQ(bar->SearchResultsNode(), TreeView_GetNextSibling(tree, Top()));
    EXPECT_EQ(ChildFlag(tree, Top()), 1);
    EXPECT_EQ(ChildFlag(tree, bar->SearchResultsNode()), 0);
    TVITEMW item = {};
    item.mask = TVIF_IMAGE | TVIF_PARAM;
    item.hItem = bar->SearchResultsNode();
    TreeView_GetItem(tree, &item);
    EXPECT_EQ(item.lParam, -1);
    EXPECT_GE(item.iImage, 0);
    // Groups first, then ungrouped catalogs, each by name without regard to case; a blank
    // group name shows a readable label.
    EXPECT_EQ(ChildLabels(Top()), (std::vector<std::wstring>{L"(no name)", L"Alpha", L"beta",
                                                             L"Empty", L"Delta", L"zeta"}));
}

TEST_F(FolderTreeTest, ExpansionLoadsChildrenOnceAndDropsTheButtonOfEmptyNodes) {
    // Each case gives a path, the children it must list, and its button afterwards. Empty nodes
    // lose the button on expansion. The folders of Photos sort without regard to case: Music,
    // old.zip, Pictures.
    struct Case {
        std::vector<const wchar_t*> path;
        std::vector<std::wstring> children;
        int buttonAfter;
    } cases[] = {
        {{L"Alpha"}, {L"Backup", L"Photos"}, 1},
        {{L"Empty"}, {}, 0},
        {{L"Alpha", L"Photos"}, {L"Music", L"old.zip", L"Pictures"}, 1},
        {{L"Alpha", L"Photos", L"old.zip"}, {L"inner"}, 1},
        {{L"Alpha", L"Photos", L"Pictures"}, {}, 0},
        {{L"beta", L"Old floppy"}, {}, 0},
    };
    for (const Case& c : cases) {
        HTREEITEM node = Top();
        std::wstring where;
        for (const wchar_t* label : c.path) {
            // where grows as "/Alpha/Photos", so a failure message names the node.
            node = node ? Child(node, label) : nullptr;
            where += std::wstring(L"/") + label;
        }
        ASSERT_NE(node, nullptr) << std::string(where.begin(), where.end());
        std::vector<std::wstring> children = ChildLabels(node);
        std::vector<std::wstring> want = c.children;
        EXPECT_EQ(children, want) << std::string(where.begin(), where.end());
        EXPECT_EQ(ChildFlag(tree, node), c.buttonAfter) << std::string(where.begin(), where.end());
        // Collapsing and expanding again does not load the children twice.
        TreeView_Expand(tree, node, TVE_COLLAPSE);
        EXPECT_EQ(ChildLabels(node), want) << std::string(where.begin(), where.end());
    }
}

TEST_F(FolderTreeTest, SelectionShowsTheFolderOrTheSearchResults) {
    HTREEITEM group = Path({L"Alpha"});
    ASSERT_NE(group, nullptr);
    // Selecting Alpha hands the host its folder with module 0. SelectParent then moves to the
    // root, which has no parent. The Search Results node yields no folder at all.
    TreeView_SelectItem(tree, group);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), L"Alpha");
    EXPECT_EQ(shownModule, 0);
    EXPECT_TRUE(bar->SelectedHasParent());
    bar->SelectParent();
    EXPECT_EQ(TreeView_GetSelection(tree), Top());
    EXPECT_FALSE(bar->SelectedHasParent());
    TreeView_SelectItem(tree, bar->SearchResultsNode());
    EXPECT_EQ(shown.back(), L"<search results>");
    EXPECT_TRUE(bar->SearchResultsSelected());
    IVornicFolder* folder = nullptr;
    int module = -1;
    EXPECT_FALSE(bar->SelectedFolder(&folder, &module));
    EXPECT_EQ(folder, nullptr);
}

TEST_F(FolderTreeTest, ContextMenusFollowTheFolderAttributes) {
    // Each case gives the fixed end of the menu. Any creation commands come before it, followed by
    // a separator.
    struct Case {
        const char* what;
        std::vector<const wchar_t*> path;
        std::vector<std::wstring> tail;  // after the folder's creation commands
        bool creationCommands;
    } cases[] = {
        {"root", {}, {L"&Search...", L"-", L"P&roperties"}, true},
        {"group",
         {L"Alpha"},
         {L"&Search...", L"-", L"&Delete", L"Rena&me", L"-", L"P&roperties"},
         true},
        {"catalog",
         {L"Alpha", L"Photos"},
         {L"&Search...", L"-", L"&Delete", L"Rena&me", L"-", L"P&roperties"},
         false},
        {"folder in a catalog",
         {L"Alpha", L"Photos", L"Pictures"},
         {L"&Search...", L"-", L"&Delete", L"Rena&me", L"-", L"P&roperties"},
         false},
    };
    for (const Case& c : cases) {
        HTREEITEM node = Top();
        for (const wchar_t* label : c.path)
            node = node ? Child(node, label) : nullptr;
        ASSERT_NE(node, nullptr) << c.what;
        CMenuEx* menu = bar->BuildContextMenu(node);
        ASSERT_NE(menu, nullptr) << c.what;
        std::vector<std::wstring> texts = MenuTexts(menu);
        menu->Release();
        ASSERT_GE(texts.size(), c.tail.size()) << c.what;
        // The last tail.size() entries are compared. Whatever comes before them is the creation
        // block, separator included.
        std::vector<std::wstring> tail(texts.end() - static_cast<long>(c.tail.size()), texts.end());
        EXPECT_EQ(tail, c.tail) << c.what;
        size_t creation = texts.size() - c.tail.size();
        EXPECT_EQ(creation > 0, c.creationCommands) << c.what;
        if (creation > 0) {
            EXPECT_EQ(texts[creation - 1], L"-") << c.what;  // a separator after them
        }
        // Every module command of the menu is mapped to a host id from 32782 on.
        EXPECT_EQ(bar->CommandMap().size(), c.creationCommands ? creation - 1 : 0u) << c.what;
    }
    // Search Results gets no context menu.
    EXPECT_EQ(bar->BuildContextMenu(bar->SearchResultsNode()), nullptr);
}

// Whether a popup menu was on the screen when the timer fired; the timer then closes it.
bool g_menuSeen = false;
// Fired by a thread timer inside the menu's modal loop. It records whether the popup menu window
// class "#32768" exists, then EndMenu lets the pending SendMessageW return. KillTimer keeps it
// from firing twice.
void CALLBACK CloseMenu(HWND, UINT, UINT_PTR id, DWORD) {
    g_menuSeen = FindWindowW(L"#32768", nullptr) != nullptr;
    EndMenu();
    KillTimer(nullptr, id);
}

TEST_F(FolderTreeTest, TheMenuKeyShowsTheSelectedNodesMenu) {
    ShowWindow(window, SW_SHOWNOACTIVATE);
    HTREEITEM group = Path({L"Alpha"});
    ASSERT_NE(group, nullptr);
    TreeView_SelectItem(tree, group);
    struct Case {
        const char* what;
        // An lParam of 0xFFFFFFFF is the keyboard form of WM_CONTEXTMENU, which shows the selected
        // node's menu. The click point lies away from any label, so no menu should open.
        LPARAM position;
        bool shown;
    } cases[] = {
        {"from the keyboard", static_cast<LPARAM>(0xFFFFFFFF), true},
        {"a click away from any label", MAKELPARAM(290, 550), false},
    };
    for (const Case& c : cases) {
        g_menuSeen = false;
        UINT_PTR timer = SetTimer(nullptr, 0, 300, CloseMenu);
        SendMessageW(tree, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree), c.position);
        // Without a menu SendMessageW returns at once. The loop then pumps for 600 ms so the 300
        // ms timer still fires and records that no menu was seen.
        if (!c.shown) {
            MSG msg;
            DWORD until = GetTickCount() + 600;
            while (GetTickCount() < until)
                if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                    DispatchMessageW(&msg);
            KillTimer(nullptr, timer);
        }
        EXPECT_EQ(g_menuSeen, c.shown) << c.what;
    }
}

TEST_F(FolderTreeTest, NewGroupFromTheRootMenuAppearsSelected) {
    std::vector<std::wstring> before = ChildLabels(Top());
    // Building the root menu fills CommandMap, and the host id mapped to kCmdCreateGroup is taken
    // from it.
    CMenuEx* menu = bar->BuildContextMenu(Top());
    ASSERT_NE(menu, nullptr);
    menu->Release();
    UINT hostId = 0;
    for (const auto& [host, module] : bar->CommandMap())
        if (module == kCmdCreateGroup)
            hostId = host;
    ASSERT_GE(hostId, static_cast<UINT>(ID_MODULE_COMMAND_FIRST));
    // The new group appears under the root, is selected, and bears a label that none of the
    // earlier children had.
    bar->RunContextCommand(Top(), hostId);
    std::vector<std::wstring> after = ChildLabels(Top());
    EXPECT_EQ(after.size(), before.size() + 1);
    HTREEITEM selected = TreeView_GetSelection(tree);
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(TreeView_GetParent(tree, selected), Top());
    EXPECT_EQ(std::count(before.begin(), before.end(), SelectedLabel()), 0);
    // "&Search..." of the menu opens the search scoped to the node.
    HTREEITEM group = Child(Top(), L"Alpha");
    // The scope recorded for the search is the absolute list of the Alpha group, in module 0.
    bar->RunContextCommand(group, ID_TREE_SEARCH);
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].first, 0);
    EXPECT_EQ(searches[0].second, List({GroupElement(alpha)}));
}

TEST_F(FolderTreeTest, RenameChangesTheNameOnlyForARealNewText) {
    struct Case {
        const char* what;
        const wchar_t* group;
        const wchar_t* typed;
        const wchar_t* label;   // the node's label afterwards
        const wchar_t* stored;  // the group's name as the module shows it in a fresh folder
        bool renamed;           // the module renamed it (and said so)
    } cases[] = {
        {"empty text does nothing", L"Alpha", L"", L"Alpha", L"Alpha", false},
        {"a new name", L"beta", L"Gamma", L"Gamma", L"Gamma", true},
        {"a blank name's label left unchanged", L"(no name)", L"(no name)", L"(no name)",
         L"(no name)", false},
    };
    // After each edit, Rebuild drops all nodes and reloads them from the module, so the count
    // shows the name that was actually stored. The blank group's case types its own display label,
    // which must neither rename it nor send a notice.
    for (const Case& c : cases) {
        browser.events.clear();
        HTREEITEM node = Child(Top(), c.group);
        ASSERT_NE(node, nullptr) << c.what;
        ASSERT_TRUE(EditLabel(node, c.typed)) << c.what;
        EXPECT_EQ(Label(tree, node), c.label) << c.what;
        EXPECT_EQ(browser.events,
                  c.renamed ? std::vector<UINT>{kChangeRenamed} : std::vector<UINT>{})
            << c.what;
        // The stored name as a new tree shows it.
        bar->Rebuild();
        std::vector<std::wstring> labels = ChildLabels(Top());
        EXPECT_EQ(std::count(labels.begin(), labels.end(), std::wstring(c.stored)), 1) << c.what;
    }
    // The module's root cannot be renamed: the edit does not even start.
    SetFocus(tree);
    // Neither the module's root nor Search Results opens an edit box.
    EXPECT_EQ(TreeView_EditLabel(tree, Top()), nullptr);
    EXPECT_EQ(TreeView_EditLabel(tree, bar->SearchResultsNode()), nullptr);
}

TEST_F(FolderTreeTest, RefreshSelectsThePreviousNodeAgain) {
    struct Case {
        const char* what;
        std::vector<const wchar_t*> path;
    } cases[] = {
        {"a folder inside an archive", {L"Alpha", L"Photos", L"old.zip", L"inner"}},
        {"a group", {L"beta"}},
    };
    for (const Case& c : cases) {
        HTREEITEM node = Top();
        for (const wchar_t* label : c.path)
            node = node ? Child(node, label) : nullptr;
        ASSERT_NE(node, nullptr) << c.what;
        TreeView_SelectItem(tree, node);
        SetFocus(tree);
        // F5 reaches the tree as a key press. The check is by label and parent label, because the
        // rebuild makes new nodes; a top-level group's parent is the root.
        SendMessageW(tree, WM_KEYDOWN, VK_F5, 0);
        HTREEITEM again = TreeView_GetSelection(tree);
        ASSERT_NE(again, nullptr) << c.what;
        EXPECT_EQ(Label(tree, again), c.path.back()) << c.what;
        HTREEITEM parent = TreeView_GetParent(tree, again);
        EXPECT_EQ(Label(tree, parent),
                  c.path.size() > 1 ? c.path[c.path.size() - 2] : Label(tree, Top()))
            << c.what;
    }
    // The "Search Results" node stays selected too.
    TreeView_SelectItem(tree, bar->SearchResultsNode());
    // Refresh keeps Search Results selected as well.
    bar->Refresh();
    EXPECT_EQ(TreeView_GetSelection(tree), bar->SearchResultsNode());
}

TEST_F(FolderTreeTest, DeletedNoticeOnTheSelectedNodeSelectsItsParent) {
    HTREEITEM floppy = Path({L"beta", L"Old floppy"});
    ASSERT_NE(floppy, nullptr);
    TreeView_SelectItem(tree, floppy);
    DCITEMID* absolute = nullptr;
    int module = -1;
    // FolderOf also yields the node's absolute list, which is fed back as the deleted item.
    IVornicFolder* folder = bar->FolderOf(floppy, &module, &absolute);
    ASSERT_NE(folder, nullptr);
    folder->Release();
    // Old floppy is beta's only catalog. Deleting it selects beta, shows beta, and leaves beta
    // with no children.
    EXPECT_EQ(bar->NotifyChange(absolute, nullptr, kChangeDeleted, nullptr), S_OK);
    CoTaskMemFree(absolute);
    HTREEITEM group = Child(Top(), L"beta");
    EXPECT_EQ(TreeView_GetSelection(tree), group);
    EXPECT_EQ(shown.back(), L"beta");
    EXPECT_EQ(TreeView_GetChild(tree, group), nullptr);
    EXPECT_EQ(ChildFlag(tree, group), 0);  // no children left: no button
    // A notice about a node that is not in the tree changes nothing.
    Bytes missing = List({GroupElement(9999)});
    // Group 9999 is not in the tree, so the notice fails with E_FAIL.
    EXPECT_EQ(bar->NotifyChange(reinterpret_cast<DCITEMID*>(missing.data()), nullptr,
                                kChangeDeleted, nullptr),
              E_FAIL);
}

TEST_F(FolderTreeTest, BrowseToExpandsDownIntoAnArchive) {
    // An absolute list down through the archive (items 3 and 4 of Photos) expands every level on
    // the way.
    Bytes list = List({GroupElement(alpha), CatalogElement(photos), FolderElement(3, photos),
                       FolderElement(4, photos)});
    EXPECT_EQ(bar->BrowseTo(reinterpret_cast<DCITEMID*>(list.data()), 0), S_OK);
    HTREEITEM selected = TreeView_GetSelection(tree);
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(Label(tree, selected), L"inner");
    EXPECT_EQ(Label(tree, TreeView_GetParent(tree, selected)), L"old.zip");
    // One item below the selection.
    TreeView_SelectItem(tree, Path({L"Alpha", L"Photos"}));
    // A relative list starts at the selection: item 5 below Photos is Music.
    Bytes relative = MakeList({FolderElement(5, photos)});
    EXPECT_EQ(bar->BrowseTo(reinterpret_cast<DCITEMID*>(relative.data()), kBrowseRelative), S_OK);
    EXPECT_EQ(SelectedLabel(), L"Music");
    Bytes nowhere = List({GroupElement(alpha), CatalogElement(photos), FolderElement(77, photos)});
    // A missing item (77) and a list with only a terminator both fail and leave the selection
    // where it was.
    EXPECT_EQ(bar->BrowseTo(reinterpret_cast<DCITEMID*>(nowhere.data()), 0), E_FAIL);
    EXPECT_EQ(SelectedLabel(), L"Music");
    Bytes terminatorOnly = MakeList({});
    EXPECT_EQ(bar->BrowseTo(reinterpret_cast<DCITEMID*>(terminatorOnly.data()), kBrowseRelative),
              E_FAIL);
    EXPECT_EQ(SelectedLabel(), L"Music");
}

TEST_F(FolderTreeTest, DroppingACatalogAsksTheFolderUnderTheCursor) {
    ShowWindow(window, SW_SHOWNOACTIVATE);
    HTREEITEM photosNode = Path({L"Alpha", L"Photos"});
    ASSERT_NE(photosNode, nullptr);
    int module = -1;
    IVornicFolder* source = bar->FolderOf(photosNode, &module);
    ASSERT_NE(source, nullptr);
    HGLOBAL block = nullptr;
    // The drag data is Photos' own. The same data object is reused for every case and for the
    // final drop.
    ASSERT_EQ(source->GetDragData(&block), S_OK);
    source->Release();
    IDataObject* data = CFolderBar::NewDragDataObject(block);

    auto centre = [&](HTREEITEM node) {
        RECT rect = {};
        TreeView_GetItemRect(tree, node, &rect, TRUE);
        // The middle of the label's text rectangle, in screen coordinates, as OLE passes drag
        // points.
        POINT point = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        ClientToScreen(tree, &point);
        return point;
    };
    COleTreeDropTarget* target = new COleTreeDropTarget(bar.get());
    struct Case {
        const char* what;
        const wchar_t* onto;
        DWORD effect;
    } cases[] = {
        {"its own group refuses", L"Alpha", DROPEFFECT_NONE},
        {"another group takes it", L"beta", DROPEFFECT_MOVE},
        {"Search Results take nothing", L"Search Results", DROPEFFECT_NONE},
    };
    for (const Case& c : cases) {
        HTREEITEM onto = std::wstring(c.onto) == L"Search Results" ? bar->SearchResultsNode()
                                                                   : Child(Top(), c.onto);
        ASSERT_NE(onto, nullptr) << c.what;
        POINT at = centre(onto);
        DWORD effect = DROPEFFECT_MOVE;
        // DragEnter both answers the effect and highlights the node under the point; DragLeave
        // clears the highlight.
        ASSERT_EQ(target->DragEnter(data, MK_LBUTTON, {at.x, at.y}, &effect), S_OK);
        EXPECT_EQ(effect, c.effect) << c.what;
        EXPECT_EQ(bar->DropHighlight(), onto) << c.what;
        effect = DROPEFFECT_MOVE;
        target->DragOver(MK_LBUTTON, {at.x, at.y}, &effect);
        EXPECT_EQ(effect, c.effect) << c.what;
        target->DragLeave();
        EXPECT_EQ(bar->DropHighlight(), nullptr) << c.what;
    }
    // Without a drag entered, dragging over answers nothing.
    DWORD effect = DROPEFFECT_MOVE;
    POINT at = centre(Child(Top(), L"beta"));
    target->DragOver(MK_LBUTTON, {at.x, at.y}, &effect);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    // The drop moves the catalog: the module's notices move the node.
    effect = DROPEFFECT_MOVE;
    ASSERT_EQ(target->DragEnter(data, MK_LBUTTON, {at.x, at.y}, &effect), S_OK);
    effect = DROPEFFECT_MOVE;
    // The drop onto beta moves Photos. The module's notices then re-sort the nodes: Alpha keeps
    // Backup, and beta lists Old floppy, then Photos.
    ASSERT_EQ(target->Drop(data, 0, {at.x, at.y}, &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_MOVE);
    EXPECT_EQ(bar->DropHighlight(), nullptr);
    EXPECT_EQ(ChildLabels(Child(Top(), L"Alpha")), (std::vector<std::wstring>{L"Backup"}));
    EXPECT_EQ(ChildLabels(Child(Top(), L"beta")),
              (std::vector<std::wstring>{L"Old floppy", L"Photos"}));
    target->Release();
    data->Release();
}

// The frame puts the tree into its folder bar, keeps it filling the bar, and shows what the
// tree selects; a module whose root folder fails is left out of the top level.
TEST(FolderTreeInFrame, TheFrameHostsTheTreeAndShowsItsSelection) {
    // CTestCatalog is the module whose root folder fails, so Search Results is the only top-level
    // node.
    CScratchKey settings;
    CTestCatalog catalog;
    CTestApp app(UniqueMutexName(), settings);
    app.catalog = &catalog;
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* frame = app.MainFrame();
    ASSERT_NE(frame, nullptr);
    frame->Show();
    CFolderBar* bar = frame->Folders();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetParent(bar->Window()), frame->FolderBar());
    HWND tree = bar->Tree();
    EXPECT_EQ(Labels(tree, TreeView_GetRoot(tree)), (std::vector<std::wstring>{L"Search Results"}));

    for (int width : {640, 900}) {
        // At each width the tree sits below the bar's caption and fills it to within 4 pixels on
        // the right and at the bottom.
        SetWindowPos(frame->Window(), nullptr, 0, 0, width, 500, SWP_NOZORDER | SWP_NOMOVE);
        RECT barRect, treeRect;
        GetClientRect(frame->FolderBar(), &barRect);
        GetWindowRect(bar->Window(), &treeRect);
        MapWindowPoints(nullptr, frame->FolderBar(), reinterpret_cast<POINT*>(&treeRect), 2);
        EXPECT_GT(treeRect.top, barRect.top) << width;  // below the caption
        EXPECT_LE(treeRect.right, barRect.right) << width;
        EXPECT_GE(treeRect.right, barRect.right - 4) << width;  // only the edge beside it
        EXPECT_GE(treeRect.bottom, barRect.bottom - 4) << width;
    }

    TreeView_SelectItem(tree, bar->SearchResultsNode());
    wchar_t text[64] = {};
    // Part 2 of the status bar names the selection. Search Results has no properties and no parent
    // to go up to.
    SendMessageW(frame->StatusBar(), SB_GETTEXTW, 2, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, L"Search Results");
    EXPECT_TRUE(frame->QueryCommand(ID_EDIT_PROPERTIES).enabled == false);
    EXPECT_FALSE(frame->QueryCommand(ID_VIEW_UP).enabled);
    // F5 in the tree goes to the tree, whose selection survives the rebuild.
    SetFocus(tree);
    EXPECT_TRUE(frame->QueryCommand(ID_VIEW_REFRESH).enabled);
    frame->ExecuteCommand(ID_VIEW_REFRESH);
    EXPECT_EQ(TreeView_GetSelection(tree), bar->SearchResultsNode());
    // PumpMessages drains what the frame posted while shutting down.
    app.ExitInstance();
    PumpMessages();
}

}  // namespace
