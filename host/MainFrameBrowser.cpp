// The frame as the module's browser, and the view pane's content: a folder's view or the
// results of a search.
#include <windows.h>
#include <commctrl.h>

#include "host/MainFrame.h"
#include "host/RegistryKey.h"
#include "host/VornicApp.h"

namespace {

// Pane 2 of the status bar shows this text, with no icon, while the view pane holds search
// results.
constexpr wchar_t kSearchResultsName[] = L"Search Results";
// The gap in pixels between the view pane's client edge and the view window on each side, so a 300
// by 200 pane gets a view from (2,2) to (298,198).
constexpr int kViewInset = 2;

}  // namespace

// With no tree set, m_tree points at m_noTree, so this call always has a target.
STDMETHODIMP CMainFrame::BrowseTo(DCITEMID* list, UINT flags) {
    return m_tree->BrowseTo(list, flags);
}

// The out pointer receives m_viewPane even when it is null; in that case the result is E_FAIL.
STDMETHODIMP CMainFrame::GetViewWindow(HWND* window) {
    if (!window)
        return E_FAIL;
    *window = m_viewPane;
    return m_viewPane ? S_OK : E_FAIL;
}

// As with the view pane, a null search bar window is still written out and gives E_FAIL.
STDMETHODIMP CMainFrame::GetSearchBarWindow(HWND* window) {
    if (!window)
        return E_FAIL;
    *window = m_searchBar.Window();
    return *window ? S_OK : E_FAIL;
}

STDMETHODIMP CMainFrame::OpenSettings(LPCWSTR application, LPCWSTR section, BOOL machineWide,
                                      REFIID riid, void** ppv) {
    return OpenSettingsKey(application, section, machineWide, riid, ppv);
}

STDMETHODIMP CMainFrame::NotifyChange(DCITEMID* list, DCITEMID* item, UINT event,
                                      LPCWSTR name) {
    // Change notices go to whichever tree is current, or to m_noTree when none is set.
    return m_tree->NotifyChange(list, item, event, name);
}

// The popup is created with the frame window as its owner, and the reference goes to the caller.
STDMETHODIMP CMainFrame::CreateMenu(IVornicMenu** menu) {
    if (!menu)
        return E_FAIL;
    *menu = CMenuEx::CreatePopup(m_window);
    return *menu ? S_OK : E_FAIL;
}

STDMETHODIMP CMainFrame::SearchNotify(UINT event, VORNICRESULTS results) {
    switch (event) {
        // The search comes from the module whose search panel is open, or from module 0 when none
        // is open (m_searchModule is -1). Our reference is released once ShowSearchResults
        // returns.
        case kSearchShowResults: {
            m_tree->SelectSearchResults();
            IVornicSearch* search = nullptr;
            IVornicCatalog* module = Module(m_searchModule >= 0 ? m_searchModule : 0);
            if (module)
                module->QueryInterface(IID_IVornicSearch, reinterpret_cast<void**>(&search));
            ShowSearchResults(search, results);
            if (search)
                search->Release();
            return S_OK;
        }
        // Only a results view is asked to stop. A folder view or an empty pane ignores the request
        // but still returns S_OK.
        case kSearchStopRequest:
            if (m_content == PaneContent::SearchResults && m_view)
                m_view->Command(kViewCmdStopSearch, FALSE, 0);
            return S_OK;
        // Clears the module's search state. It fails when there is no module or the module has no
        // search interface.
        case kSearchEnded: {
            IVornicSearch* search = nullptr;
            IVornicCatalog* module = Module(m_searchModule >= 0 ? m_searchModule : 0);
            if (!module ||
                FAILED(module->QueryInterface(IID_IVornicSearch,
                                              reinterpret_cast<void**>(&search))) ||
                !search)
                return E_FAIL;
            search->SetSearchState(FALSE, 0);
            search->Release();
            return S_OK;
        }
    }
    // Any other event fails.
    return E_FAIL;
}

STDMETHODIMP CMainFrame::GetPrintSettings(VORNICPRINTSETTINGS* settings) {
    if (!settings)
        return E_FAIL;
    // m_printer was built on m_print, so the result and the settings come from that pair.
    return m_printer.Print(m_window, settings);
}

// Pane 0's text is also stored in m_idleText, which IdleText() returns, and null becomes empty.
// Pane 1 text only goes to the bar. Pane 2 is set through SetStatusPane, so this method rejects
// every other pane.
STDMETHODIMP CMainFrame::SetStatusText(UINT pane, LPCWSTR text) {
    if (pane == 0) {
        m_idleText = text ? text : L"";
        if (m_statusBar)
            SendMessageW(m_statusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(m_idleText.c_str()));
        return S_OK;
    }
    if (pane == 1) {
        if (m_statusBar)
            SendMessageW(m_statusBar, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(text ? text : L""));
        return S_OK;
    }
    return E_FAIL;
}

STDMETHODIMP CMainFrame::GetOption(UINT which, DWORD* value) {
    if (!value)
        return E_FAIL;
    // Only these two options are answered, and any other option fails.
    if (which == kOptionShowGrid) {
        *value = m_options.showGrid;
        return S_OK;
    }
    if (which == kOptionDoubleClickProp) {
        *value = m_options.doubleClickProp;
        return S_OK;
    }
    return E_FAIL;
}

// Both pointers are required. The values written are null until Create has made the window and
// loaded the accelerators.
STDMETHODIMP CMainFrame::GetFrameAccelerators(HWND* frame, HACCEL* accelerators) {
    if (!frame || !accelerators)
        return E_FAIL;
    *frame = m_window;
    *accelerators = m_accelerators;
    return S_OK;
}

void CMainFrame::SetFolderTree(CFolderTree* tree) {
    // A null tree maps to m_noTree, so m_tree is never null.
    m_tree = tree ? tree : &m_noTree;
}

// Sets text and icon together, and a null icon takes the pane's icon away.
void CMainFrame::SetStatusPane(int pane, const wchar_t* text, HICON icon) {
    if (!m_statusBar)
        return;
    SendMessageW(m_statusBar, SB_SETTEXTW, static_cast<WPARAM>(pane),
                 reinterpret_cast<LPARAM>(text ? text : L""));
    SendMessageW(m_statusBar, SB_SETICON, static_cast<WPARAM>(pane),
                 reinterpret_cast<LPARAM>(icon));
}

void CMainFrame::CloseView() {
    if (!m_view)
        return;
    // m_view and m_content are cleared before the view is destroyed, so any call into the frame
    // during DestroyViewWindow sees an empty pane.
    IVornicView* view = m_view;
    m_view = nullptr;
    m_content = PaneContent::Empty;
    view->DestroyViewWindow();
    view->Release();
    if (m_viewPane)
        InvalidateRect(m_viewPane, nullptr, TRUE);
}

// This goes through SetStatusText, so m_idleText is emptied as well.
void CMainFrame::ClearStatusPanes() {
    SetStatusText(0, L"");
    SetStatusText(1, L"");
}

void CMainFrame::ShowFolder(IVornicFolder* folder, int module) {
    HCURSOR old = SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
    // A null folder, or a module index with no catalog, blanks pane 2. A failed GetName gives
    // empty text, and a failed GetIcon gives no icon.
    if (IVornicCatalog* catalog = folder ? Module(module) : nullptr) {
        LPCWSTR name = nullptr;
        HICON icon = nullptr;
        if (FAILED(catalog->GetName(&name)))
            name = nullptr;
        if (FAILED(catalog->GetIcon(&icon)))
            icon = nullptr;
        SetStatusPane(2, name, icon);
    } else {
        SetStatusPane(2, L"", nullptr);
    }
    // The old view is closed and panes 0 and 1 are cleared only after pane 2 is set. This happens
    // even when the new view then fails.
    CloseView();
    ClearStatusPanes();
    if (folder) {
        IVornicView* view = nullptr;
        if (SUCCEEDED(folder->CreateView(m_viewPane, IID_IVornicView,
                                         reinterpret_cast<void**>(&view))) &&
            view) {
            RECT inside;
            GetClientRect(m_viewPane, &inside);
            InflateRect(&inside, -kViewInset, -kViewInset);
            HWND window = nullptr;
            if (SUCCEEDED(view->CreateViewWindow(this, inside.left, inside.top, inside.right,
                                                 inside.bottom, &window))) {
                // The reference from CreateView is kept only when its window was created.
                // Otherwise it is released and the pane stays Empty.
                m_view = view;
                m_content = PaneContent::FolderView;
            } else {
                view->Release();
            }
        }
    }
    SetCursor(old);
}

void CMainFrame::ShowSearchResults(IVornicSearch* search, VORNICRESULTS results) {
    HCURSOR old = SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
    SetStatusPane(2, kSearchResultsName, nullptr);
    CloseView();
    ClearStatusPanes();
    IVornicSearch* owned = nullptr;
    // With no search given, module 0's search interface is borrowed for this call.
    if (!search) {
        if (IVornicCatalog* module = Module(0))
            module->QueryInterface(IID_IVornicSearch, reinterpret_cast<void**>(&owned));
        search = owned;
    }
    if (search) {
        IVornicView* view = nullptr;
        if (SUCCEEDED(search->CreateResultsView(results, m_viewPane, IID_IVornicView,
                                                reinterpret_cast<void**>(&view))) &&
            view) {
            RECT inside;
            GetClientRect(m_viewPane, &inside);
            InflateRect(&inside, -kViewInset, -kViewInset);
            HWND window = nullptr;
            if (SUCCEEDED(view->CreateViewWindow(this, inside.left, inside.top, inside.right,
                                                 inside.bottom, &window))) {
                m_view = view;
                m_content = PaneContent::SearchResults;
            } else {
                view->Release();
            }
        }
    }
    // Only the fallback reference is released; the caller's search is left alone.
    if (owned)
        owned->Release();
    SetCursor(old);
}
