// The program's only top-level window: toolbar, three-pane status bar, a left bar with the
// folder tree or the search panel, and the view pane that holds the module's current view. It
// is the IVornicBrowser the module talks to, routes menu, toolbar and keyboard commands through
// one command table, and keeps its placement, bars, options and print settings.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "contract/interfaces.h"
#include "host/ComObject.h"
#include "host/FolderBar.h"
#include "host/FolderTree.h"
#include "host/ImageTable.h"
#include "host/MenuEx.h"
#include "host/PageSetup.h"
#include "host/Settings.h"
#include "host/SideBar.h"
#include "host/ToolBarEx.h"
#include "host/WindowRoute.h"

class CVornicApp;

// Window class of the frame; a second instance finds the first one's window by it.
inline constexpr wchar_t kMainFrameClass[] = L"VornicMainFrame";
inline constexpr wchar_t kViewPaneClass[] = L"VornicViewPane";
// The minimum tracking size at 96 dpi.
inline constexpr SIZE kMinimumFrameSize = {400, 300};
// The help file, in the program folder.
inline constexpr wchar_t kHelpFileName[] = L"Vornic.chm";

struct COMMANDSTATE {
    bool enabled = false;
    bool checked = false;
};

// What the view pane shows.
enum class PaneContent { Empty, FolderView, SearchResults };

class CMainFrame : public CContractObject<IVornicBrowser, IID_IVornicBrowser> {
public:
    // hostSettingsPath: the key below HKEY_CURRENT_USER that holds the sections "Position",
    // "Options" and "Printer" (HostSettingsPath() in the program).
    CMainFrame(CVornicApp* app, std::wstring hostSettingsPath);
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;
    virtual ~CMainFrame();

    // Reads the settings and creates the window and its children in their order; the window
    // stays hidden. False (and no window) when a child cannot be created.
    bool Create();
    // Restores the stored placement and shows the frame, maximised when it was.
    void Show();
    HWND Window() const { return m_window; }
    HACCEL Accelerators() const { return m_accelerators; }
    // The frame's keyboard shortcuts; true when the message became a command.
    bool TranslateAccelerators(MSG* msg);

    // The folder tree that node commands go to; borrowed. Null: no tree (nothing selected).
    void SetFolderTree(CFolderTree* tree);
    // Shows the view of a folder (the tree's selection changed); null empties the pane.
    void ShowFolder(IVornicFolder* folder, int module);
    // Shows the results view of a search; null search: module 0's.
    void ShowSearchResults(IVornicSearch* search, VORNICRESULTS results);

    // The command table.
    COMMANDSTATE QueryCommand(UINT command);
    void ExecuteCommand(UINT command);
    // Rebuilds the File menu as it is when it drops down.
    void RebuildFileMenu();

    // State for the tests and the screenshots.
    const FRAMESETTINGS& Placement() const { return m_frame; }
    OPTIONSETTINGS& Options() { return m_options; }
    PRINTSETTINGS& PrintSettings() { return m_print; }
    CPrinterSetup& Printer() { return m_printer; }
    CToolBarEx& ToolBar() { return m_toolBar; }
    HWND StatusBar() const { return m_statusBar; }
    HWND FolderBar() const { return m_folderBar.Window(); }
    // The folder tree in the folder bar; null when it could not be created.
    CFolderBar* Folders() const { return m_folders.get(); }
    HWND SearchBar() const { return m_searchBar.Window(); }
    HWND ViewPane() const { return m_viewPane; }
    CMenuEx* MenuBar() const { return m_menuBar; }
    CMenuEx* FileMenu() const { return m_fileMenu; }
    CMenuEx* ViewTypeMenu() const { return m_viewTypeMenu; }
    const COMMANDMAP& CommandMap() const { return m_commandMap; }
    IVornicView* View() const { return m_view; }
    PaneContent Content() const { return m_content; }
    const std::wstring& IdleText() const { return m_idleText; }
    int OptionsSheetChanges() const { return m_optionChanges; }
    // Replaces the Options sheet (tests): returns true when it changed the options.
    bool (*optionsSheet)(HWND owner, OPTIONSETTINGS* options) = nullptr;
    // The help control library that is tried when the registered one does not load.
    std::wstring helpLibrary = L"hhctrl.ocx";

    // IUnknown: the count starts at 1, the frame's own reference.
    // IVornicBrowser.
    STDMETHODIMP BrowseTo(DCITEMID* list, UINT flags) override;
    STDMETHODIMP GetViewWindow(HWND* window) override;
    STDMETHODIMP GetSearchBarWindow(HWND* window) override;
    STDMETHODIMP OpenSettings(LPCWSTR application, LPCWSTR section, BOOL machineWide,
                              REFIID riid, void** ppv) override;
    STDMETHODIMP NotifyChange(DCITEMID* list, DCITEMID* item, UINT event,
                              LPCWSTR name) override;
    STDMETHODIMP CreateMenu(IVornicMenu** menu) override;
    STDMETHODIMP SearchNotify(UINT event, VORNICRESULTS results) override;
    STDMETHODIMP GetPrintSettings(VORNICPRINTSETTINGS* settings) override;
    STDMETHODIMP SetStatusText(UINT pane, LPCWSTR text) override;
    STDMETHODIMP GetOption(UINT which, DWORD* value) override;
    STDMETHODIMP GetFrameAccelerators(HWND* frame, HACCEL* accelerators) override;

private:
    friend LRESULT CALLBACK RouteToObject<CMainFrame>(HWND, UINT, WPARAM, LPARAM);
    void WindowGone() {
        m_window = nullptr;
        m_created = false;
    }
    static LRESULT CALLBACK ViewPaneProc(HWND window, UINT message, WPARAM wParam,
                                         LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool CreateChildren();
    void CreateFolderTree();
    void CreateToolBarButtons();
    void Layout();
    void TrackPlacement();
    void OnClose();
    void OnDpiChanged(UINT dpi, const RECT* suggested);
    void OnInitMenuPopup(HMENU menu);
    void UpdateToolBar();
    LRESULT OnGetMenuImage(UINT command, MENUIMAGE* image);

    // Commands.
    bool ViewActive(DWORD* enabled);
    DWORD SelectedFolderAttributes(DWORD asked);
    void RouteModuleCommand(UINT hostCommand);
    void ToggleFolderBar();
    void ToggleSearchBar(bool forced, int module, DCITEMID* scope);
    void OpenSearchPanel(int module, DCITEMID* scope);
    void CloseSearchPanel();
    void ShowHelp(UINT command);
    void ShowOptions();
    void CloseView();
    void ClearStatusPanes();
    void SetStatusPane(int pane, const wchar_t* text, HICON icon);
    IVornicCatalog* Module(int index) const;

    CVornicApp* m_app;
    std::wstring m_settingsPath;
    HWND m_window = nullptr;
    UINT m_dpi = 96;
    bool m_created = false;

    FRAMESETTINGS m_frame;
    OPTIONSETTINGS m_options;
    PRINTSETTINGS m_print;
    CPrinterSetup m_printer{&m_print};
    std::wstring m_idleText;
    COMMANDMAP m_commandMap;
    int m_optionChanges = 0;

    HWND m_viewPane = nullptr;
    CToolBarEx m_toolBar;
    HWND m_statusBar = nullptr;
    CSideBar m_folderBar;
    CSideBar m_searchBar;
    CMenuEx* m_menuBar = nullptr;
    CMenuEx* m_fileMenu = nullptr;
    CMenuEx* m_viewTypeMenu = nullptr;
    CMenuEx* m_createMenu = nullptr;
    HIMAGELIST m_menuImages = nullptr;
    HACCEL m_accelerators = nullptr;
    HICON m_largeIcon = nullptr;
    HICON m_smallIcon = nullptr;

    CEmptyFolderTree m_noTree;
    std::unique_ptr<CFolderBar> m_folders;
    CFolderTree* m_tree = &m_noTree;
    IVornicView* m_view = nullptr;
    PaneContent m_content = PaneContent::Empty;
    int m_searchModule = -1;  // module whose search panel is open, -1 none
    HWND m_searchPanel = nullptr;
    HWND m_lastFocus = nullptr;
    bool m_splitterDrag = false;
    HICON m_paneIcon = nullptr;
    bool m_paneIconOwned = false;
};
