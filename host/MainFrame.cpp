/*
 * Builds and runs the main window. Create reads the stored settings, registers the window classes
 * and makes the frame. CreateChildren then adds, in this order, the view pane, the owner-drawn
 * menu bar, the toolbar, the status bar, the two side bars and the folder tree. Layout puts the
 * toolbar at the top and the status bar at the bottom, with one visible side bar on the left, a
 * splitter gap and the view pane in the rest. HandleMessage sends commands through QueryCommand
 * and ExecuteCommand, drives the splitter drag and keeps the toolbar state current on a timer.
 * m_created holds back Layout, UpdateToolBar and TrackPlacement until every child exists.
 */
#include "host/MainFrame.h"

#include <commctrl.h>

#include <algorithm>

#include "host/Dpi.h"
#include "host/ImageTable.h"
#include "host/Placement.h"
#include "host/VornicApp.h"
#include "host/resource.h"

namespace {

constexpr UINT kStatusBarId = 59393;
constexpr UINT kToolBarId = 59392;
// Every 250 ms this timer queries each toolbar button's state again, so the buttons follow
// selection changes that send no command.
constexpr UINT_PTR kCommandUiTimer = 1;
constexpr UINT kCommandUiMilliseconds = 250;
// Design units at 96 dpi.
constexpr int kStatusMinHeight = 20;
constexpr int kStatusPane1Width = 180;
constexpr int kStatusPane2Width = 170;
// This is the gap between the side bar and the view pane. It is the frame's only uncovered client
// area, which takes the sizing cursor and starts the splitter drag.
constexpr int kSplitterWidth = 4;
constexpr int kMinimumBarWidth = 60;
constexpr int kMinimumPaneWidth = 100;
constexpr int kLeftBarInitialHeight = 150;
constexpr int kViewInset = 2;
// This is the mask colour of the menu image bitmaps: ImageList_LoadImageW makes pixels of this
// colour transparent.
constexpr COLORREF kTransparent = RGB(255, 0, 255);

// Registers each class only when GetClassInfoExW does not find it, so a second frame in the same
// process does not fail in RegisterClassExW on a class that already exists. Returns false when a
// registration fails.
bool RegisterClasses(HINSTANCE instance, WNDPROC frameProc, WNDPROC paneProc) {
    WNDCLASSEXW wc = {};
    if (!GetClassInfoExW(instance, kMainFrameClass, &wc)) {
        wc = {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = frameProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kMainFrameClass;
        if (!RegisterClassExW(&wc))
            return false;
    }
    if (!GetClassInfoExW(instance, kViewPaneClass, &wc)) {
        wc = {};
        wc.cbSize = sizeof(wc);
        // The pane redraws fully on every resize, so the sunken border painted in ViewPaneProc is
        // never left partly stale.
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = paneProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.lpszClassName = kViewPaneClass;
        if (!RegisterClassExW(&wc))
            return false;
    }
    return true;
}

// Tests the window's own WS_VISIBLE bit, unlike IsWindowVisible, so a bar counts as shown even
// while the frame is still hidden. Returns false for a null window.
bool HasVisibleStyle(HWND window) {
    return window && (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

}  // namespace

CMainFrame::CMainFrame(CVornicApp* app, std::wstring hostSettingsPath)
    : m_app(app), m_settingsPath(std::move(hostSettingsPath)) {}

// Closes the view and the search panel first. m_tree is then pointed at the empty tree before the
// folder bar is destroyed, so nothing keeps a pointer to the deleted bar.
CMainFrame::~CMainFrame() {
    CloseView();
    CloseSearchPanel();
    m_tree = &m_noTree;
    m_folders.reset();
    if (m_window)
        DestroyWindow(m_window);
    for (CMenuEx* menu : {m_fileMenu, m_viewTypeMenu, m_createMenu})
        if (menu)
            menu->Release();
    if (m_menuBar)
        m_menuBar->Release();
    if (m_menuImages)
        ImageList_Destroy(m_menuImages);
    // Only the small icon is destroyed. The large one came from LoadIconW and is shared, while the
    // small one came from LoadImageW without LR_SHARED.
    if (m_smallIcon)
        DestroyIcon(m_smallIcon);
    if (m_paneIconOwned && m_paneIcon)
        DestroyIcon(m_paneIcon);
}

// Returns null when there is no app or when index falls outside the app's module list. This lets
// callers probe Module(0) to learn whether any module is loaded.
IVornicCatalog* CMainFrame::Module(int index) const {
    if (!m_app || index < 0 || index >= static_cast<int>(m_app->Modules().size()))
        return nullptr;
    return m_app->Modules()[static_cast<size_t>(index)];
}

// The window is created first, and its DPI is given to CMenuEx before CreateChildren, which scales
// every child by m_dpi. If a child fails, the frame is destroyed and Create returns false.
bool CMainFrame::Create() {
    // 1-3: the stored sections over their defaults.
    ReadFrameSettings(m_settingsPath, &m_frame);
    m_print = PRINTSETTINGS();
    ReadPrintSettings(m_settingsPath, &m_print);
    ReadOptionSettings(m_settingsPath, &m_options);

    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!RegisterClasses(instance, RouteToObject<CMainFrame>, ViewPaneProc))
        return false;
    wchar_t title[64] = {};
    // Falls back to kAppTitle when the string resource is missing or empty; lstrcpynW truncates it
    // to the 64-character buffer.
    if (LoadStringW(instance, IDR_MAINFRAME, title, 64) <= 0)
        lstrcpynW(title, kAppTitle, 64);
    // Created at the default size: Show() applies the stored placement once it is made to fit
    // the monitors (a stored size may be anything).
    m_window = CreateWindowExW(0, kMainFrameClass, title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                               CW_USEDEFAULT, CW_USEDEFAULT, 500, 400, nullptr, nullptr, instance,
                               this);
    if (!m_window)
        return false;
    // Reads the DPI of the monitor the new window is on; every design unit below is scaled by it.
    m_dpi = WindowDpi(m_window);
    CMenuEx::SetDpi(m_dpi);
    if (!CreateChildren()) {
        DestroyWindow(m_window);
        return false;
    }

    m_largeIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME));
    m_smallIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_SMALL), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON),
                                                GetSystemMetrics(SM_CYSMICON), 0));
    SendMessageW(m_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_largeIcon));
    SendMessageW(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));
    m_accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME));
    // Starts the toolbar refresh timer that WM_TIMER answers and WM_DESTROY kills.
    SetTimer(m_window, kCommandUiTimer, kCommandUiMilliseconds, nullptr);
    return true;
}

// Each step returns false at its first failure and leaves the frame for Create to destroy. The
// folder tree is the one part whose failure is tolerated.
bool CMainFrame::CreateChildren() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // 4: the view pane.
    m_viewPane = CreateWindowExW(0, kViewPaneClass, L"",
                                 WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                 0, 0, m_window,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ID_VIEW_PANE)),
                                 instance, this);
    if (!m_viewPane)
        return false;

    // 5: the owner-drawn menu bar and the menu image strips.
    // From 150 % on the 32-pixel strip: sharper than 16-pixel images scaled up.
    int imageSize = m_dpi >= 144 ? 32 : 16;
    // Null on failure; OnGetMenuImage then answers 0 and menus are drawn without host images.
    m_menuImages = ImageList_LoadImageW(
        instance, MAKEINTRESOURCEW(imageSize == 32 ? IDB_MENU_IMAGES_LARGE : IDB_MENU_IMAGES),
        imageSize, 0, kTransparent, IMAGE_BITMAP, LR_CREATEDIBSECTION);
    // Tells CMenuEx the size of the loaded strip's images, so owner-drawn items are measured for
    // 16- or 32-pixel images.
    CMenuEx::SetDpi(m_dpi, imageSize);
    m_menuBar = CMenuEx::LoadMenuBar(instance, IDR_MAINFRAME, m_window);
    if (!m_menuBar)
        return false;
    // The four view modes are marked as radio items, matching the MFT_RADIOCHECK items of the view
    // type drop-down.
    for (UINT mode : {ID_VIEW_LARGE_ICONS, ID_VIEW_SMALL_ICONS, ID_VIEW_LIST, ID_VIEW_DETAILS})
        m_menuBar->MarkRadio(mode);
    SetMenu(m_window, m_menuBar->Menu());
    // Wraps the menu bar's first popup so that OnInitMenuPopup can recognise it and call
    // RebuildFileMenu each time it opens.
    m_fileMenu = new CMenuEx(GetSubMenu(m_menuBar->Menu(), 0), false, m_window);

    // 6: the toolbar and its drop-down menus.
    if (!m_toolBar.Create(m_window, kToolBarId, m_frame.showToolBar != 0))
        return false;
    CreateToolBarButtons();

    // 7: the status bar with its three panes.
    m_statusBar = CreateWindowExW(
        0, STATUSCLASSNAMEW, nullptr,
        WS_CHILD | SBARS_SIZEGRIP | (m_frame.showStatusBar ? WS_VISIBLE : 0), 0, 0, 0, 0,
        m_window, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kStatusBarId)), instance,
        nullptr);
    if (!m_statusBar)
        return false;
    SendMessageW(m_statusBar, SB_SETMINHEIGHT, ScaleForDpi(kStatusMinHeight, m_dpi), 0);
    SendMessageW(m_statusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(m_idleText.c_str()));

    // 8: the left bars; the search bar only when the folder bar is hidden.
    bool folders = m_frame.showTreeBar != 0;
    // When both bars are stored as shown, the folder bar wins, because Layout places only one side
    // bar.
    bool search = m_frame.showSearchBar != 0 && !folders;
    int height = ScaleForDpi(kLeftBarInitialHeight, m_dpi);
    // Both bars are always created, and each is visible only when its flag is set. The height is a
    // starting value until Layout sizes the bar.
    if (!m_folderBar.Create(m_window, L"Folders", ID_VIEW_FOLDERS,
                            static_cast<int>(m_frame.treeBarWidth), height, folders) ||
        !m_searchBar.Create(m_window, L"Search", ID_VIEW_SEARCH,
                            static_cast<int>(m_frame.searchBarWidth), height, search))
        return false;
    // The search panel is opened at start only when the search bar shows and module 0 exists; it
    // opens with no scope.
    if (search && Module(0))
        OpenSearchPanel(0, nullptr);
    CreateFolderTree();

    // 9.
    m_created = true;
    // Layout and UpdateToolBar return early until m_created is set, so both run here once every
    // child exists.
    Layout();
    UpdateToolBar();
    return true;
}

void CMainFrame::CreateFolderTree() {
    // An empty module list lets the folder bar be built even without an app.
    static const std::vector<IVornicCatalog*> kNoModules;
    FOLDERBARHOST host;
    host.showFolder = [this](IVornicFolder* folder, int module) { ShowFolder(folder, module); };
    host.showSearchResults = [this]() { ShowSearchResults(nullptr, nullptr); };
    host.openSearch = [this](int module, DCITEMID* scope) { ToggleSearchBar(true, module, scope); };
    // The host callbacks capture this and forward the bar's selection and search requests to the
    // frame's own handlers.
    m_folders = std::make_unique<CFolderBar>(m_app ? m_app->Modules() : kNoModules, this,
                                             std::move(host));
    // On failure the bar is dropped and m_tree keeps its previous value, so commands keep going to
    // the tree that was set before.
    if (!m_folders->Create(m_folderBar.Window(), m_folderBar.ContentInside(), m_window)) {
        m_folders.reset();
        return;
    }
    m_folderBar.SetContent(m_folders->Window());
    m_tree = m_folders.get();
}

// The create menu gets one item for each module that reports a new catalog command, with the id
// ID_NEW_CATALOG_FIRST plus the module's index. A module that fails or gives no text is skipped,
// but its index still counts: module 2 is ID_NEW_CATALOG_FIRST + 2 either way.
void CMainFrame::CreateToolBarButtons() {
    if (!m_createMenu)
        m_createMenu = CMenuEx::CreatePopup(m_window);
    if (m_createMenu && m_app) {
        for (size_t i = 0; i < m_app->Modules().size(); ++i) {
            LPCWSTR text = nullptr;
            VORNICIMAGES images = nullptr;
            int image = -1, hot = -1;
            if (SUCCEEDED(m_app->Modules()[i]->GetNewCatalogCommand(&text, &images, &image,
                                                                    &hot)) &&
                text)
                m_createMenu->AppendItem(text, 0, ID_NEW_CATALOG_FIRST + i, images, image, hot);
        }
    }
    if (!m_viewTypeMenu) {
        m_viewTypeMenu = CMenuEx::CreatePopup(m_window);
        if (m_viewTypeMenu) {
            m_viewTypeMenu->AppendHostCommand(ID_VIEW_LARGE_ICONS, L"Lar&ge Icons", MFT_RADIOCHECK);
            m_viewTypeMenu->AppendHostCommand(ID_VIEW_SMALL_ICONS, L"S&mall Icons", MFT_RADIOCHECK);
            m_viewTypeMenu->AppendHostCommand(ID_VIEW_LIST, L"&List", MFT_RADIOCHECK);
            m_viewTypeMenu->AppendHostCommand(ID_VIEW_DETAILS, L"&Details", MFT_RADIOCHECK);
            m_viewTypeMenu->AppendSeparator();
            m_viewTypeMenu->AppendHostCommand(ID_VIEW_REFRESH, L"&Refresh\tF5");
        }
    }
    // The create button carries the id of module 0's command, and its drop-down shows the create
    // menu.
    m_toolBar.AddButton(ID_NEW_CATALOG_FIRST, kButtonSplit | kButtonDropDown, L"Create Catalog",
                        m_createMenu ? m_createMenu->Menu() : nullptr);
    m_toolBar.AddButton(ID_VIEW_FOLDERS, kButtonSeparator, L"Folders", nullptr);
    m_toolBar.AddButton(ID_VIEW_SEARCH, 0, L"Search", nullptr);
    m_toolBar.AddButton(ID_EDIT_DELETE, kButtonSeparator, L"Delete", nullptr);
    m_toolBar.AddButton(ID_EDIT_PROPERTIES, 0, L"Properties", nullptr);
    m_toolBar.AddButton(ID_VIEW_UP, kButtonSeparator, L"Up", nullptr);
    // The view type button carries ID_VIEW_LARGE_ICONS only as its id; UpdateToolBar always shows
    // it enabled and unchecked.
    m_toolBar.AddButton(ID_VIEW_LARGE_ICONS, kButtonDropDown, L"View Type",
                        m_viewTypeMenu ? m_viewTypeMenu->Menu() : nullptr);
}

// Fits the stored placement to the monitors and writes the fitted values back into m_frame. It
// then shows the window normal or maximised, as the stored flag says.
void CMainFrame::Show() {
    if (!m_window)
        return;
    // Width and height are capped at 0x7FFF0000 and added in 64-bit arithmetic, so the sum is
    // formed without overflow. For example, left 100 and width 800 give right 900.
    RECT stored = {static_cast<LONG>(m_frame.left), static_cast<LONG>(m_frame.top),
                   static_cast<LONG>(static_cast<long long>(static_cast<LONG>(m_frame.left)) +
                                     std::min<DWORD>(m_frame.width, 0x7FFF0000)),
                   static_cast<LONG>(static_cast<long long>(static_cast<LONG>(m_frame.top)) +
                                     std::min<DWORD>(m_frame.height, 0x7FFF0000))};
    SIZE minimum = {ScaleForDpi(kMinimumFrameSize.cx, m_dpi),
                    ScaleForDpi(kMinimumFrameSize.cy, m_dpi)};
    RECT fitted = FitPlacement(stored, minimum);
    m_frame.left = static_cast<DWORD>(fitted.left);
    m_frame.top = static_cast<DWORD>(fitted.top);
    m_frame.width = static_cast<DWORD>(fitted.right - fitted.left);
    m_frame.height = static_cast<DWORD>(fitted.bottom - fitted.top);

    // The normal rectangle of a placement is in work-area coordinates.
    RECT normal = fitted;
    // Example of the shift into work-area coordinates: with a 40-pixel taskbar on the left,
    // rcWork.left is 40 and rcMonitor.left is 0, so a window at screen x 100 becomes x 60.
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(MonitorFromRect(&fitted, MONITOR_DEFAULTTONEAREST), &info))
        OffsetRect(&normal, info.rcMonitor.left - info.rcWork.left,
                   info.rcMonitor.top - info.rcWork.top);
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    // The current placement is read first so the fields not set here keep the window's values.
    // flags is cleared so that none of the optional minimised positions apply.
    GetWindowPlacement(m_window, &placement);
    placement.flags = 0;
    placement.rcNormalPosition = normal;
    placement.showCmd = m_frame.zoomed ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    SetWindowPlacement(m_window, &placement);
    UpdateWindow(m_window);
    // The folder tree starts with the keyboard, as the place where browsing begins.
    if (m_folders && HasVisibleStyle(m_folderBar.Window()))
        SetFocus(m_folders->Tree());
}

// Records the frame rectangle only in the normal state, so the stored size is the restored one and
// never that of a maximised or minimised window.
void CMainFrame::TrackPlacement() {
    if (!m_created || IsZoomed(m_window) || IsIconic(m_window))
        return;
    RECT rect;
    GetWindowRect(m_window, &rect);
    m_frame.width = static_cast<DWORD>(rect.right - rect.left);
    m_frame.height = static_cast<DWORD>(rect.bottom - rect.top);
    m_frame.left = static_cast<DWORD>(rect.left);
    m_frame.top = static_cast<DWORD>(rect.top);
}

// Example at 96 dpi with a client width of 800: the status parts end at 450 and 630, with the last
// reaching the edge. The bar width is clamped to between 60 and 696, and the view pane starts at
// that width plus 4.
void CMainFrame::Layout() {
    if (!m_created)
        return;
    RECT client;
    GetClientRect(m_window, &client);
    int top = 0;
    int bottom = client.bottom;
    if (HasVisibleStyle(m_toolBar.Window())) {
        int height = m_toolBar.Height();
        MoveWindow(m_toolBar.Window(), 0, 0, client.right, height, TRUE);
        top = height;
    }
    if (HasVisibleStyle(m_statusBar)) {
        // The status bar sizes itself on WM_SIZE; its height is then read back to reduce the space
        // left above it.
        SendMessageW(m_statusBar, WM_SIZE, 0, 0);
        RECT status;
        GetWindowRect(m_statusBar, &status);
        bottom -= status.bottom - status.top;
        int pane2 = ScaleForDpi(kStatusPane2Width, m_dpi);
        int pane1 = ScaleForDpi(kStatusPane1Width, m_dpi);
        int parts[3] = {std::max(0, static_cast<int>(client.right) - pane1 - pane2),
                        std::max(0, static_cast<int>(client.right) - pane2), -1};
        SendMessageW(m_statusBar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
    }
    int left = 0;
    // Only one bar is laid out, the folder bar taking precedence; the hidden one keeps its old
    // position.
    CSideBar* bar = HasVisibleStyle(m_folderBar.Window())   ? &m_folderBar
                    : HasVisibleStyle(m_searchBar.Window()) ? &m_searchBar
                                                            : nullptr;
    if (bar) {
        // The maximum leaves the view at least the minimum pane width plus the splitter. On a
        // narrow frame it never drops below the minimum bar width, so std::clamp always gets a
        // valid range.
        int maximum = std::max(ScaleForDpi(kMinimumBarWidth, m_dpi),
                               static_cast<int>(client.right) -
                                   ScaleForDpi(kMinimumPaneWidth + kSplitterWidth, m_dpi));
        int width = std::clamp(bar->Width(), ScaleForDpi(kMinimumBarWidth, m_dpi), maximum);
        MoveWindow(bar->Window(), 0, top, width, std::max(0, bottom - top), TRUE);
        left = width + ScaleForDpi(kSplitterWidth, m_dpi);
        // The search panel is sized into the search bar's content, inset 2 pixels in the same way
        // as the module's view.
        if (bar == &m_searchBar && m_searchPanel) {
            RECT content = m_searchBar.ContentRect();
            InflateRect(&content, -kViewInset, -kViewInset);
            MoveWindow(m_searchPanel, content.left, content.top, content.right - content.left,
                       content.bottom - content.top, TRUE);
        }
    }
    MoveWindow(m_viewPane, left, top, std::max(0, static_cast<int>(client.right) - left),
               std::max(0, bottom - top), TRUE);
}

// The view is closed first. Then the maximised flag, the bar visibility and the widths are read
// from the live windows into m_frame, and all three sections are written before the window is
// destroyed.
void CMainFrame::OnClose() {
    CloseView();
    m_frame.zoomed = IsZoomed(m_window) ? 1 : 0;
    m_frame.showTreeBar = HasVisibleStyle(m_folderBar.Window()) ? 1 : 0;
    m_frame.showSearchBar = HasVisibleStyle(m_searchBar.Window()) ? 1 : 0;
    m_frame.showStatusBar = HasVisibleStyle(m_statusBar) ? 1 : 0;
    m_frame.showToolBar = HasVisibleStyle(m_toolBar.Window()) ? 1 : 0;
    m_frame.treeBarWidth = static_cast<DWORD>(m_folderBar.Width());
    m_frame.searchBarWidth = static_cast<DWORD>(m_searchBar.Width());
    WriteFrameSettings(m_settingsPath, m_frame);
    WritePrintSettings(m_settingsPath, m_print);
    WriteOptionSettings(m_settingsPath, m_options);
    CloseSearchPanel();
    DestroyWindow(m_window);
}

// The menu strip is not reloaded, so CMenuEx keeps measuring for the strip's current icon size at
// the new DPI.
void CMainFrame::OnDpiChanged(UINT dpi, const RECT* suggested) {
    m_dpi = dpi;
    int cx = 16, cy = 16;
    if (m_menuImages)
        ImageList_GetIconSize(m_menuImages, &cx, &cy);
    CMenuEx::SetDpi(dpi, cx);
    m_toolBar.SetDpi(dpi);
    m_folderBar.SetDpi(dpi);
    m_searchBar.SetDpi(dpi);
    SendMessageW(m_statusBar, SB_SETMINHEIGHT, ScaleForDpi(kStatusMinHeight, dpi), 0);
    // The window is moved to the suggested rectangle before Layout, so the children are placed in
    // the new client area.
    if (suggested)
        SetWindowPos(m_window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    Layout();
    DrawMenuBar(m_window);
}

// Only key and character messages are offered to the accelerator table.
bool CMainFrame::TranslateAccelerators(MSG* msg) {
    if (!m_window || !m_accelerators)
        return false;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN && msg->message != WM_CHAR &&
        msg->message != WM_SYSCHAR)
        return false;
    // Keys that edit text stay with an edit box that has the focus (a label being renamed, a
    // field of the search panel): Delete, and Ctrl with A, C, V, X or Z.
    wchar_t className[16] = {};
    // An edit box is recognised by its class name, compared without regard to case. Only
    // WM_KEYDOWN is held back, so other accelerators still work while a label is being renamed.
    if (msg->hwnd && GetClassNameW(msg->hwnd, className, 16) && !lstrcmpiW(className, L"Edit") &&
        msg->message == WM_KEYDOWN) {
        bool control = GetKeyState(VK_CONTROL) < 0;
        WPARAM key = msg->wParam;
        if (key == VK_DELETE ||
            (control && (key == 'A' || key == 'C' || key == 'V' || key == 'X' || key == 'Z')))
            return false;
    }
    return TranslateAcceleratorW(m_window, m_accelerators, msg) != 0;
}

// Window procedure of the pane that holds the module's view; the pane has no object of its own.
LRESULT CALLBACK CMainFrame::ViewPaneProc(HWND window, UINT message, WPARAM wParam,
                                          LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            // Erasing is skipped because WM_PAINT fills the whole client area itself.
            return 1;
        case WM_PAINT: {
            // A double 3-D border (button shadow and highlight) round the window colour.
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            RECT pane;
            GetClientRect(window, &pane);
            // BF_ADJUST shrinks pane to the inside of the border, so FillRect paints only the
            // interior.
            DrawEdge(dc, &pane, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
            FillRect(dc, &pane, GetSysColorBrush(COLOR_WINDOW));
            EndPaint(window, &ps);
            return 0;
        }
        case WM_SIZE: {
            // The module's view sits 2 pixels inside the pane on every side.
            RECT inside;
            GetClientRect(window, &inside);
            InflateRect(&inside, -kViewInset, -kViewInset);
            // Every child is moved, not only the first. Widths stay non-negative when the pane is
            // smaller than the two insets.
            for (HWND child = GetWindow(window, GW_CHILD); child;
                 child = GetWindow(child, GW_HWNDNEXT))
                MoveWindow(child, inside.left, inside.top,
                           std::max(0L, inside.right - inside.left),
                           std::max(0L, inside.bottom - inside.top), TRUE);
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CMainFrame::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            // Menu items (0), accelerators (1) and the toolbar; control notifications are not
            // commands.
            UINT code = HIWORD(wParam);
            HWND from = reinterpret_cast<HWND>(lParam);
            // A control notification has a nonzero lParam and a code other than 0 or 1; only the
            // toolbar's clicks pass through as commands.
            if (from && from != m_toolBar.Window() && code != 0 && code != 1)
                break;
            UINT command = LOWORD(wParam);
            // A command runs only when QueryCommand reports it enabled, which also stops
            // accelerators of disabled items. The toolbar is refreshed after every command.
            if (QueryCommand(command).enabled)
                ExecuteCommand(command);
            UpdateToolBar();
            return 0;
        }
        case WM_INITMENUPOPUP:
            OnInitMenuPopup(reinterpret_cast<HMENU>(wParam));
            return 0;
        case WM_MEASUREITEM:
        case WM_DRAWITEM:
        case WM_MENUCHAR: {
            LRESULT result = 0;
            // Owner-draw messages that CMenuEx does not claim fall through to DefWindowProcW.
            if (CMenuEx::HandleOwnerDrawMessage(message, wParam, lParam, &result))
                return result;
            break;
        }
        case kMsgGetMenuImage:
            return OnGetMenuImage(static_cast<UINT>(wParam), reinterpret_cast<MENUIMAGE*>(lParam));
        case WM_TIMER:
            if (wParam == kCommandUiTimer) {
                UpdateToolBar();
                return 0;
            }
            break;
        case WM_SIZE:
            Layout();
            TrackPlacement();
            return 0;
        case WM_MOVE:
            TrackPlacement();
            return 0;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize.x = ScaleForDpi(kMinimumFrameSize.cx, m_dpi);
            info->ptMinTrackSize.y = ScaleForDpi(kMinimumFrameSize.cy, m_dpi);
            return 0;
        }
        case WM_ACTIVATE:
            // On deactivation the focused window inside the frame is remembered. On activation it
            // gets the focus back, and 0 is returned so DefWindowProcW does not move the focus to
            // the frame.
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus && (focus == m_window || IsChild(m_window, focus)))
                    m_lastFocus = focus;
            } else if (m_lastFocus && IsWindow(m_lastFocus) && IsChild(m_window, m_lastFocus)) {
                SetFocus(m_lastFocus);
                return 0;
            }
            break;
        case WM_SETCURSOR: {
            // Only the frame's own client area, which is the splitter gap, gets the east-west
            // sizing cursor; child windows keep their own cursors.
            if (reinterpret_cast<HWND>(wParam) != m_window || LOWORD(lParam) != HTCLIENT)
                break;
            SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_SIZEWE)));
            return TRUE;
        }
        case WM_LBUTTONDOWN: {
            // The only client area of the frame itself that is not covered is the splitter.
            if (HasVisibleStyle(m_folderBar.Window()) || HasVisibleStyle(m_searchBar.Window())) {
                // The mouse is captured so the drag keeps receiving WM_MOUSEMOVE outside the gap.
                m_splitterDrag = true;
                SetCapture(m_window);
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            if (m_splitterDrag) {
                // The signed cast keeps x negative when the mouse is left of the frame. The width
                // centres the splitter under the cursor: x 302 at 96 dpi gives 300, which is then
                // clamped as in Layout.
                int x = static_cast<short>(LOWORD(lParam));
                CSideBar* bar = HasVisibleStyle(m_folderBar.Window()) ? &m_folderBar : &m_searchBar;
                RECT client;
                GetClientRect(m_window, &client);
                int maximum = std::max(ScaleForDpi(kMinimumBarWidth, m_dpi),
                                       static_cast<int>(client.right) -
                                           ScaleForDpi(kMinimumPaneWidth + kSplitterWidth, m_dpi));
                bar->SetWidth(std::clamp(x - ScaleForDpi(kSplitterWidth, m_dpi) / 2,
                                         ScaleForDpi(kMinimumBarWidth, m_dpi), maximum));
                Layout();
            }
            return 0;
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
            if (m_splitterDrag) {
                m_splitterDrag = false;
                // On WM_CAPTURECHANGED the capture is already gone, so only the button release
                // calls ReleaseCapture.
                if (message == WM_LBUTTONUP)
                    ReleaseCapture();
            }
            return 0;
        case WM_DPICHANGED:
            // The high word of wParam is the new DPI, and lParam points to the suggested window
            // rectangle.
            OnDpiChanged(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_CLOSE:
            OnClose();
            return 0;
        case WM_DESTROY:
            // Stops the timer, detaches the menu, closes the view and posts WM_QUIT to end the
            // message loop.
            KillTimer(m_window, kCommandUiTimer);
            // The menu bar belongs to its CMenuEx, which destroys it with its item records.
            SetMenu(m_window, nullptr);
            CloseView();
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

// Answers kMsgGetMenuImage from the menu strip entries only. It returns 0 when the command has no
// entry, no MENUIMAGE was passed or the strip failed to load.
LRESULT CMainFrame::OnGetMenuImage(UINT command, MENUIMAGE* image) {
    const COMMANDIMAGE* entry = FindCommandImage(command, kImageMenuStrip);
    if (!entry || !image || !m_menuImages)
        return 0;
    image->images = m_menuImages;
    image->image = entry->normal;
    image->hotImage = entry->hot;
    return 1;
}

// Each button's enabled and checked state comes from the same QueryCommand that guards WM_COMMAND.
void CMainFrame::UpdateToolBar() {
    if (!m_created)
        return;
    for (int i = 0; i < m_toolBar.ButtonCount(); ++i) {
        UINT command = m_toolBar.Button(i)->command;
        COMMANDSTATE state = QueryCommand(command);
        // The view type button only opens its menu, whose items show what can be chosen.
        if (command == ID_VIEW_LARGE_ICONS)
            state = {true, false};
        m_toolBar.SetButtonState(command, state.enabled, state.checked);
    }
}

void CMainFrame::OnInitMenuPopup(HMENU menu) {
    // The file menu is rebuilt before its item states are set, so the newly added items are
    // updated as well.
    if (m_fileMenu && menu == m_fileMenu->Menu())
        RebuildFileMenu();
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE;
        // Submenus, separators and items with id 0 have no command to query and are left as they
        // are. Items are addressed by position, so repeated ids are each set.
        if (!GetMenuItemInfoW(menu, i, TRUE, &info) || info.hSubMenu ||
            (info.fType & MFT_SEPARATOR) || info.wID == 0)
            continue;
        COMMANDSTATE state = QueryCommand(info.wID);
        EnableMenuItem(menu, i, MF_BYPOSITION | (state.enabled ? MF_ENABLED : MF_GRAYED));
        CheckMenuItem(menu, i, MF_BYPOSITION | (state.checked ? MF_CHECKED : MF_UNCHECKED));
    }
}
