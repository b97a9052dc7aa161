// The folder bar's content: a tree control that shows every module's folders, loaded lazily
// from the module's folder objects, and a fixed "Search Results" node. It renames, deletes and
// shows properties through the module, offers the folder's creation commands in its context
// menu, drags catalogs out and takes them in (COleTreeDropTarget), and answers the browser's
// BrowseTo and NotifyChange for the tree.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "contract/interfaces.h"
#include "host/ComObject.h"
#include "host/FolderTree.h"
#include "host/MenuEx.h"
#include "host/WindowRoute.h"

class CFolderBar;

// The tree's OLE drop target: hands the drag block (clipboard format 1) to the folder of the
// node under the cursor.
class COleTreeDropTarget : public CHostObject<IDropTarget, IID_IDropTarget> {
public:
    explicit COleTreeDropTarget(CFolderBar* bar) : m_bar(bar) {}

    STDMETHODIMP DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
    STDMETHODIMP DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
    STDMETHODIMP DragLeave() override;
    STDMETHODIMP Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;

private:
    CFolderBar* m_bar;
    IDataObject* m_data = nullptr;  // the object of the drag in progress, one reference
    bool m_entered = false;
};

// What the bar tells the window it lives in.
struct FOLDERBARHOST {
    // The selection moved to a folder node (folder may be null) of module `module`.
    std::function<void(IVornicFolder* folder, int module)> showFolder;
    // The selection moved to the "Search Results" node.
    std::function<void()> showSearchResults;
    // "&Search..." of the context menu: the search bar scoped to a node.
    std::function<void(int module, DCITEMID* scope)> openSearch;
};

class CFolderBar : public CFolderTree {
public:
    // modules: borrowed, in the order of the host's module list. browser: handed to the module
    // with every call that wants one (borrowed). frame: the window whose menu images the
    // context menu uses.
    CFolderBar(const std::vector<IVornicCatalog*>& modules, IVornicBrowser* browser,
               FOLDERBARHOST host);
    CFolderBar(const CFolderBar&) = delete;
    CFolderBar& operator=(const CFolderBar&) = delete;
    ~CFolderBar() override;

    // Creates the bar's window (a child of parent filling rect) with the tree and builds the
    // top level. frame: the main window that gives host commands their menu images.
    bool Create(HWND parent, const RECT& rect, HWND frame);
    HWND Window() const { return m_window; }
    HWND Tree() const { return m_tree; }
    HTREEITEM SearchResultsNode() const { return m_searchNode; }

    // Deletes all nodes and builds the top level again.
    void Rebuild();
    // F5: rebuilds and selects the previously selected node again when it still exists.
    void Refresh();
    // Loads a node's children if they were never loaded; false when the folder fails.
    bool LoadChildren(HTREEITEM node);
    // The folder of a node (one reference for the caller) and its absolute list (task
    // allocated, optional); module receives the node's module index. Null for "Search Results".
    IVornicFolder* FolderOf(HTREEITEM node, int* module, DCITEMID** absoluteList = nullptr);
    // The node an absolute list names, expanding on the way when expand is set; null if none.
    HTREEITEM Locate(const DCITEMID* absoluteList, bool expand);

    // The context menu of a node as it is shown (one reference for the caller), with the
    // bar's command map filled; null when the node has no folder.
    CMenuEx* BuildContextMenu(HTREEITEM node);
    // Carries out a command chosen from the context menu of node.
    void RunContextCommand(HTREEITEM node, UINT command);
    const COMMANDMAP& CommandMap() const { return m_commandMap; }

    // Drag and drop, for the drop target and the tests: a data object offering block under
    // clipboard format 1 (one reference for the caller).
    static IDataObject* NewDragDataObject(HGLOBAL block);
    DWORD DragEnterAt(IDataObject* data, DWORD keyState, POINT screen);
    DWORD DragOverAt(IDataObject* data, DWORD keyState, POINT screen);
    bool DropAt(IDataObject* data, DWORD keyState, POINT screen, DWORD effect);
    void EndDrag();
    HTREEITEM DropHighlight() const;

    // CFolderTree.
    bool SelectedFolder(IVornicFolder** folder, int* module) override;
    bool SelectedScope(int* module, DCITEMID** absoluteList) override;
    bool HasSelection() override;
    bool SearchResultsSelected() override;
    bool SelectedHasParent() override;
    void SelectParent() override;
    void SelectSearchResults() override;
    void DeleteSelected() override;
    void RenameSelected() override;
    void ShowSelectedProperties() override;
    bool RefreshIfFocused() override;
    bool HasFocus() override { return m_tree && GetFocus() == m_tree; }
    HRESULT BrowseTo(DCITEMID* list, UINT flags) override;
    HRESULT NotifyChange(DCITEMID* list, DCITEMID* item, UINT event, LPCWSTR name) override;

private:
    DWORD AskDropTarget(IDataObject* data, DWORD keyState, POINT screen,
                        HRESULT (STDMETHODCALLTYPE IVornicFolder::*ask)(HGLOBAL, DWORD, DWORD*));
    friend LRESULT CALLBACK RouteToObject<CFolderBar>(HWND, UINT, WPARAM, LPARAM);
    void WindowGone() {
        m_window = nullptr;
        m_tree = nullptr;
    }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnNotify(NMHDR* header);
    void OnRightClick();
    void ShowContextMenu(HTREEITEM node, POINT screen);
    void OnBeginDrag(HTREEITEM node);
    bool OnBeginLabelEdit(HTREEITEM node);
    bool OnEndLabelEdit(HTREEITEM node, const wchar_t* text);

    void Clear();
    bool IsTopLevel(HTREEITEM node) const;
    int ModuleOf(HTREEITEM node) const;
    const DCITEMID* StoredItem(HTREEITEM node) const;
    int ImageOf(HICON icon, bool owned);
    HTREEITEM InsertChild(HTREEITEM parent, IVornicFolder* folder, DCITEMID* item, HTREEITEM after);
    void SetHasChildren(HTREEITEM node, bool has);
    HTREEITEM Selection() const;
    void ReshowSelection();
    void DeleteNode(HTREEITEM node);
    void Properties(HTREEITEM node);
    void Delete(HTREEITEM node);
    HGLOBAL ReadBlock(IDataObject* data);
    HTREEITEM HighlightAt(POINT screen);
    void ClearDropHighlight();

    std::vector<IVornicCatalog*> m_modules;
    IVornicBrowser* m_browser;
    FOLDERBARHOST m_host;
    HWND m_window = nullptr;
    HWND m_tree = nullptr;
    HWND m_frame = nullptr;
    HIMAGELIST m_images = nullptr;
    std::map<HICON, int> m_sharedIcons;  // shared icon handle -> image index
    HICON m_searchIcon = nullptr;
    int m_searchImage = -1;
    HTREEITEM m_searchNode = nullptr;
    HTREEITEM m_commandNode = nullptr;  // the node under the last right click
    std::set<HTREEITEM> m_loaded;       // nodes whose children were enumerated
    std::vector<DCITEMID*> m_items;     // every stored single-item list
    COMMANDMAP m_commandMap;
    COleTreeDropTarget* m_dropTarget = nullptr;
    bool m_dropRegistered = false;
    bool m_dragEntered = false;
    HTREEITEM m_dropNode = nullptr;  // the node highlighted as drop target
    bool m_rebuilding = false;
};
