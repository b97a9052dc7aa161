// The frame's command table: which commands are enabled and checked, and where each goes.
// Edit and Properties commands go to the module's view when it reports itself active, else to
// the folder tree; a disabled command does nothing, however it was given.
#include <windows.h>
#include <commctrl.h>

#include "host/MainFrame.h"
#include "host/OptionsDlg.h"
#include "host/VornicApp.h"
#include "host/resource.h"

namespace {

// Pairs a view-mode menu command with its mode value. QueryCommand enables the command only when
// the view's supported mask has that bit, and checks it when the current mode equals it.
struct VIEWMODECOMMAND {
    UINT command;
    DWORD mode;
};
// Searched in both QueryCommand and ExecuteCommand before the view-command table, so a command
// listed here is never treated as anything else.
const VIEWMODECOMMAND kViewModes[] = {
    {ID_VIEW_LARGE_ICONS, kViewLargeIcons},
    {ID_VIEW_SMALL_ICONS, kViewSmallIcons},
    {ID_VIEW_LIST, kViewList},
    {ID_VIEW_DETAILS, kViewDetails},
};

// Commands the view carries out with its Command code, and the bit that enables each.
struct VIEWCOMMAND {
    UINT command;
    // The code passed to the view's Command, which is distinct from the menu id.
    UINT code;
    // Tested against the bits that GetCommandState returns through ViewActive.
    DWORD bit;
};
// Matched by command only, so the order does not matter. ID_VIEW_REFRESH is listed here, but
// ExecuteCommand offers it to the tree first.
const VIEWCOMMAND kViewCommands[] = {
    {ID_EDIT_DELETE, kViewCmdDelete, kViewCanDelete},
    {ID_EDIT_RENAME, kViewCmdRename, kViewCanRename},
    {ID_EDIT_PROPERTIES, kViewCmdProperties, kViewCanProperties},
    {ID_EDIT_SELECT_ALL, kViewCmdSelectAll, kViewCanSelectAll},
    {ID_EDIT_INVERT_SELECTION, kViewCmdInvertSelection, kViewCanInvertSelection},
    {ID_FILE_PRINT, kViewCmdPrint, kViewCanPrint},
    {ID_VIEW_REFRESH, kViewCmdRefresh, kViewCanRefresh},
};

// Returns the first entry whose command matches, or null. Null sends both callers on to their
// fixed switch of frame commands.
const VIEWCOMMAND* FindViewCommand(UINT command) {
    for (const VIEWCOMMAND& entry : kViewCommands) {
        if (entry.command == command)
            return &entry;
    }
    return nullptr;
}

// Reads the window's own WS_VISIBLE style bit rather than calling IsWindowVisible, so a hidden
// parent does not matter. A null window counts as hidden.
bool Visible(HWND window) {
    return window && (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

}  // namespace

// Clears *enabled first, so no view or a failed GetCommandState yields 0 bits. On success the bits
// are passed out even when the view reports itself inactive, and QueryCommand relies on that for
// its other view commands.
bool CMainFrame::ViewActive(DWORD* enabled) {
    *enabled = 0;
    if (!m_view)
        return false;
    BOOL active = FALSE;
    DWORD bits = 0;
    if (FAILED(m_view->GetCommandState(&active, &bits)))
        return false;
    *enabled = bits;
    return active != FALSE;
}

// Seeds flags with the asked bits and masks the result with them, so only asked bits come back. No
// selection, a null folder or a failed GetAttributes all give 0, and the folder reference is
// released on the success path.
DWORD CMainFrame::SelectedFolderAttributes(DWORD asked) {
    IVornicFolder* folder = nullptr;
    int module = 0;
    if (!m_tree->SelectedFolder(&folder, &module) || !folder)
        return 0;
    DWORD flags = asked;
    if (FAILED(folder->GetAttributes(nullptr, &flags)))
        flags = 0;
    folder->Release();
    return flags & asked;
}

// Groups are tested in a fixed order: module range, new-catalog range, view modes, view table,
// then the fixed switch. A command that no group claims returns the default-constructed state.
COMMANDSTATE CMainFrame::QueryCommand(UINT command) {
    COMMANDSTATE state;
    if (command >= ID_MODULE_COMMAND_FIRST && command <= ID_MODULE_COMMAND_LAST) {
        // These ids exist only while the map filled by the last RebuildFileMenu holds them.
        // AttachCommandMap clears the map, and AppendItem assigns the ids.
        state.enabled = m_commandMap.count(command) != 0;
        return state;
    }
    if (command >= ID_NEW_CATALOG_FIRST && command <= ID_NEW_CATALOG_LAST) {
        // The offset is the module index. For example, ID_NEW_CATALOG_FIRST + 2 is enabled only
        // while Module(2) returns non-null.
        state.enabled = Module(static_cast<int>(command - ID_NEW_CATALOG_FIRST)) != nullptr;
        return state;
    }
    for (const VIEWMODECOMMAND& entry : kViewModes) {
        if (entry.command != command)
            continue;
        DWORD mode = 0, supported = 0;
        // With no view, or when GetViewMode fails, the mode command is left in the default state.
        if (m_view && SUCCEEDED(m_view->GetViewMode(&mode, &supported))) {
            state.enabled = (supported & entry.mode) != 0;
            state.checked = mode == entry.mode;
        }
        return state;
    }
    if (const VIEWCOMMAND* entry = FindViewCommand(command)) {
        DWORD bits = 0;
        bool active = ViewActive(&bits);
        switch (command) {
            case ID_EDIT_DELETE:
                // Delete and Rename follow the view's bits while the view is active. Otherwise
                // they follow the tree's selected folder attributes.
                state.enabled = active ? (bits & entry->bit) != 0
                                       : SelectedFolderAttributes(kFolderCanDelete) != 0;
                break;
            case ID_EDIT_RENAME:
                state.enabled = active ? (bits & entry->bit) != 0
                                       : SelectedFolderAttributes(kFolderCanRename) != 0;
                break;
            case ID_EDIT_PROPERTIES:
                // Properties falls back to any tree selection except the search-results node.
                state.enabled = active ? (bits & entry->bit) != 0
                                       : m_tree->HasSelection() && !m_tree->SearchResultsSelected();
                break;
            case ID_VIEW_REFRESH:
                // Refresh is enabled by the view's bit whether or not the view is active, or by
                // the tree having focus. This matches ExecuteCommand, which tries the tree before
                // the view.
                state.enabled = (bits & entry->bit) != 0 || m_tree->HasFocus();
                break;
            default:
                // Select All, Invert Selection and Print depend only on the view's bits, whatever
                // the active flag says.
                state.enabled = (bits & entry->bit) != 0;
                break;
        }
        return state;
    }
    switch (command) {
        case ID_VIEW_TOOLBAR:
            // Bar commands are always enabled, and their check mark mirrors the bar window's
            // WS_VISIBLE bit.
            return {true, Visible(m_toolBar.Window())};
        case ID_VIEW_STATUS_BAR:
            return {true, Visible(m_statusBar)};
        case ID_VIEW_FOLDERS:
            return {true, Visible(m_folderBar.Window())};
        case ID_VIEW_SEARCH:
            return {true, Visible(m_searchBar.Window())};
        case ID_VIEW_UP:
            return {m_tree->SelectedHasParent(), false};
        case ID_TREE_SEARCH:
        case ID_TOOLS_EXPORT_IMPORT:
            // Both need module 0, the module that ExecuteCommand asks for the database and search
            // interfaces.
            return {Module(0) != nullptr, false};
        case ID_TOOLS_OPTIONS:
        case ID_FILE_PAGE_SETUP:
        case ID_HELP_CONTENTS:
        case ID_HELP_INDEX:
        case ID_APP_ABOUT:
        case ID_APP_EXIT:
        case ID_EDIT_PASTE:
        case ID_EDIT_CUT:
        case ID_EDIT_COPY:
        case ID_EDIT_UNDO:
            // Always enabled whatever control has focus. ExecuteCommand sends the matching edit
            // message to the focused window.
            return {true, false};
        case ID_TOOLS_DATABASE:
        case ID_HELP_NEW_VERSION:
            // The database wizard and the update check are not part of the program yet.
            return {false, false};
    }
    return state;
}

// Dispatches through the same groups in the same order as QueryCommand, and each group returns, so
// a command is acted on only by the first group that claims it.
void CMainFrame::ExecuteCommand(UINT command) {
    if (command >= ID_MODULE_COMMAND_FIRST && command <= ID_MODULE_COMMAND_LAST) {
        // Module-range ids are translated back through m_commandMap before reaching the view or
        // folder.
        RouteModuleCommand(command);
        return;
    }
    if (command >= ID_NEW_CATALOG_FIRST && command <= ID_NEW_CATALOG_LAST) {
        if (IVornicCatalog* module = Module(static_cast<int>(command - ID_NEW_CATALOG_FIRST)))
            module->NewCatalog(this);
        return;
    }
    for (const VIEWMODECOMMAND& entry : kViewModes) {
        if (entry.command == command) {
            // Without a view, a view-mode command has no effect.
            if (m_view)
                m_view->SetViewMode(entry.mode);
            return;
        }
    }
    // Refresh goes to the tree only when RefreshIfFocused reports it handled the command.
    // Otherwise it falls through to the view table.
    if (command == ID_VIEW_REFRESH && m_tree->RefreshIfFocused())
        return;
    if (const VIEWCOMMAND* entry = FindViewCommand(command)) {
        DWORD bits = 0;
        bool active = ViewActive(&bits);
        // Every view-table command except Delete, Rename and Properties goes to the view whenever
        // one exists, even an inactive one. Those three reach the view only while it is active,
        // and otherwise go to the tree. For example, Delete with an inactive view calls
        // DeleteSelected.
        bool viewOnly = command != ID_EDIT_DELETE && command != ID_EDIT_RENAME &&
                        command != ID_EDIT_PROPERTIES;
        if ((active || viewOnly) && m_view) {
            // The second argument is FALSE for these table codes. RouteModuleCommand passes TRUE
            // for module-mapped codes.
            m_view->Command(entry->code, FALSE, 0);
        } else if (command == ID_EDIT_DELETE) {
            m_tree->DeleteSelected();
        } else if (command == ID_EDIT_RENAME) {
            m_tree->RenameSelected();
        } else if (command == ID_EDIT_PROPERTIES) {
            m_tree->ShowSelectedProperties();
        }
        return;
    }
    switch (command) {
        case ID_VIEW_TOOLBAR:
            ShowWindow(m_toolBar.Window(), Visible(m_toolBar.Window()) ? SW_HIDE : SW_SHOW);
            // Layout runs after each bar's visibility changes.
            Layout();
            break;
        case ID_VIEW_STATUS_BAR:
            ShowWindow(m_statusBar, Visible(m_statusBar) ? SW_HIDE : SW_SHOW);
            Layout();
            break;
        case ID_VIEW_FOLDERS:
            ToggleFolderBar();
            break;
        case ID_VIEW_SEARCH: {
            int module = 0;
            DCITEMID* scope = nullptr;
            m_tree->SelectedScope(&module, &scope);
            // forced is false here, so the command toggles the search bar. The scope that
            // SelectedScope allocated is freed once the call returns, and CoTaskMemFree accepts
            // null.
            ToggleSearchBar(false, module, scope);
            CoTaskMemFree(scope);
            break;
        }
        case ID_TREE_SEARCH: {
            int module = 0;
            DCITEMID* scope = nullptr;
            m_tree->SelectedScope(&module, &scope);
            // forced is true, so the search bar is shown, or re-scoped if already visible, rather
            // than hidden.
            ToggleSearchBar(true, module, scope);
            CoTaskMemFree(scope);
            break;
        }
        case ID_VIEW_UP:
            m_tree->SelectParent();
            break;
        case ID_TOOLS_EXPORT_IMPORT:
            if (IVornicCatalog* module = Module(0)) {
                IVornicDatabase* database = nullptr;
                // Export and import run only if module 0 answers QueryInterface for
                // IVornicDatabase, and that reference is released afterwards.
                if (SUCCEEDED(module->QueryInterface(IID_IVornicDatabase,
                                                     reinterpret_cast<void**>(&database))) &&
                    database) {
                    database->ExportImport(this);
                    database->Release();
                }
            }
            break;
        case ID_TOOLS_OPTIONS:
            ShowOptions();
            break;
        case ID_FILE_PAGE_SETUP:
            m_printer.RunPageSetup(m_window);
            break;
        case ID_HELP_CONTENTS:
        case ID_HELP_INDEX:
            ShowHelp(command);
            break;
        case ID_APP_ABOUT:
            if (m_app)
                m_app->ShowAbout(m_window);
            break;
        case ID_APP_EXIT:
            // Posting WM_CLOSE lets closing go through the window's normal close handling once the
            // current message returns.
            PostMessageW(m_window, WM_CLOSE, 0, 0);
            break;
        case ID_EDIT_PASTE:
        case ID_EDIT_CUT:
        case ID_EDIT_COPY:
        case ID_EDIT_UNDO: {
            // Maps the command to its edit message. For example, ID_EDIT_CUT becomes WM_CUT.
            UINT message = command == ID_EDIT_PASTE ? WM_PASTE
                           : command == ID_EDIT_CUT ? WM_CUT
                           : command == ID_EDIT_COPY ? WM_COPY
                                                     : WM_UNDO;
            // GetFocus returns null when no window of this thread has focus, and then nothing is
            // sent.
            if (HWND focus = GetFocus())
                SendMessageW(focus, message, 0, 0);
            break;
        }
    }
}

// Unmapped ids are ignored. A mapped id goes back out as the module's own command: to the view
// when ViewActive reports it active, which also means m_view is set, otherwise to the tree's
// selected folder, whose reference is released after InvokeCommand.
void CMainFrame::RouteModuleCommand(UINT hostCommand) {
    auto found = m_commandMap.find(hostCommand);
    if (found == m_commandMap.end())
        return;
    UINT moduleCommand = found->second;
    DWORD bits = 0;
    if (ViewActive(&bits)) {
        m_view->Command(moduleCommand, TRUE, 0);
        return;
    }
    IVornicFolder* folder = nullptr;
    int module = 0;
    if (m_tree->SelectedFolder(&folder, &module) && folder) {
        folder->InvokeCommand(moduleCommand, this);
        folder->Release();
    }
}

// Each rebuild clears the menu and the command map, so mapped ids restart at the first mapped id.
// The view's items come first, and the folder section is used only when the view added nothing.
// Export and Import, a separator and Exit always end the menu.
void CMainFrame::RebuildFileMenu() {
    if (!m_fileMenu)
        return;
    m_fileMenu->Clear();
    m_fileMenu->AttachCommandMap(&m_commandMap);
    DWORD bits = 0;
    bool filled = false;
    if (ViewActive(&bits)) {
        int before = m_fileMenu->ItemCount();
        // filled requires the item count to grow, so a view that succeeds but adds nothing still
        // lets the folder fill the menu.
        filled = SUCCEEDED(m_view->FillFileMenu(m_fileMenu)) && m_fileMenu->ItemCount() > before;
        if (filled)
            m_fileMenu->AppendSeparator();
    }
    // The folder's New items and Search are offered only while the folder bar is shown.
    if (!filled && Visible(m_folderBar.Window())) {
        IVornicFolder* folder = nullptr;
        int module = 0;
        if (m_tree->SelectedFolder(&folder, &module) && folder) {
            folder->FillNewMenu(m_fileMenu, 0);
            folder->Release();
            if (m_fileMenu->ItemCount() > 0)
                m_fileMenu->AppendSeparator();
            m_fileMenu->AppendHostCommand(ID_TREE_SEARCH, L"&Search...");
            m_fileMenu->AppendSeparator();
        }
    }
    m_fileMenu->AppendHostCommand(ID_TOOLS_EXPORT_IMPORT, L"Expor&t and Import...");
    m_fileMenu->AppendSeparator();
    m_fileMenu->AppendHostCommand(ID_APP_EXIT, L"E&xit\tAlt+F4");
}

void CMainFrame::ToggleFolderBar() {
    // Showing the folder bar hides the search bar and closes its panel, so at most one of the two
    // is shown through this path.
    if (Visible(m_folderBar.Window())) {
        ShowWindow(m_folderBar.Window(), SW_HIDE);
    } else {
        if (Visible(m_searchBar.Window())) {
            ShowWindow(m_searchBar.Window(), SW_HIDE);
            CloseSearchPanel();
        }
        ShowWindow(m_folderBar.Window(), SW_SHOW);
    }
    Layout();
}

void CMainFrame::ToggleSearchBar(bool forced, int module, DCITEMID* scope) {
    // A forced call shows the bar even when it is already visible, which re-opens or re-scopes the
    // panel. The bar is shown even if the module does not exist, but without a panel.
    if (!Visible(m_searchBar.Window()) || forced) {
        ShowWindow(m_searchBar.Window(), SW_SHOW);
        if (Module(module))
            OpenSearchPanel(module, scope);
        if (Visible(m_folderBar.Window()))
            ShowWindow(m_folderBar.Window(), SW_HIDE);
    } else {
        ShowWindow(m_searchBar.Window(), SW_HIDE);
        CloseSearchPanel();
    }
    Layout();
}

// Reuses an existing panel for the same module and only changes its scope. Otherwise it closes the
// old panel and creates a new one inside the bar's content rectangle inset by 2, so content
// {0,0,200,300} becomes {2,2,198,298}. The fields change only when a panel window is returned, and
// the search reference is released on every path past the first check.
void CMainFrame::OpenSearchPanel(int module, DCITEMID* scope) {
    IVornicSearch* search = nullptr;
    IVornicCatalog* catalog = Module(module);
    if (!catalog ||
        FAILED(catalog->QueryInterface(IID_IVornicSearch, reinterpret_cast<void**>(&search))) ||
        !search)
        return;
    if (m_searchPanel && m_searchModule == module) {
        search->SetSearchScope(scope);
    } else {
        CloseSearchPanel();
        RECT content = m_searchBar.ContentRect();
        InflateRect(&content, -2, -2);
        HWND panel = nullptr;
        if (SUCCEEDED(search->CreateSearchWindow(scope, this, content.left, content.top,
                                                 content.right, content.bottom, &panel)) &&
            panel) {
            m_searchPanel = panel;
            m_searchModule = module;
        }
    }
    search->Release();
}

// An m_searchModule below zero means no panel. Both fields are reset even when the module or its
// search interface can no longer be obtained.
void CMainFrame::CloseSearchPanel() {
    if (m_searchModule < 0)
        return;
    IVornicSearch* search = nullptr;
    IVornicCatalog* catalog = Module(m_searchModule);
    if (catalog &&
        SUCCEEDED(catalog->QueryInterface(IID_IVornicSearch, reinterpret_cast<void**>(&search))) &&
        search) {
        search->DestroySearchWindow();
        search->Release();
    }
    m_searchPanel = nullptr;
    m_searchModule = -1;
}

void CMainFrame::ShowOptions() {
    // The optionsSheet hook is used when set, and ShowOptionsSheet otherwise. Only a reported
    // change bumps the counter and refreshes the view.
    bool changed = optionsSheet ? optionsSheet(m_window, &m_options)
                                : ShowOptionsSheet(m_window, &m_options);
    if (!changed)
        return;
    ++m_optionChanges;
    if (m_view)
        m_view->Command(kViewCmdRefresh, FALSE, 0);
}

// The library path comes first from the registered server's default value, then from helpLibrary.
// Without either library, or without an HtmlHelpW export, nothing happens.
void CMainFrame::ShowHelp(UINT command) {
    // The help control: its registered server first, then the library by name. Without either
    // the help commands do nothing.
    static const wchar_t kHelpControlServer[] =
        L"CLSID\\{ADB880A6-D8FF-11CF-9377-00AA003B7A11}\\InprocServer32";
    HMODULE library = nullptr;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kHelpControlServer, 0, KEY_QUERY_VALUE, &key) ==
        ERROR_SUCCESS) {
        wchar_t path[MAX_PATH] = {};
        // The size leaves room for one wide character, so the zero-filled buffer stays terminated
        // even if the stored value lacks a terminator.
        DWORD bytes = sizeof(path) - sizeof(wchar_t);
        DWORD type = 0;
        if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path),
                             &bytes) == ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ)) {
            wchar_t expanded[MAX_PATH] = {};
            // Expansion runs for both REG_SZ and REG_EXPAND_SZ, and a zero return from
            // ExpandEnvironmentStringsW skips the load.
            if (ExpandEnvironmentStringsW(path, expanded, MAX_PATH))
                library = LoadLibraryW(expanded);
        }
        RegCloseKey(key);
    }
    if (!library && !helpLibrary.empty())
        library = LoadLibraryW(helpLibrary.c_str());
    if (!library)
        return;
    using HtmlHelpProc = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);
    auto htmlHelp = reinterpret_cast<HtmlHelpProc>(
        reinterpret_cast<void*>(GetProcAddress(library, "HtmlHelpW")));
    if (htmlHelp) {
        // With no m_app the path begins with the backslash. Contents passes 0 and a zero argument,
        // while Index passes 2 with an empty keyword string.
        std::wstring file = (m_app ? m_app->ProgramFolder() : std::wstring()) + L"\\" +
                            kHelpFileName;
        if (command == ID_HELP_CONTENTS)
            htmlHelp(nullptr, file.c_str(), 0 /* display topic */, 0);
        else
            htmlHelp(nullptr, file.c_str(), 2 /* display index */,
                     reinterpret_cast<DWORD_PTR>(L""));
    }
    // The library stays loaded: the help window it opened lives on.
}
