// The main frame driven with messages: bars and placement from the stored settings, what
// closing writes, command routing and enabling, the File menu, and the browser services the
// module calls.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include "host/MainFrame.h"
#include "host/RegistryKey.h"
#include "host/resource.h"
#include "tests/host/FakeModule.h"
#include "tests/host/TestApp.h"

namespace {

// Tests the WS_VISIBLE bit of the window's own style rather than calling IsWindowVisible, so a bar
// counts as shown by its own state even while a parent is hidden; a null handle counts as hidden.
bool Shown(HWND window) {
    return window && (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

// The buffer starts zeroed, so a pane that was never given text reads back as an empty string.
std::wstring StatusText(HWND status, int pane) {
    wchar_t text[256] = {};
    SendMessageW(status, SB_GETTEXTW, pane, reinterpret_cast<LPARAM>(text));
    return text;
}

// The items of a host menu as the user reads them: texts, "-" for separators.
std::vector<std::wstring> MenuTexts(CMenuEx* menu) {
    // Walks the items by position; an item with no record shows as "?", so a missing record stands
    // out in a comparison instead of being skipped.
    std::vector<std::wstring> texts;
    for (int i = 0; i < menu->ItemCount(); ++i) {
        const MENUITEMRECORD* record = menu->Record(i);
        if (!record)
            texts.push_back(L"?");
        else if (record->flags & MF_SEPARATOR)
            texts.push_back(L"-");
        else
            texts.push_back(record->text);
    }
    return texts;
}

// Each test gets its own scratch settings key and its own fake catalog, tree, folder and view; the
// app and frame exist only after Start, and TearDown exits the app only if Start created it.
struct FrameTest : ::testing::Test {
    CScratchKey settings;
    CTestCatalog catalog;
    std::unique_ptr<CTestApp> app;
    // Owned by the app, so it is valid only between Start and the app being reset.
    CMainFrame* frame = nullptr;
    CFakeTree tree;
    CFakeFolder folder;
    CFakeView view;

    // For example, Section(L"Position") gives the scratch key's path followed by \Host\Position,
    // the key the frame reads at start and writes on close.
    std::wstring Section(const wchar_t* name) { return settings.Path() + L"\\Host\\" + name; }

    // Values must be stored before Start so that InitInstance reads them; an ASSERT failing inside
    // this void helper ends only the helper, not the calling test.
    void Store(const wchar_t* section, const wchar_t* name, DWORD value) {
        CRegistryKey key(HKEY_CURRENT_USER, Section(section).c_str());
        ASSERT_EQ(key.SetDword(name, value), S_OK);
    }
    // The result keeps its starting value if GetDword does not fill it, and no case expects that
    // value.
    DWORD Stored(const wchar_t* section, const wchar_t* name) {
        CRegistryKey key(HKEY_CURRENT_USER, Section(section).c_str());
        DWORD value = 0xDEAD;
        key.GetDword(name, &value);
        return value;
    }

    // Order matters: the catalog is handed over before InitInstance, and the fake tree can be set
    // only once the frame exists.
    void Start() {
        app = std::make_unique<CTestApp>(UniqueMutexName(), settings);
        app->catalog = &catalog;
        ASSERT_TRUE(app->InitInstance());
        frame = app->MainFrame();
        ASSERT_NE(frame, nullptr);
        frame->SetFolderTree(&tree);
        // Links the fake folder to the fake view that ShowFolder is expected to create and place.
        folder.view = &view;
    }
    // Closing goes through WM_CLOSE as a user's close would, and the pump then runs whatever the
    // close queued before the test checks anything.
    void Close() {
        SendMessageW(frame->Window(), WM_CLOSE, 0, 0);
        PumpMessages();
    }
    // Notification code 0 marks the command as coming from a menu; it goes through the frame's own
    // command routing.
    void Command(UINT id) { SendMessageW(frame->Window(), WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    // Shows the fake folder's view, selected in the fake tree.
    void ShowFolderView() {
        // The tree reports the folder as selected before ShowFolder runs; the assertion stops the
        // test if the frame did not adopt the fake view.
        tree.folder = &folder;
        frame->ShowFolder(&folder, 0);
        ASSERT_EQ(frame->View(), static_cast<IVornicView*>(&view));
    }
    void TearDown() override {
        // ExitInstance runs only if Start got as far as creating the app; the pump then clears
        // messages left by the exit.
        if (app)
            app->ExitInstance();
        PumpMessages();
    }
};

// Each pass stores the four Position values, starts a fresh app, checks bars, check marks and the
// view pane, then closes and drops the app so the next pass reads only its own settings.
TEST_F(FrameTest, BarsFollowTheStoredSettings) {
    // The four DWORDs are what is stored; folderBar and searchBar are the expected visibility.
    // When both left bars are stored the folder bar wins, so at most one of the two shows.
    struct Case {
        const char* what;
        DWORD tree, search, toolbar, status;
        bool folderBar, searchBar;
    } cases[] = {
        {"defaults", 1, 0, 1, 1, true, false},
        {"both left bars stored", 1, 1, 1, 1, true, false},
        {"search bar only", 0, 1, 1, 1, false, true},
        {"no bars at all", 0, 0, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        Store(L"Position", L"ShowTreeBar", c.tree);
        Store(L"Position", L"ShowSearchBar", c.search);
        Store(L"Position", L"ShowToolBar", c.toolbar);
        Store(L"Position", L"ShowStatusBar", c.status);
        Start();
        EXPECT_EQ(Shown(frame->FolderBar()), c.folderBar) << c.what;
        EXPECT_EQ(Shown(frame->SearchBar()), c.searchBar) << c.what;
        EXPECT_EQ(Shown(frame->ToolBar().Window()), c.toolbar != 0) << c.what;
        EXPECT_EQ(Shown(frame->StatusBar()), c.status != 0) << c.what;
        // The View menu's check marks must follow the same state as the bars themselves.
        EXPECT_EQ(frame->QueryCommand(ID_VIEW_FOLDERS).checked, c.folderBar) << c.what;
        EXPECT_EQ(frame->QueryCommand(ID_VIEW_TOOLBAR).checked, c.toolbar != 0) << c.what;
        // The view pane fills what the bars leave.
        RECT client, pane;
        GetClientRect(frame->Window(), &client);
        GetWindowRect(frame->ViewPane(), &pane);
        // Maps the pane's screen rectangle into the frame's client space: the pane always reaches
        // the right edge and starts at 0 only when no left bar is shown.
        MapWindowPoints(nullptr, frame->Window(), reinterpret_cast<POINT*>(&pane), 2);
        EXPECT_EQ(pane.right, client.right) << c.what;
        EXPECT_EQ(pane.left == 0, !c.folderBar && !c.searchBar) << c.what;
        Close();
        // Dropping the app lets the next pass call Start again and leaves TearDown nothing to
        // exit.
        app.reset();
    }
}

TEST_F(FrameTest, StoredPlacementIsRestoredOrBroughtBackOntoTheScreen) {
    RECT work = {};
    // The work area bounds every case whose placement has to be moved or clamped.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // "below the minimum" keeps its corner but grows to 400 by 300, so 20+400 gives 420 and 30+300
    // gives 330; "absurdly large" is clamped to exactly the work area.
    struct Case {
        const char* what;
        int left, top, width, height;
        RECT expected;  // empty: anywhere fully on the work area with the stored size
    } cases[] = {
        {"normal", 100, 80, 640, 480, {100, 80, 740, 560}},
        {"below the minimum", 20, 30, 120, 90, {20, 30, 420, 330}},
        {"off every monitor", 5000, 4000, 640, 480, {}},
        {"far to the upper left", -30000, -30000, 500, 400, {}},
        {"absurdly large", 0, 0, 100000, 90000, {work.left, work.top, work.right, work.bottom}},
    };
    for (const Case& c : cases) {
        // Negative positions are stored as their unsigned bit pattern, so -30000 goes into the
        // DWORD unchanged in bits.
        Store(L"Position", L"PositionX", static_cast<DWORD>(c.left));
        Store(L"Position", L"PositionY", static_cast<DWORD>(c.top));
        Store(L"Position", L"Width", static_cast<DWORD>(c.width));
        Store(L"Position", L"Height", static_cast<DWORD>(c.height));
        Start();
        RECT rect;
        GetWindowRect(frame->Window(), &rect);
        // A zero right edge marks the cases whose exact rectangle cannot be predicted; they are
        // checked only for the stored size and for lying fully inside the work area.
        if (c.expected.right) {
            EXPECT_EQ(rect.left, c.expected.left) << c.what;
            EXPECT_EQ(rect.top, c.expected.top) << c.what;
            EXPECT_EQ(rect.right, c.expected.right) << c.what;
            EXPECT_EQ(rect.bottom, c.expected.bottom) << c.what;
        } else {
            EXPECT_EQ(rect.right - rect.left, c.width) << c.what;
            EXPECT_EQ(rect.bottom - rect.top, c.height) << c.what;
            EXPECT_GE(rect.left, work.left) << c.what;
            EXPECT_GE(rect.top, work.top) << c.what;
            EXPECT_LE(rect.right, work.right) << c.what;
            EXPECT_LE(rect.bottom, work.bottom) << c.what;
        }
        // Without a window manager Wine cannot unmap a window that covers the whole screen
        // (its X error ends the process): shrink it before it closes.
        MoveWindow(frame->Window(), 0, 0, 640, 480, FALSE);
        Close();
        app.reset();
    }
}

// The frame fills the zeroed MINMAXINFO itself; 400 by 300 is the same floor the "below the
// minimum" placement case grows to.
TEST_F(FrameTest, MinimumTrackingSizeIs400By300) {
    Start();
    MINMAXINFO info = {};
    SendMessageW(frame->Window(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 400);
    EXPECT_EQ(info.ptMinTrackSize.y, 300);
}

// Without a window manager Wine cannot unmap a window that covers the whole screen (its X
// error ends the process): the maximised frame is kept smaller than the screen.
WNDPROC g_frameProc = nullptr;
// Forwards to the frame's own procedure, held in g_frameProc, first and then overrides only the
// maximised size and position, so the frame's minimum tracking size still comes from the frame.
LRESULT CALLBACK SmallerMaximum(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = CallWindowProcW(g_frameProc, window, message, wParam, lParam);
    if (message == WM_GETMINMAXINFO) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMaxSize = {800, 600};
        info->ptMaxPosition = {10, 10};
    }
    return result;
}

// The frame starts from a known placement, gets its toolbar hidden, the search bar shown, a grid
// option and a printer margin changed, and is then maximised and closed; the registry must hold
// the normal placement plus Zoomed=1, not the maximised rectangle.
TEST_F(FrameTest, ClosingWritesPositionOptionsAndPrinter) {
    Store(L"Position", L"PositionX", 100);
    Store(L"Position", L"PositionY", 80);
    Store(L"Position", L"Width", 640);
    Store(L"Position", L"Height", 480);
    Start();
    Command(ID_VIEW_TOOLBAR);   // hide the toolbar
    Command(ID_VIEW_SEARCH);    // the search bar replaces the folder bar
    // Options and PrintSettings hand back the frame's own settings, so these writes are what
    // closing must save.
    frame->Options().showGrid = 1;
    frame->PrintSettings().margins.left = 1000;
    // Subclassing has to come before SW_MAXIMIZE so the smaller maximum is in force when the
    // window maximises.
    g_frameProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        frame->Window(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SmallerMaximum)));
    ShowWindow(frame->Window(), SW_MAXIMIZE);
    // ASSERT, because the Zoomed expectation below means nothing if the window never maximised.
    ASSERT_TRUE(IsZoomed(frame->Window()));
    Close();
    // Values this test never sets, such as the bar widths of 200 and MarginBottom, show what the
    // frame writes when nothing was stored for them.
    struct Case {
        const wchar_t* section;
        const wchar_t* name;
        DWORD value;
    } cases[] = {
        {L"Position", L"Zoomed", 1},        {L"Position", L"PositionX", 100},
        {L"Position", L"PositionY", 80},    {L"Position", L"Width", 640},
        {L"Position", L"Height", 480},      {L"Position", L"ShowToolBar", 0},
        {L"Position", L"ShowStatusBar", 1}, {L"Position", L"ShowTreeBar", 0},
        {L"Position", L"ShowSearchBar", 1}, {L"Position", L"TreeBarWidth", 200},
        {L"Position", L"SearchBarWidth", 200}, {L"Options", L"ShowGrid", 1},
        {L"Options", L"CheckVersion", 1},   {L"Options", L"DoubleClickProp", 1},
        {L"Printer", L"MarginLeft", 1000},  {L"Printer", L"MarginBottom", 1905},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Stored(c.section, c.name), c.value) << Narrow(c.section) << " " << Narrow(c.name);
    // FooterRight is stored as text, so it is read on its own rather than among the DWORD cases.
    CRegistryKey printer(HKEY_CURRENT_USER, Section(L"Printer").c_str());
    std::wstring footer;
    EXPECT_TRUE(printer.ReadText(L"FooterRight", &footer));
    EXPECT_EQ(footer, L"[Page #]");
}

// Closing must destroy the module's view exactly once and drop every reference the frame took on
// it.
TEST_F(FrameTest, ClosingDestroysTheModuleView) {
    Start();
    ShowFolderView();
    Close();
    EXPECT_EQ(view.destroyed, 1);
    // A count of 1 left means the frame released all references it had taken.
    EXPECT_EQ(view.References(), 1u);
}

// An active view decides the Edit commands itself; otherwise they go to the tree, gated by the
// folder's attributes. Select all and refresh reach the view even when it is inactive, and an
// active view that refuses a command disables it without consulting the tree.
TEST_F(FrameTest, EditAndPropertiesCommandsGoToTheActiveViewElseToTheTree) {
    struct Case {
        const char* what;
        UINT command;
        BOOL active;
        DWORD viewBits;
        DWORD folderAttributes;
        bool searchResultsNode;
        bool enabled;
        // The calls the fake view records, in order; commands routed from the frame's table carry
        // FALSE here, while module menu items arrive later with TRUE.
        std::vector<VIEWCALL> viewCalls;
        std::vector<std::string> treeCalls;
    } cases[] = {
        {"delete in the view", ID_EDIT_DELETE, TRUE, kViewCanDelete, 0, false, true, {{3, FALSE}}, {}},
        {"delete refused by the view", ID_EDIT_DELETE, TRUE, 0, kFolderCanDelete, false, false, {}, {}},
        {"delete in the tree", ID_EDIT_DELETE, FALSE, kViewCanDelete, kFolderCanDelete, false, true, {}, {"delete"}},
        {"folder that cannot be deleted", ID_EDIT_DELETE, FALSE, kViewCanDelete, kFolderCanRename, false, false, {}, {}},
        {"rename in the view", ID_EDIT_RENAME, TRUE, kViewCanRename, 0, false, true, {{4, FALSE}}, {}},
        {"rename in the tree", ID_EDIT_RENAME, FALSE, 0, kFolderCanRename, false, true, {}, {"rename"}},
        {"folder that cannot be renamed", ID_EDIT_RENAME, FALSE, 0, kFolderCanDelete, false, false, {}, {}},
        {"properties in the view", ID_EDIT_PROPERTIES, TRUE, kViewCanProperties, 0, false, true, {{2, FALSE}}, {}},
        {"properties of the tree node", ID_EDIT_PROPERTIES, FALSE, 0, 0, false, true, {}, {"properties"}},
        {"properties of Search Results", ID_EDIT_PROPERTIES, FALSE, 0, 0, true, false, {}, {}},
        {"select all", ID_EDIT_SELECT_ALL, FALSE, kViewCanSelectAll, 0, false, true, {{5, FALSE}}, {}},
        {"invert selection refused", ID_EDIT_INVERT_SELECTION, TRUE, kViewCanSelectAll, 0, false, false, {}, {}},
        {"invert selection", ID_EDIT_INVERT_SELECTION, TRUE, kViewCanInvertSelection, 0, false, true, {{6, FALSE}}, {}},
        {"print", ID_FILE_PRINT, TRUE, kViewCanPrint, 0, false, true, {{7, FALSE}}, {}},
        {"refresh", ID_VIEW_REFRESH, FALSE, kViewCanRefresh, 0, false, true, {{0, FALSE}}, {}},
        {"refresh refused", ID_VIEW_REFRESH, TRUE, kViewCanDelete, 0, false, false, {}, {}},
    };
    Start();
    ShowFolderView();
    // Each pass clears the recorded calls so it sees only its own.
    for (const Case& c : cases) {
        view.active = c.active;
        view.enabled = c.viewBits;
        folder.attributes = c.folderAttributes;
        // The Search Results node has no folder behind it, which is why its properties command is
        // disabled.
        tree.folder = c.searchResultsNode ? nullptr : &folder;
        tree.searchResults = c.searchResultsNode;
        view.commands.clear();
        tree.calls.clear();
        // The enabled state is checked first and the command is then sent anyway, so a disabled
        // command must also produce no call.
        EXPECT_EQ(frame->QueryCommand(c.command).enabled, c.enabled) << c.what;
        Command(c.command);
        EXPECT_EQ(view.commands, c.viewCalls) << c.what;
        EXPECT_EQ(tree.calls, c.treeCalls) << c.what;
    }
}

// Keys go through PreTranslateMessage, which must report each as handled and reach the same
// targets the menu commands do: with the view inactive, Delete goes to the tree, F2 does nothing
// because the folder can only be deleted, and F5 reaches the view.
TEST_F(FrameTest, ShortcutKeysGoThroughTheSameCommandTable) {
    Start();
    ShowFolderView();
    view.active = FALSE;
    folder.attributes = kFolderCanDelete;
    struct Case {
        const char* what;
        UINT key;
        std::vector<VIEWCALL> viewCalls;
        std::vector<std::string> treeCalls;
    } cases[] = {
        {"Delete to the tree", VK_DELETE, {}, {"delete"}},
        {"F2 on a folder that cannot be renamed", VK_F2, {}, {}},
        {"F5 refreshes the view", VK_F5, {{0, FALSE}}, {}},
    };
    // Set once for every pass, so only F5 finds its command enabled in the view.
    view.enabled = kViewCanRefresh;
    for (const Case& c : cases) {
        view.commands.clear();
        tree.calls.clear();
        // The fields are, in order, window, message, key, lParam, time and cursor point.
        MSG key = {frame->Window(), WM_KEYDOWN, c.key, 0, 0, {0, 0}};
        EXPECT_TRUE(app->PreTranslateMessage(&key)) << c.what;
        EXPECT_EQ(view.commands, c.viewCalls) << c.what;
        EXPECT_EQ(tree.calls, c.treeCalls) << c.what;
    }
    // Delete typed into an edit box stays there.
    HWND edit = CreateWindowExW(0, L"EDIT", L"abc", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20,
                                frame->Window(), nullptr, nullptr, nullptr);
    tree.calls.clear();
    MSG key = {edit, WM_KEYDOWN, VK_DELETE, 0, 0, {0, 0}};
    // The edit box keeps its own Delete: TranslateAccelerators declines it and the tree receives
    // nothing.
    EXPECT_FALSE(frame->TranslateAccelerators(&key));
    EXPECT_TRUE(tree.calls.empty());
    DestroyWindow(edit);
}

// With no view, the mode commands are disabled; with one, each mode is enabled only if it is in
// the view's supported mask and checked only if it is the view's current mode.
TEST_F(FrameTest, ViewModesFollowTheViewsMaskAndCurrentMode) {
    Start();
    EXPECT_FALSE(frame->QueryCommand(ID_VIEW_DETAILS).enabled) << "no view";
    ShowFolderView();
    view.supported = kViewList | kViewDetails;
    view.mode = kViewList;
    struct Case {
        UINT command;
        bool enabled, checked;
    } cases[] = {{ID_VIEW_LARGE_ICONS, false, false},
                 {ID_VIEW_SMALL_ICONS, false, false},
                 {ID_VIEW_LIST, true, true},
                 {ID_VIEW_DETAILS, true, false}};
    for (const Case& c : cases) {
        COMMANDSTATE state = frame->QueryCommand(c.command);
        EXPECT_EQ(state.enabled, c.enabled) << c.command;
        EXPECT_EQ(state.checked, c.checked) << c.command;
    }
    Command(ID_VIEW_DETAILS);
    Command(ID_VIEW_LARGE_ICONS);  // not supported: nothing happens
    // modesSet records the modes the frame asked the view for, so only the supported Details
    // appears.
    EXPECT_EQ(view.modesSet, std::vector<DWORD>{kViewDetails});
}

// On WM_INITMENUPOPUP the File menu is rebuilt: an active view supplies the top items; otherwise
// the selected folder's new items and Search come first; Export and Import and Exit always close
// the menu. Module items get host ids from 32782 upward, and CommandMap links each back to the
// module's id.
TEST_F(FrameTest, FileMenuIsRebuiltFromTheViewOrTheSelectedFolder) {
    Start();
    view.fileItems = {{L"&Print Catalog...", 501}, {L"Print &List...", 502}};
    folder.newItems = {{L"&New Vezu Daru...", kCmdNewCatalog}, {L"&Create Group", kCmdCreateGroup}};
    struct Case {
        const char* what;
        bool showView;
        BOOL viewActive;
        bool folderSelected;
        std::vector<std::wstring> items;
        // Host id to module id, as CommandMap reports it after the rebuild.
        std::map<UINT, UINT> map;
    } cases[] = {
        {"view items", true, TRUE, true,
         {L"&Print Catalog...", L"Print &List...", L"-", L"Expor&t and Import...", L"-",
          L"E&xit\tAlt+F4"},
         {{32782, 501}, {32783, 502}}},
        {"inactive view: the folder's items", true, FALSE, true,
         {L"&New Vezu Daru...", L"&Create Group", L"-", L"&Search...", L"-",
          L"Expor&t and Import...", L"-", L"E&xit\tAlt+F4"},
         {{32782, kCmdNewCatalog}, {32783, kCmdCreateGroup}}},
        {"nothing selected", false, FALSE, false,
         {L"Expor&t and Import...", L"-", L"E&xit\tAlt+F4"},
         {}},
    };
    for (const Case& c : cases) {
        // The "nothing selected" case clears the pane by showing a null folder.
        if (c.showView)
            ShowFolderView();
        else
            frame->ShowFolder(nullptr, 0);
        view.active = c.viewActive;
        tree.folder = c.folderSelected ? &folder : nullptr;
        // wParam carries the popup's menu handle, which is how the frame recognises its File menu.
        SendMessageW(frame->Window(), WM_INITMENUPOPUP,
                     reinterpret_cast<WPARAM>(frame->FileMenu()->Menu()), 0);
        EXPECT_EQ(MenuTexts(frame->FileMenu()), c.items) << c.what;
        EXPECT_EQ(frame->CommandMap(), c.map) << c.what;
    }
    // Choosing a module item reaches the module with its own id: through the active view...
    ShowFolderView();
    tree.folder = &folder;
    view.active = TRUE;
    SendMessageW(frame->Window(), WM_INITMENUPOPUP,
                 reinterpret_cast<WPARAM>(frame->FileMenu()->Menu()), 0);
    view.commands.clear();
    // The second host id reaches the view as the module's own 502, flagged TRUE.
    Command(32783);
    EXPECT_EQ(view.commands, (std::vector<VIEWCALL>{{502, TRUE}}));
    // ...or through the selected folder.
    view.active = FALSE;
    SendMessageW(frame->Window(), WM_INITMENUPOPUP,
                 reinterpret_cast<WPARAM>(frame->FileMenu()->Menu()), 0);
    // With the view inactive the rebuilt map points at the folder's items, so the first host id
    // becomes kCmdNewCatalog on the folder.
    Command(32782);
    EXPECT_EQ(folder.invoked, std::vector<UINT>{kCmdNewCatalog});
}

// The buttons must come in this order, which makes index 3 the Delete button used below.
TEST_F(FrameTest, ToolbarHoldsTheFrameButtonsWithTheirStates) {
    Start();
    std::vector<UINT> commands;
    for (int i = 0; i < frame->ToolBar().ButtonCount(); ++i)
        commands.push_back(frame->ToolBar().Button(i)->command);
    EXPECT_EQ(commands, (std::vector<UINT>{ID_NEW_CATALOG_FIRST, ID_VIEW_FOLDERS, ID_VIEW_SEARCH,
                                           ID_EDIT_DELETE, ID_EDIT_PROPERTIES, ID_VIEW_UP,
                                           ID_VIEW_LARGE_ICONS}));
    ShowFolderView();
    view.active = TRUE;
    auto deleteDisabled = [&] {
        // Sending timer 1 directly runs the frame's button-state update at once instead of waiting
        // for the timer.
        SendMessageW(frame->Window(), WM_TIMER, 1, 0);
        return (frame->ToolBar().Button(3)->style & kButtonDisabled) != 0;
    };
    view.enabled = 0;
    EXPECT_TRUE(deleteDisabled());
    view.enabled = kViewCanDelete;
    EXPECT_FALSE(deleteDisabled());
    // Clicking the button sends its command through the table.
    const RECT& r = frame->ToolBar().Button(3)->rect;
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    HWND bar = frame->ToolBar().Window();
    // Over one button, the states run hot, pressed, then hover on release, and the release sends
    // ID_EDIT_DELETE through the table to the active view.
    SendMessageW(bar, WM_MOUSEMOVE, 0, at);
    EXPECT_EQ(frame->ToolBar().HotButton(), 3);
    SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, at);
    EXPECT_EQ(frame->ToolBar().TrackingState(), kTrackPressed);
    SendMessageW(bar, WM_LBUTTONUP, 0, at);
    EXPECT_EQ(frame->ToolBar().TrackingState(), kTrackHover);
    EXPECT_EQ(view.commands, (std::vector<VIEWCALL>{{3, FALSE}}));
    // Pressed, moved off and released elsewhere: no command.
    view.commands.clear();
    SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, at);
    // Moving 300 pixels past the right edge while pressed leaves the button; releasing there
    // returns to idle without a command.
    SendMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(r.right + 300, 5));
    EXPECT_EQ(frame->ToolBar().TrackingState(), kTrackPressedOutside);
    SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(r.right + 300, 5));
    EXPECT_EQ(frame->ToolBar().TrackingState(), kTrackIdle);
    EXPECT_TRUE(view.commands.empty());
    // Ends any mouse capture the bar still holds after the press.
    ReleaseCapture();
}

// The fake folder must receive the pane as parent, and the view must sit 2 pixels inside the pane
// on every side.
TEST_F(FrameTest, ShowingAFolderPlacesItsViewInsideThePane) {
    Start();
    // Pane 1 gets text beforehand so the test can see ShowFolder clear it.
    frame->SetStatusText(1, L"12 objects");
    ShowFolderView();
    EXPECT_EQ(folder.viewParent, frame->ViewPane());
    EXPECT_EQ(frame->Content(), PaneContent::FolderView);
    RECT pane, inside;
    GetClientRect(frame->ViewPane(), &pane);
    GetWindowRect(view.window, &inside);
    // Maps the view's screen rectangle into the pane's client space to measure the inset.
    MapWindowPoints(nullptr, frame->ViewPane(), reinterpret_cast<POINT*>(&inside), 2);
    EXPECT_EQ(inside.left, 2);
    EXPECT_EQ(inside.top, 2);
    EXPECT_EQ(inside.right, pane.right - 2);
    EXPECT_EQ(inside.bottom, pane.bottom - 2);
    EXPECT_EQ(StatusText(frame->StatusBar(), 1), L"");
    EXPECT_EQ(StatusText(frame->StatusBar(), 2), L"Vezu Darus");
    // The next folder replaces the view; a view that cannot be made leaves the pane empty.
    CFakeView second;
    second.createResult = E_FAIL;
    CFakeFolder other;
    other.view = &second;
    // A view whose creation fails still replaces the old one: the old view is destroyed, the pane
    // becomes empty and the frame keeps no reference on the failed view.
    frame->ShowFolder(&other, 0);
    EXPECT_EQ(view.destroyed, 1);
    EXPECT_EQ(frame->View(), nullptr);
    EXPECT_EQ(frame->Content(), PaneContent::Empty);
    EXPECT_EQ(second.References(), 1u);
}

TEST_F(FrameTest, BrowserServices) {
    Start();
    IVornicBrowser* browser = frame;
    EXPECT_EQ(browser->AddRef(), 2u);  // the frame holds the first reference itself
    EXPECT_EQ(browser->Release(), 1u);
    void* out = nullptr;
    // Only the browser interface itself is answered; asking for the menu interface gives
    // E_NOTIMPL.
    EXPECT_EQ(browser->QueryInterface(IID_IVornicMenu, &out), E_NOTIMPL);
    EXPECT_EQ(browser->QueryInterface(IID_IVornicBrowser, &out), S_OK);
    // Gives back the reference the successful QueryInterface added.
    browser->Release();

    HWND window = nullptr;
    EXPECT_EQ(browser->GetViewWindow(&window), S_OK);
    EXPECT_EQ(window, frame->ViewPane());
    EXPECT_EQ(browser->GetSearchBarWindow(&window), S_OK);
    EXPECT_EQ(window, frame->SearchBar());
    HACCEL accelerators = nullptr;
    EXPECT_EQ(browser->GetFrameAccelerators(&window, &accelerators), S_OK);
    EXPECT_EQ(window, frame->Window());
    EXPECT_NE(accelerators, nullptr);

    frame->Options().showGrid = 1;
    frame->Options().doubleClickProp = 0;
    struct OptionCase {
        UINT which;
        HRESULT result;
        DWORD value;
    } options[] = {{kOptionShowGrid, S_OK, 1}, {kOptionDoubleClickProp, S_OK, 0}, {2, E_FAIL, 77}};
    for (const OptionCase& c : options) {
        DWORD value = 77;
        EXPECT_EQ(browser->GetOption(c.which, &value), c.result) << c.which;
        EXPECT_EQ(value, c.value) << c.which;
    }

    EXPECT_EQ(browser->SetStatusText(0, L"3 catalogs"), S_OK);
    EXPECT_EQ(browser->SetStatusText(1, L"1.2 GB"), S_OK);
    // Only panes 0 and 1 are open to the module; pane 0's text also becomes the frame's idle text.
    EXPECT_EQ(browser->SetStatusText(2, L"x"), E_FAIL);
    EXPECT_EQ(StatusText(frame->StatusBar(), 0), L"3 catalogs");
    EXPECT_EQ(frame->IdleText(), L"3 catalogs");
    EXPECT_EQ(StatusText(frame->StatusBar(), 1), L"1.2 GB");

    IVornicMenu* menu = nullptr;
    ASSERT_EQ(browser->CreateMenu(&menu), S_OK);
    EXPECT_EQ(menu->AppendItem(L"&Open", 0, 40000, nullptr, -1, -1), S_OK);
    // A count of 0 on release means the caller held the only reference to the new menu.
    EXPECT_EQ(menu->Release(), 0u);

    tree.calls.clear();
    // Navigation and change notices, even with null arguments, are passed to the tree in the order
    // they were made.
    EXPECT_EQ(browser->BrowseTo(nullptr, 0), S_OK);
    EXPECT_EQ(browser->NotifyChange(nullptr, nullptr, kChangeReloadAll, nullptr), S_OK);
    EXPECT_EQ(tree.calls, (std::vector<std::string>{"browse", "notify"}));

    // A stop request reaches only a results view.
    ShowFolderView();
    // The shown view is a plain folder view, so the stop request sends it nothing.
    EXPECT_EQ(browser->SearchNotify(kSearchStopRequest, nullptr), S_OK);
    EXPECT_TRUE(view.commands.empty());
}

TEST_F(FrameTest, OptionsThatChangeRefreshTheView) {
    Start();
    ShowFolderView();
    // Static so the captureless lambda can use it without capturing; the lambda reports a change
    // only when the flag is set, and sets showGrid then.
    static bool change;
    frame->optionsSheet = [](HWND, OPTIONSETTINGS* options) {
        if (change)
            options->showGrid = 1;
        return change;
    };
    change = false;
    Command(ID_TOOLS_OPTIONS);
    // A sheet that reports no change must not refresh the view.
    EXPECT_TRUE(view.commands.empty());
    change = true;
    Command(ID_TOOLS_OPTIONS);
    // A reported change refreshes the view once, and the new grid setting is read back through
    // GetOption.
    EXPECT_EQ(view.commands, (std::vector<VIEWCALL>{{kViewCmdRefresh, FALSE}}));
    DWORD grid = 0;
    frame->GetOption(kOptionShowGrid, &grid);
    EXPECT_EQ(grid, 1u);
}

// Search and Folders replace each other, the status bar toggles off, and Up is disabled while the
// tree has no parent.
TEST_F(FrameTest, BarTogglesAndUp) {
    Start();
    Command(ID_VIEW_SEARCH);
    EXPECT_TRUE(Shown(frame->SearchBar()));
    EXPECT_FALSE(Shown(frame->FolderBar()));
    Command(ID_VIEW_FOLDERS);
    EXPECT_TRUE(Shown(frame->FolderBar()));
    EXPECT_FALSE(Shown(frame->SearchBar()));
    Command(ID_VIEW_STATUS_BAR);
    EXPECT_FALSE(Shown(frame->StatusBar()));
    EXPECT_FALSE(frame->QueryCommand(ID_VIEW_UP).enabled);
    // Sent while disabled, so it must make no call; the single "up" expected below comes from the
    // second one.
    Command(ID_VIEW_UP);
    tree.hasParent = true;
    Command(ID_VIEW_UP);
    EXPECT_EQ(tree.calls, std::vector<std::string>{"up"});
}

}  // namespace

namespace {

// The stored width of 150 is applied at start; pressing 2 pixels past the bar's right edge and
// releasing at x=262 leaves the bar 260 wide.
TEST_F(FrameTest, DraggingTheSplitterSetsTheStoredBarWidth) {
    Store(L"Position", L"TreeBarWidth", 150);
    Start();
    RECT bar;
    GetWindowRect(frame->FolderBar(), &bar);
    MapWindowPoints(nullptr, frame->Window(), reinterpret_cast<POINT*>(&bar), 2);
    ASSERT_EQ(bar.right - bar.left, 150);
    int y = (bar.top + bar.bottom) / 2;
    HWND window = frame->Window();
    // The mouse messages go to the frame itself, in its client coordinates, where the splitter
    // sits beside the bar.
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(bar.right + 2, y));
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(262, y));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(262, y));
    GetWindowRect(frame->FolderBar(), &bar);
    EXPECT_EQ(bar.right - bar.left, 260);
    // Never so wide that the view pane disappears.
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(262, y));
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5000, y));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(5000, y));
    RECT pane;
    GetClientRect(frame->ViewPane(), &pane);
    // Dragging to x=5000 must still leave the view pane at least 100 pixels wide.
    EXPECT_GE(pane.right, 100);
    // Dragging back to x=262 makes 260 the last width, which closing must store.
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pane.right, y));
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(262, y));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(262, y));
    Close();
    EXPECT_EQ(Stored(L"Position", L"TreeBarWidth"), 260u);
}

}  // namespace
