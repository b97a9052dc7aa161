/*
 * Shows each catalog module's root folder as a top-level node of a tree control, followed by a
 * final Search Results node, and reads a node's sub-folders only when it is first expanded.
 * Selection, renaming, deletion, properties, context-menu commands and drag and drop are all
 * forwarded to the module's folder objects. A top-level node's lParam is its module index. Each
 * deeper node's lParam is the item ID its parent folder handed out, owned through m_items;
 * FolderOf rebuilds the absolute list by walking up the parents and prefixing the module's root
 * list. Module changes come in through NotifyChange and BrowseTo, which find nodes with Locate.
 * m_loaded records which nodes have been read, and m_rebuilding keeps selection changes made by
 * the bar itself from reshowing the view.
 */
#include "host/FolderBar.h"

#include <shlobj.h>

#include <algorithm>
#include <string>

#include "contract/item_id.h"
#include "host/ImageTable.h"
#include "host/resource.h"

namespace {

constexpr wchar_t kFolderBarClass[] = L"VornicFolderBar";
constexpr wchar_t kSearchResultsName[] = L"Search Results";
constexpr UINT kTreeId = 100;
// The Search Results node carries -1, so ModuleOf returns -1 for it and FolderOf yields no folder,
// unlike module indexes 0 to n-1.
constexpr LPARAM kSearchResultsData = -1;
// The drag block's clipboard format.
constexpr CLIPFORMAT kDragFormat = 1;
// Children are inserted with redrawing off; between batches the window is allowed to paint
// and answer its input so that a folder of many thousands of sub-folders does not freeze it.
constexpr int kInsertBatch = 2000;

bool RegisterBarClass(HINSTANCE instance, WNDPROC proc) {
    WNDCLASSEXW wc = {};
    // If an earlier bar already registered the class, it is reused as it is, with the window
    // procedure registered then.
    if (GetClassInfoExW(instance, kFolderBarClass, &wc))
        return true;
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kFolderBarClass;
    return RegisterClassExW(&wc) != 0;
}

// The first item of a list and the lists's items after it, walked without owning the list.
std::vector<const DCITEMID*> Items(const DCITEMID* list) {
    // Each item starts with a two-byte size, and the walk stops at a zero size. Items of cb 6 and
    // 8 followed by a zero terminator give pointers at offsets 0 and 6. The list must end in that
    // terminator.
    std::vector<const DCITEMID*> items;
    if (GetItemIdListSize(list) == 0)
        return items;
    const auto* p = reinterpret_cast<const uint8_t*>(list);
    while (true) {
        const auto* item = reinterpret_cast<const DCITEMID*>(p);
        // The size is read bytewise, least significant byte first, so an item at an odd offset
        // reads the same.
        uint16_t cb = static_cast<uint16_t>(p[0] | (p[1] << 8));
        if (cb == 0)
            break;
        items.push_back(item);
        p += cb;
    }
    return items;
}

// Reads up to 512 characters of the node's label; only OnEndLabelEdit uses it, to compare with the
// edited text.
std::wstring Label(HWND tree, HTREEITEM node) {
    wchar_t text[512] = {};
    TVITEMW item = {};
    item.mask = TVIF_TEXT;
    item.hItem = node;
    item.pszText = text;
    item.cchTextMax = 512;
    TreeView_GetItem(tree, &item);
    return text;
}

// A data object that offers one global memory block under the drag format.
class CDragDataObject : public CHostObject<IDataObject, IID_IDataObject> {
public:
    // The object takes over the block and frees it when the last reference goes.
    explicit CDragDataObject(HGLOBAL block) : m_block(block) {}
    virtual ~CDragDataObject() {
        if (m_block)
            GlobalFree(m_block);
    }
    // Every call hands out a fresh copy of the block, so the receiver can release its medium
    // without touching m_block.
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (!format || !medium)
            return E_INVALIDARG;
        if (QueryGetData(format) != S_OK)
            return DV_E_FORMATETC;
        SIZE_T size = GlobalSize(m_block);
        HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
        if (!copy)
            return E_OUTOFMEMORY;
        void* to = GlobalLock(copy);
        void* from = GlobalLock(m_block);
        memcpy(to, from, size);
        GlobalUnlock(m_block);
        GlobalUnlock(copy);
        // With pUnkForRelease null, ReleaseStgMedium on the receiver's side frees the copy with
        // GlobalFree.
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = copy;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    // Only the drag format, on global memory, with the content aspect, is offered; lindex is not
    // looked at.
    STDMETHODIMP QueryGetData(FORMATETC* format) override {
        if (!format || !m_block)
            return E_INVALIDARG;
        return format->cfFormat == kDragFormat && (format->tymed & TYMED_HGLOBAL) &&
                       format->dwAspect == DVASPECT_CONTENT
                   ? S_OK
                   : DV_E_FORMATETC;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        if (out)
            out->ptd = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    // Lists exactly the one format that QueryGetData accepts, and only for reading.
    STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (direction != DATADIR_GET)
            return E_NOTIMPL;
        FORMATETC format = {kDragFormat, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        return SHCreateStdEnumFmtEtc(1, &format, out);
    }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    HGLOBAL m_block;
};

// The drag source: the left button held, Escape cancels.
class CDropSource : public CHostObject<IDropSource, IID_IDropSource> {
public:
    virtual ~CDropSource() = default;
    // Escape is tested before the button, so pressing Escape while the button is still held
    // cancels rather than drops.
    STDMETHODIMP QueryContinueDrag(BOOL escape, DWORD keyState) override {
        if (escape)
            return DRAGDROP_S_CANCEL;
        if (!(keyState & MK_LBUTTON))
            return DRAGDROP_S_DROP;
        return S_OK;
    }
    STDMETHODIMP GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

private:
};

}  // namespace

// --- COleTreeDropTarget ---------------------------------------------------------------------

STDMETHODIMP COleTreeDropTarget::DragEnter(IDataObject* data, DWORD keyState, POINTL point,
                                           DWORD* effect) {
    // The target keeps its own reference to the data object, because DragOver receives none and
    // must reuse it. A reference left by an entry without DragLeave is replaced.
    if (!effect)
        return E_INVALIDARG;
    if (m_data)
        m_data->Release();
    m_data = data;
    if (m_data)
        m_data->AddRef();
    m_entered = true;
    *effect = m_bar ? m_bar->DragEnterAt(data, keyState, {point.x, point.y}) : DROPEFFECT_NONE;
    return S_OK;
}

// Answers DROPEFFECT_NONE unless DragEnter ran first and left a data object and a bar.
STDMETHODIMP COleTreeDropTarget::DragOver(DWORD keyState, POINTL point, DWORD* effect) {
    if (!effect)
        return E_INVALIDARG;
    *effect = m_entered && m_bar && m_data ? m_bar->DragOverAt(m_data, keyState, {point.x, point.y})
                                           : DROPEFFECT_NONE;
    return S_OK;
}

// Drops the held data object and lets the bar clear its highlight and its entered flag.
STDMETHODIMP COleTreeDropTarget::DragLeave() {
    m_entered = false;
    if (m_data)
        m_data->Release();
    m_data = nullptr;
    if (m_bar)
        m_bar->EndDrag();
    return S_OK;
}

STDMETHODIMP COleTreeDropTarget::Drop(IDataObject* data, DWORD keyState, POINTL point,
                                      DWORD* effect) {
    if (!effect)
        return E_INVALIDARG;
    // The caller's allowed effect is passed through, and success is always reported as a move.
    // DropAt ends the drag itself, so no DragLeave follows.
    bool done = m_bar && m_bar->DropAt(data, keyState, {point.x, point.y}, *effect);
    *effect = done ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
    m_entered = false;
    if (m_data)
        m_data->Release();
    m_data = nullptr;
    return S_OK;
}

// --- CFolderBar -----------------------------------------------------------------------------

CFolderBar::CFolderBar(const std::vector<IVornicCatalog*>& modules, IVornicBrowser* browser,
                       FOLDERBARHOST host)
    : m_modules(modules), m_browser(browser), m_host(std::move(host)) {}

// The drop target is revoked before the windows go away. Clear then frees the item IDs the nodes
// pointed at, and the bar's reference to the drop target is released last.
CFolderBar::~CFolderBar() {
    if (m_dropRegistered && m_tree)
        RevokeDragDrop(m_tree);
    if (m_window)
        DestroyWindow(m_window);
    Clear();
    if (m_dropTarget) {
        m_dropTarget->Release();
        m_dropTarget = nullptr;
    }
    if (m_images)
        ImageList_Destroy(m_images);
    if (m_searchIcon)
        DestroyIcon(m_searchIcon);
}

bool CFolderBar::Create(HWND parent, const RECT& rect, HWND frame) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // The class routes messages to this object through the creation parameter passed to
    // CreateWindowExW below.
    if (!RegisterBarClass(instance, RouteToObject<CFolderBar>))
        return false;
    m_frame = frame;
    m_window = CreateWindowExW(0, kFolderBarClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                               rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                               parent, nullptr, instance, this);
    if (!m_window)
        return false;
    RECT client;
    GetClientRect(m_window, &client);
    m_tree =
        CreateWindowExW(0, WC_TREEVIEWW, L"",
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
                            TVS_LINESATROOT | TVS_EDITLABELS | TVS_SHOWSELALWAYS,
                        0, 0, client.right, client.bottom, m_window,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kTreeId)), instance, nullptr);
    if (!m_tree)
        return false;
    // The list holds 16x16 icons and starts with room for 7, growing by 5 at a time.
    m_images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 7, 5);
    TreeView_SetImageList(m_tree, m_images, TVSIL_NORMAL);
    m_searchIcon = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(IDI_SEARCH_RESULTS), IMAGE_ICON, 16, 16, 0));
    m_dropTarget = new COleTreeDropTarget(this);
    // Registration fails unless OLE is initialized on this thread. A failure leaves
    // m_dropRegistered false, so neither WM_DESTROY nor the destructor revokes.
    m_dropRegistered = SUCCEEDED(RegisterDragDrop(m_tree, m_dropTarget));
    Rebuild();
    return true;
}

// m_rebuilding is held around DeleteAllItems so the selection changes it causes do not reshow a
// folder.
void CFolderBar::Clear() {
    m_rebuilding = true;
    if (m_tree)
        TreeView_DeleteAllItems(m_tree);
    m_rebuilding = false;
    // The item IDs are freed only after the tree has dropped every node that pointed at them.
    for (DCITEMID* item : m_items)
        CoTaskMemFree(item);
    m_items.clear();
    m_loaded.clear();
    // The cached image indexes become stale once the image list is emptied, so the cache goes with
    // it.
    m_sharedIcons.clear();
    if (m_images)
        ImageList_RemoveAll(m_images);
    m_searchNode = nullptr;
    m_commandNode = nullptr;
    m_dropNode = nullptr;
}

// Returns the image-list index for an icon, or -1 for a null icon, a missing list or a failed add.
int CFolderBar::ImageOf(HICON icon, bool owned) {
    if (!icon || !m_images)
        return -1;
    // Icons the folder keeps are cached by handle, so an icon shared by many nodes takes only one
    // slot.
    if (!owned) {
        auto found = m_sharedIcons.find(icon);
        if (found != m_sharedIcons.end())
            return found->second;
    }
    int index = ImageList_AddIcon(m_images, icon);
    // An owned icon is copied into the list and destroyed at once, so its handle is never cached.
    if (owned)
        DestroyIcon(icon);
    else if (index >= 0)
        m_sharedIcons[icon] = index;
    return index;
}

void CFolderBar::Rebuild() {
    Clear();
    if (!m_tree)
        return;
    m_rebuilding = true;
    // lParam is the module's index i even when an earlier module got no node, so ModuleOf always
    // maps back to the right entry in m_modules.
    for (size_t i = 0; i < m_modules.size(); ++i) {
        IVornicFolder* root = nullptr;
        if (FAILED(
                m_modules[i]->GetRootFolder(IID_IVornicFolder, reinterpret_cast<void**>(&root))) ||
            !root)
            continue;
        LPWSTR name = nullptr;
        DWORD flags = kFolderHasSubfolders;
        HICON normal = nullptr, open = nullptr;
        BOOL destroy = FALSE;
        // A module whose root folder fails any of the three queries gets no node at all.
        if (SUCCEEDED(root->GetDisplayName(nullptr, &name)) && name &&
            SUCCEEDED(root->GetAttributes(nullptr, &flags)) &&
            SUCCEEDED(root->GetIcons(nullptr, &normal, &open, &destroy))) {
            TVINSERTSTRUCTW insert = {};
            insert.hParent = TVI_ROOT;
            insert.hInsertAfter = TVI_LAST;
            insert.item.mask =
                TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
            insert.item.pszText = name;
            // cChildren 1 shows an expand button before the children are read; LoadChildren
            // removes the button when none turn up.
            insert.item.lParam = static_cast<LPARAM>(i);
            insert.item.cChildren = (flags & kFolderHasSubfolders) ? 1 : 0;
            insert.item.iImage = ImageOf(normal, destroy != FALSE);
            insert.item.iSelectedImage =
                open ? ImageOf(open, destroy != FALSE) : insert.item.iImage;
            TreeView_InsertItem(m_tree, &insert);
        }
        CoTaskMemFree(name);
        root->Release();
    }
    // The icon is added again on each rebuild because Clear emptied the list. It does not go
    // through ImageOf, since the bar keeps m_searchIcon for later rebuilds.
    int search = m_searchIcon ? ImageList_AddIcon(m_images, m_searchIcon) : -1;
    TVINSERTSTRUCTW insert = {};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<LPWSTR>(kSearchResultsName);
    insert.item.lParam = kSearchResultsData;
    insert.item.cChildren = 0;
    insert.item.iImage = search;
    insert.item.iSelectedImage = search;
    // Search Results is always the last top-level node and has no children.
    m_searchNode = TreeView_InsertItem(m_tree, &insert);
    m_rebuilding = false;
}

bool CFolderBar::IsTopLevel(HTREEITEM node) const {
    return node && !TreeView_GetParent(m_tree, node);
}

// Climbs to the top-level node and returns its lParam, which is a module index there (or -1 for
// Search Results).
int CFolderBar::ModuleOf(HTREEITEM node) const {
    if (!node)
        return -1;
    // node moves to each parent in turn, so the call in the step expression reads the parent of
    // the latest ancestor.
    for (HTREEITEM parent = TreeView_GetParent(m_tree, node); parent;
         parent = TreeView_GetParent(m_tree, node))
        node = parent;
    TVITEMW item = {};
    item.mask = TVIF_PARAM;
    item.hItem = node;
    if (!TreeView_GetItem(m_tree, &item))
        return -1;
    return static_cast<int>(item.lParam);
}

// A top-level node yields null, because its lParam is a module index and not an item ID.
const DCITEMID* CFolderBar::StoredItem(HTREEITEM node) const {
    if (!node || IsTopLevel(node))
        return nullptr;
    TVITEMW item = {};
    item.mask = TVIF_PARAM;
    item.hItem = node;
    if (!TreeView_GetItem(m_tree, &item))
        return nullptr;
    return reinterpret_cast<const DCITEMID*>(item.lParam);
}

// Binds the folder a node stands for. The caller releases the folder and, when asked for, frees
// the absolute list with CoTaskMemFree. Both come back null for Search Results and on any failure.
IVornicFolder* CFolderBar::FolderOf(HTREEITEM node, int* module, DCITEMID** absoluteList) {
    if (absoluteList)
        *absoluteList = nullptr;
    int index = ModuleOf(node);
    if (module)
        *module = index;
    if (index < 0 || index >= static_cast<int>(m_modules.size()))
        return nullptr;
    IVornicCatalog* catalog = m_modules[static_cast<size_t>(index)];
    CItemId list;
    // For a node two levels under a root, the stored items A and B are prepended as B then A,
    // which gives A B; the absolute list becomes the root list followed by A B.
    for (HTREEITEM at = node; at && !IsTopLevel(at); at = TreeView_GetParent(m_tree, at)) {
        if (!list.Prepend(StoredItem(at))) {
            list.Free();
            return nullptr;
        }
    }
    DCITEMID* rootList = nullptr;
    if (FAILED(catalog->GetRootItemId(&rootList)) || !rootList) {
        list.Free();
        return nullptr;
    }
    CItemId absolute;
    // A top-level node prepended nothing, so only the root list is appended.
    bool built = absolute.AppendList(rootList) && (!list.Get() || absolute.AppendList(list.Get()));
    CoTaskMemFree(rootList);
    list.Free();
    if (!built) {
        absolute.Free();
        return nullptr;
    }
    IVornicFolder* root = nullptr;
    if (FAILED(catalog->GetRootFolder(IID_IVornicFolder, reinterpret_cast<void**>(&root))) ||
        !root) {
        absolute.Free();
        return nullptr;
    }
    IVornicFolder* folder = nullptr;
    // A top-level node gets the root folder itself; deeper nodes are bound from it through the
    // absolute list.
    if (IsTopLevel(node)) {
        folder = root;
    } else {
        if (FAILED(root->BindToFolder(absolute.Get(), IID_IVornicFolder,
                                      reinterpret_cast<void**>(&folder))))
            folder = nullptr;
        root->Release();
    }
    // The absolute list is handed out only together with a folder; otherwise it is freed here.
    if (folder && absoluteList)
        *absoluteList = absolute.Detach();
    else
        absolute.Free();
    return folder;
}

// Takes ownership of item. It is freed on any failure, or kept in m_items when its node is
// inserted. after sets the node's position among its siblings.
HTREEITEM CFolderBar::InsertChild(HTREEITEM parent, IVornicFolder* folder, DCITEMID* item,
                                  HTREEITEM after) {
    LPWSTR name = nullptr;
    DWORD flags = kFolderHasSubfolders;
    HICON normal = nullptr, open = nullptr;
    BOOL destroy = FALSE;
    // If any query fails, the child gets no node, and LoadChildren moves on to the next item.
    if (FAILED(folder->GetDisplayName(item, &name)) || !name ||
        FAILED(folder->GetAttributes(item, &flags)) ||
        FAILED(folder->GetIcons(item, &normal, &open, &destroy))) {
        CoTaskMemFree(name);
        CoTaskMemFree(item);
        return nullptr;
    }
    TVINSERTSTRUCTW insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = name;
    insert.item.lParam = reinterpret_cast<LPARAM>(item);
    insert.item.cChildren = (flags & kFolderHasSubfolders) ? 1 : 0;
    insert.item.iImage = ImageOf(normal, destroy != FALSE);
    insert.item.iSelectedImage = open ? ImageOf(open, destroy != FALSE) : insert.item.iImage;
    HTREEITEM node = TreeView_InsertItem(m_tree, &insert);
    // The tree control keeps its own copy of the label, so the name can be freed right after
    // insertion.
    CoTaskMemFree(name);
    if (node)
        m_items.push_back(item);
    else
        CoTaskMemFree(item);
    return node;
}

void CFolderBar::SetHasChildren(HTREEITEM node, bool has) {
    TVITEMW item = {};
    item.mask = TVIF_CHILDREN;
    item.hItem = node;
    item.cChildren = has ? 1 : 0;
    TreeView_SetItem(m_tree, &item);
}

// Returns true without work for null, for Search Results, or for a node already read. Returns
// false only when the folder cannot be bound, and then the node loses its expand button.
bool CFolderBar::LoadChildren(HTREEITEM node) {
    if (!node || node == m_searchNode || m_loaded.count(node))
        return true;
    HCURSOR old = SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
    int module = -1;
    IVornicFolder* folder = FolderOf(node, &module);
    if (!folder) {
        SetHasChildren(node, false);
        SetCursor(old);
        return false;
    }
    // The node counts as loaded from here on, until TVN_DELETEITEM erases it.
    m_loaded.insert(node);
    SendMessageW(m_tree, WM_SETREDRAW, FALSE, 0);
    folder->EnumReset();
    // Each child is inserted after the previous one, so the enumeration order holds when no sort
    // follows.
    HTREEITEM last = TVI_FIRST;
    int added = 0;
    DCITEMID* item = nullptr;
    while (SUCCEEDED(folder->EnumNext(&item)) && item) {
        HTREEITEM child = InsertChild(node, folder, item, last == TVI_FIRST ? TVI_FIRST : last);
        item = nullptr;
        if (!child)
            continue;
        last = child;
        // With kInsertBatch at 2000, pending WM_PAINT messages are dispatched after the 2000th,
        // 4000th and later children; no other message is taken.
        if (++added % kInsertBatch == 0) {
            // Let the window answer between batches: paint and keyboard stay alive.
            MSG msg;
            while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
                DispatchMessageW(&msg);
        }
    }
    DWORD flags = kFolderSortByName;
    // There is no sort for zero or one child, or when GetAttributes fails. Sorting is by label
    // text.
    if (added > 1 && SUCCEEDED(folder->GetAttributes(nullptr, &flags)) &&
        (flags & kFolderSortByName))
        TreeView_SortChildren(m_tree, node, FALSE);
    folder->Release();
    // A folder with no children, or whose children all failed to insert, loses its expand button.
    if (added == 0)
        SetHasChildren(node, false);
    SendMessageW(m_tree, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(m_tree, nullptr, TRUE);
    SetCursor(old);
    return true;
}

// Finds the node for an absolute list, or null. The list's first item is matched against each
// module's root ID list, and each later item against the stored items one level further down.
HTREEITEM CFolderBar::Locate(const DCITEMID* absoluteList, bool expand) {
    std::vector<const DCITEMID*> items = Items(absoluteList);
    if (items.empty())
        return nullptr;
    HTREEITEM node = nullptr;
    for (HTREEITEM top = TreeView_GetRoot(m_tree); top && !node;
         top = TreeView_GetNextSibling(m_tree, top)) {
        if (top == m_searchNode)
            continue;
        int index = ModuleOf(top);
        if (index < 0 || index >= static_cast<int>(m_modules.size()))
            continue;
        DCITEMID* root = nullptr;
        // The root list is fetched again for each top-level node and freed on every path.
        if (SUCCEEDED(m_modules[static_cast<size_t>(index)]->GetRootItemId(&root)) && root &&
            IsEqualItemId(root, items[0]))
            node = top;
        CoTaskMemFree(root);
    }
    for (size_t i = 1; node && i < items.size(); ++i) {
        // Without expand, only children already read are searched, so a path through an unread
        // folder ends in null.
        if (expand) {
            LoadChildren(node);
            TreeView_Expand(m_tree, node, TVE_EXPAND);
        }
        HTREEITEM found = nullptr;
        for (HTREEITEM child = TreeView_GetChild(m_tree, node); child && !found;
             child = TreeView_GetNextSibling(m_tree, child))
            if (IsEqualItemId(StoredItem(child), items[i]))
                found = child;
        node = found;
    }
    return node;
}

HTREEITEM CFolderBar::Selection() const {
    return m_tree ? TreeView_GetSelection(m_tree) : nullptr;
}

// Hands the host either Search Results or the selected node's folder and module. The folder may be
// null if it cannot be bound, and the bar releases it once the host returns.
void CFolderBar::ReshowSelection() {
    HTREEITEM node = Selection();
    if (!node)
        return;
    if (node == m_searchNode) {
        if (m_host.showSearchResults)
            m_host.showSearchResults();
        return;
    }
    int module = -1;
    IVornicFolder* folder = FolderOf(node, &module);
    if (m_host.showFolder)
        m_host.showFolder(folder, module);
    if (folder)
        folder->Release();
}

// Rebuilding frees every node, so the selection is first saved as an absolute list and then found
// again, reading folders along the way.
void CFolderBar::Refresh() {
    DCITEMID* selected = nullptr;
    HTREEITEM node = Selection();
    bool search = node && node == m_searchNode;
    if (node && !search) {
        int module = -1;
        if (IVornicFolder* folder = FolderOf(node, &module, &selected))
            folder->Release();
    }
    Rebuild();
    // Selecting the found node sends TVN_SELCHANGED with m_rebuilding off, which reshows its view.
    HTREEITEM again = search ? m_searchNode : selected ? Locate(selected, true) : nullptr;
    CoTaskMemFree(selected);
    if (again) {
        TreeView_SelectItem(m_tree, again);
        TreeView_EnsureVisible(m_tree, again);
    } else if (node && m_host.showFolder) {
        m_host.showFolder(nullptr, -1);  // the folder shown before is gone
    }
}

// The drop highlight is cleared first so m_dropNode never holds a deleted handle.
void CFolderBar::DeleteNode(HTREEITEM node) {
    if (m_dropNode)
        ClearDropHighlight();
    TreeView_DeleteItem(m_tree, node);
}

// --- CFolderTree ----------------------------------------------------------------------------

bool CFolderBar::SelectedFolder(IVornicFolder** folder, int* module) {
    *folder = nullptr;
    // On success the caller owns *folder and releases it; Search Results and unbindable nodes give
    // false.
    HTREEITEM node = Selection();
    if (!node || node == m_searchNode)
        return false;
    int index = -1;
    *folder = FolderOf(node, &index);
    if (module)
        *module = index;
    return *folder != nullptr;
}

// On success the caller frees *absoluteList; the folder is only used to check that the node still
// binds.
bool CFolderBar::SelectedScope(int* module, DCITEMID** absoluteList) {
    *absoluteList = nullptr;
    HTREEITEM node = Selection();
    if (!node || node == m_searchNode)
        return false;
    int index = -1;
    IVornicFolder* folder = FolderOf(node, &index, absoluteList);
    if (!folder)
        return false;
    folder->Release();
    if (module)
        *module = index;
    return true;
}

bool CFolderBar::HasSelection() {
    return Selection() != nullptr;
}

bool CFolderBar::SearchResultsSelected() {
    HTREEITEM node = Selection();
    return node && node == m_searchNode;
}

bool CFolderBar::SelectedHasParent() {
    HTREEITEM node = Selection();
    return node && TreeView_GetParent(m_tree, node) != nullptr;
}

void CFolderBar::SelectParent() {
    HTREEITEM node = Selection();
    HTREEITEM parent = node ? TreeView_GetParent(m_tree, node) : nullptr;
    if (parent)
        TreeView_SelectItem(m_tree, parent);
}

void CFolderBar::SelectSearchResults() {
    if (m_searchNode && Selection() != m_searchNode) {
        // The caller shows the results view itself.
        m_rebuilding = true;
        TreeView_SelectItem(m_tree, m_searchNode);
        m_rebuilding = false;
    }
}

// Asks the node's module to delete the item. The node itself is not removed here.
void CFolderBar::Delete(HTREEITEM node) {
    if (!node || node == m_searchNode)
        return;
    int module = -1;
    DCITEMID* list = nullptr;
    IVornicFolder* folder = FolderOf(node, &module, &list);
    if (!folder)
        return;
    folder->Release();
    // module is valid here, because FolderOf only returns a folder for an index inside m_modules.
    m_modules[static_cast<size_t>(module)]->DeleteItem(list, m_browser);
    CoTaskMemFree(list);
}

void CFolderBar::Properties(HTREEITEM node) {
    if (!node || node == m_searchNode)
        return;
    int module = -1;
    DCITEMID* list = nullptr;
    IVornicFolder* folder = FolderOf(node, &module, &list);
    if (!folder)
        return;
    folder->Release();
    m_modules[static_cast<size_t>(module)]->ShowProperties(list, m_browser);
    CoTaskMemFree(list);
}

// m_commandNode records the node a command was run on; NotifyChange clears it when that node is
// deleted.
void CFolderBar::DeleteSelected() {
    m_commandNode = Selection();
    Delete(m_commandNode);
}

void CFolderBar::RenameSelected() {
    m_commandNode = Selection();
    if (m_commandNode) {
        SetFocus(m_tree);
        TreeView_EditLabel(m_tree, m_commandNode);
    }
}

void CFolderBar::ShowSelectedProperties() {
    m_commandNode = Selection();
    Properties(m_commandNode);
}

// Refreshes only when the tree has the keyboard focus, and reports whether it did.
bool CFolderBar::RefreshIfFocused() {
    if (!m_tree || GetFocus() != m_tree)
        return false;
    Refresh();
    return true;
}

// Selects the node for list and scrolls it into view, which in turn reshows the view. Returns
// E_FAIL for an empty list or no match.
HRESULT CFolderBar::BrowseTo(DCITEMID* list, UINT flags) {
    if (!m_tree || GetItemIdListSize(list) == 0)
        return E_FAIL;
    HTREEITEM node = nullptr;
    // With kBrowseRelative, only the list's first item is matched, among the selected node's
    // children, after they are read and shown.
    if (flags & kBrowseRelative) {
        HTREEITEM parent = Selection();
        if (!parent || parent == m_searchNode)
            return E_FAIL;
        LoadChildren(parent);
        TreeView_Expand(m_tree, parent, TVE_EXPAND);
        std::vector<const DCITEMID*> items = Items(list);
        if (items.empty())
            return E_FAIL;
        for (HTREEITEM child = TreeView_GetChild(m_tree, parent); child && !node;
             child = TreeView_GetNextSibling(m_tree, child))
            if (IsEqualItemId(StoredItem(child), items[0]))
                node = child;
    } else {
        node = Locate(list, true);
    }
    if (!node)
        return E_FAIL;
    TreeView_SelectItem(m_tree, node);
    TreeView_EnsureVisible(m_tree, node);
    return S_OK;
}

// list names the folder the change happened in. It is located without reading folders, so a folder
// not yet shown in the tree gives E_FAIL.
HRESULT CFolderBar::NotifyChange(DCITEMID* list, DCITEMID* item, UINT event, LPCWSTR name) {
    if (!m_tree)
        return E_FAIL;
    if (event == kChangeReloadAll) {
        Refresh();
        return S_OK;
    }
    // kChangeReloadAll has been handled above; every other event needs the folder's node.
    HTREEITEM node = Locate(list, false);
    if (!node)
        return E_FAIL;
    HTREEITEM selected = Selection();
    HTREEITEM parent = TreeView_GetParent(m_tree, node);
    switch (event) {
        case kChangeCreated: {
            std::vector<const DCITEMID*> items = Items(item);
            if (items.empty())
                return E_FAIL;
            // Children not yet read are left alone: the node only gets an expand button, and the
            // new item appears when it is expanded.
            if (!m_loaded.count(node)) {
                SetHasChildren(node, true);
                return S_OK;
            }
            // A child already shown with the same item ID makes a repeated report do nothing.
            for (HTREEITEM child = TreeView_GetChild(m_tree, node); child;
                 child = TreeView_GetNextSibling(m_tree, child))
                if (IsEqualItemId(StoredItem(child), items[0]))
                    return S_OK;
            int module = -1;
            IVornicFolder* folder = FolderOf(node, &module);
            if (!folder)
                return E_FAIL;
            // The node gets its own copy of the created item plus a terminator; for a cb of 10
            // that is 10 + kItemIdTerminatorSize bytes. InsertChild takes the copy over.
            uint16_t cb = items[0]->cb;
            auto* single = static_cast<DCITEMID*>(CoTaskMemAlloc(cb + kItemIdTerminatorSize));
            HTREEITEM child = nullptr;
            if (single) {
                memcpy(single, items[0], cb);
                memset(reinterpret_cast<uint8_t*>(single) + cb, 0, kItemIdTerminatorSize);
                child = InsertChild(node, folder, single, TVI_LAST);
            }
            DWORD flags = kFolderSortByName;
            if (child && SUCCEEDED(folder->GetAttributes(nullptr, &flags)) &&
                (flags & kFolderSortByName))
                TreeView_SortChildren(m_tree, node, FALSE);
            folder->Release();
            if (!child)
                return E_FAIL;
            SetHasChildren(node, true);
            return S_OK;
        }
        case kChangeDeleted: {
            // inside becomes true when the deleted node is the selection or one of its ancestors.
            bool inside = false;
            for (HTREEITEM at = selected; at; at = TreeView_GetParent(m_tree, at))
                inside = inside || at == node;
            // Selecting the parent sends TVN_SELCHANGED, which shows the parent's view. When the
            // parent itself is selected, its view is reshown so it no longer lists the deleted
            // item.
            if (inside && parent)
                TreeView_SelectItem(m_tree, parent);  // shows the parent's view
            else if (selected && selected == parent)
                ReshowSelection();
            if (m_commandNode == node)
                m_commandNode = nullptr;
            DeleteNode(node);
            // A parent left with no children loses its expand button.
            if (parent && !TreeView_GetChild(m_tree, parent))
                SetHasChildren(parent, false);
            // A top-level node has no parent to select, so the host is told to show nothing.
            if (inside && !parent && m_host.showFolder)
                m_host.showFolder(nullptr, -1);
            return S_OK;
        }
        case kChangeRenamed: {
            if (!name)
                return E_FAIL;
            TVITEMW label = {};
            label.mask = TVIF_TEXT;
            label.hItem = node;
            label.pszText = const_cast<LPWSTR>(name);
            TreeView_SetItem(m_tree, &label);
            // The view is reshown when it shows the renamed node or its parent, so the new name
            // appears there too.
            if (selected && (selected == node || selected == parent))
                ReshowSelection();
            return S_OK;
        }
    }
    // Event codes that are not handled give E_FAIL.
    return E_FAIL;
}

// --- Context menu ---------------------------------------------------------------------------

CMenuEx* CFolderBar::BuildContextMenu(HTREEITEM node) {
    // Builds the node's popup menu, or returns null for Search Results or an unbindable node; the
    // caller releases the menu.
    if (!node || node == m_searchNode)
        return nullptr;
    int module = -1;
    IVornicFolder* folder = FolderOf(node, &module);
    if (!folder)
        return nullptr;
    // If GetAttributes fails, the flags become 0, so neither Delete nor Rename is offered.
    DWORD flags = kFolderCanDelete | kFolderCanRename;
    if (FAILED(folder->GetAttributes(nullptr, &flags)))
        flags = 0;
    CMenuEx* menu = CMenuEx::CreatePopup(m_frame);
    if (!menu) {
        folder->Release();
        return nullptr;
    }
    // While the folder adds its own new-item entries, their ids are recorded in m_commandMap. The
    // map is detached before the host's commands are added.
    menu->AttachCommandMap(&m_commandMap);
    int before = menu->ItemCount();
    folder->FillNewMenu(menu, 0);
    folder->Release();
    // The separator follows the folder's items only when it actually added some.
    if (menu->ItemCount() > before)
        menu->AppendSeparator();
    menu->AttachCommandMap(nullptr);
    menu->AppendHostCommand(ID_TREE_SEARCH, L"&Search...");
    menu->AppendSeparator();
    bool canDelete = (flags & kFolderCanDelete) != 0;
    bool canRename = (flags & kFolderCanRename) != 0;
    if (canDelete)
        menu->AppendHostCommand(ID_EDIT_DELETE, L"&Delete");
    if (canRename) {
        menu->AppendHostCommand(ID_EDIT_RENAME, L"Rena&me");
        menu->AppendSeparator();
    } else if (canDelete) {
        menu->AppendSeparator();
    }
    menu->AppendHostCommand(ID_EDIT_PROPERTIES, L"P&roperties");
    return menu;
}

// Runs a command chosen from the node's menu. Ids the folder registered in m_commandMap go back to
// the folder; the rest are the host's edit and search commands.
void CFolderBar::RunContextCommand(HTREEITEM node, UINT command) {
    m_commandNode = node;
    // A command of 0 means the menu was dismissed without a choice.
    if (!node || command == 0)
        return;
    auto mapped = m_commandMap.find(command);
    if (mapped != m_commandMap.end()) {
        int module = -1;
        if (IVornicFolder* folder = FolderOf(node, &module)) {
            folder->InvokeCommand(mapped->second, m_browser);
            folder->Release();
        }
        return;
    }
    switch (command) {
        case ID_TREE_SEARCH: {
            int module = -1;
            DCITEMID* scope = nullptr;
            IVornicFolder* folder = FolderOf(node, &module, &scope);
            if (folder) {
                folder->Release();
                if (m_host.openSearch)
                    m_host.openSearch(module, scope);
            }
            // The scope is freed as soon as openSearch returns, so the host cannot keep the
            // pointer.
            CoTaskMemFree(scope);
            break;
        }
        case ID_EDIT_DELETE:
            Delete(node);
            break;
        case ID_EDIT_RENAME:
            SetFocus(m_tree);
            TreeView_EditLabel(m_tree, node);
            break;
        case ID_EDIT_PROPERTIES:
            Properties(node);
            break;
    }
}

// NM_RCLICK carries no point, so the position of the current message is used instead.
void CFolderBar::OnRightClick() {
    DWORD position = GetMessagePos();
    // Casting to short keeps the negative coordinates of monitors left of or above the primary
    // one.
    POINT screen = {static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
    TVHITTESTINFO hit = {};
    hit.pt = screen;
    ScreenToClient(m_tree, &hit.pt);
    HTREEITEM node = TreeView_HitTest(m_tree, &hit);
    if (!node || !(hit.flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON | TVHT_ONITEMSTATEICON)))
        return;
    ShowContextMenu(node, screen);
}

void CFolderBar::ShowContextMenu(HTREEITEM node, POINT screen) {
    CMenuEx* menu = BuildContextMenu(node);
    if (!menu)
        return;
    m_commandNode = node;
    // With TPM_RETURNCMD and TPM_NONOTIFY, the chosen id comes back as the result instead of being
    // posted as WM_COMMAND.
    UINT command = static_cast<UINT>(
        ::TrackPopupMenu(menu->Menu(), TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, screen.x,
                         screen.y, 0, m_window, nullptr));
    menu->Release();
    RunContextCommand(node, command);
}

// --- Rename ---------------------------------------------------------------------------------

bool CFolderBar::OnBeginLabelEdit(HTREEITEM node) {
    // An edit is allowed only when the node's folder reports kFolderCanRename; a false answer
    // makes OnNotify cancel it.
    if (!node || node == m_searchNode)
        return false;
    int module = -1;
    IVornicFolder* folder = FolderOf(node, &module);
    if (!folder)
        return false;
    DWORD flags = kFolderCanRename;
    bool allowed =
        SUCCEEDED(folder->GetAttributes(nullptr, &flags)) && (flags & kFolderCanRename) != 0;
    folder->Release();
    return allowed;
}

bool CFolderBar::OnEndLabelEdit(HTREEITEM node, const wchar_t* text) {
    // Cancelled, emptied, or left as shown: nothing to rename. A blank stored name is shown
    // with a stand-in label, which must not become the name by an unchanged edit.
    if (!node || !text || !*text || Label(m_tree, node) == text)
        return false;
    int module = -1;
    DCITEMID* list = nullptr;
    IVornicFolder* folder = FolderOf(node, &module, &list);
    if (!folder)
        return false;
    folder->Release();
    // Uses the absolute list of the node's own item, so a top-level node renames the module's
    // root.
    HRESULT hr = m_modules[static_cast<size_t>(module)]->RenameItem(list, m_browser, text);
    CoTaskMemFree(list);
    // Only S_OK counts; otherwise the tree restores the old label.
    return hr == S_OK;
}

// --- Drag and drop --------------------------------------------------------------------------

IDataObject* CFolderBar::NewDragDataObject(HGLOBAL block) {
    // The data object takes over the block and frees it with its last reference.
    return new CDragDataObject(block);
}

// Drags the node's item as its folder's drag block, and allows only a move.
void CFolderBar::OnBeginDrag(HTREEITEM node) {
    int module = -1;
    IVornicFolder* folder = FolderOf(node, &module);
    if (!folder)
        return;
    HGLOBAL block = nullptr;
    HRESULT hr = folder->GetDragData(&block);
    folder->Release();
    if (FAILED(hr) || !block)
        return;
    IDataObject* data = NewDragDataObject(block);
    auto* source = new CDropSource();
    DWORD effect = DROPEFFECT_NONE;
    // DoDragDrop runs its own loop until the drop or the cancel, and the tree's own drop target
    // takes part like any other.
    HRESULT result = DoDragDrop(data, source, DROPEFFECT_MOVE, &effect);
    source->Release();
    data->Release();
    // After a completed move, the current view is reshown, since it may have gained or lost an
    // item.
    if (result == DRAGDROP_S_DROP && (effect & DROPEFFECT_MOVE))
        ReshowSelection();
}

// Returns the caller's own copy of the drag block, to be freed with GlobalFree. The medium from
// GetData is released here on every path.
HGLOBAL CFolderBar::ReadBlock(IDataObject* data) {
    if (!data)
        return nullptr;
    FORMATETC format = {kDragFormat, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    if (FAILED(data->GetData(&format, &medium)))
        return nullptr;
    HGLOBAL copy = nullptr;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        SIZE_T size = GlobalSize(medium.hGlobal);
        copy = GlobalAlloc(GMEM_MOVEABLE, size);
        if (copy) {
            memcpy(GlobalLock(copy), GlobalLock(medium.hGlobal), size);
            GlobalUnlock(medium.hGlobal);
            GlobalUnlock(copy);
        }
    }
    // Releasing here frees whatever GetData handed out, including a medium of an unexpected kind
    // that was not copied.
    ReleaseStgMedium(&medium);
    return copy;
}

// Returns the node under a screen point, or null off any item, and moves the drop highlight to it.
HTREEITEM CFolderBar::HighlightAt(POINT screen) {
    TVHITTESTINFO hit = {};
    hit.pt = screen;
    ScreenToClient(m_tree, &hit.pt);
    HTREEITEM node = TreeView_HitTest(m_tree, &hit);
    // Only a hit on the label, the icon or the state icon counts; the space beside a row does not.
    if (node && !(hit.flags & TVHT_ONITEM))
        node = nullptr;
    // The highlight is only touched when the node changes, so repeated DragOver calls over one
    // node leave it as it is.
    if (node != m_dropNode) {
        ClearDropHighlight();
        if (node)
            TreeView_SelectDropTarget(m_tree, node);
        m_dropNode = node;
    }
    return node;
}

void CFolderBar::ClearDropHighlight() {
    // Some tree controls keep the old highlight when asked to highlight nothing: the state bit
    // is cleared on the node itself as well.
    if (m_dropNode && m_tree) {
        TreeView_SetItemState(m_tree, m_dropNode, 0, TVIS_DROPHILITED);
        TreeView_SelectDropTarget(m_tree, nullptr);
    }
    m_dropNode = nullptr;
}

HTREEITEM CFolderBar::DropHighlight() const {
    return m_dropNode;
}

// m_dragEntered, set here, gates DragOverAt, and EndDrag clears it.
DWORD CFolderBar::DragEnterAt(IDataObject* data, DWORD keyState, POINT screen) {
    m_dragEntered = true;
    return AskDropTarget(data, keyState, screen, &IVornicFolder::DragEnter);
}

DWORD CFolderBar::DragOverAt(IDataObject* data, DWORD keyState, POINT screen) {
    if (!m_dragEntered)
        return DROPEFFECT_NONE;
    return AskDropTarget(data, keyState, screen, &IVornicFolder::DragOver);
}

// Highlights the node under the cursor and asks its folder (DragEnter or DragOver) what the
// drag block would do there.
DWORD CFolderBar::AskDropTarget(IDataObject* data, DWORD keyState, POINT screen,
                                HRESULT (STDMETHODCALLTYPE IVornicFolder::*ask)(HGLOBAL, DWORD,
                                                                                DWORD*)) {
    // The block is read afresh on each call and freed afterwards. The effect stays DROPEFFECT_NONE
    // without a node, without a block, when the folder cannot be bound, or when the folder's
    // answer fails.
    HTREEITEM node = HighlightAt(screen);
    HGLOBAL block = ReadBlock(data);
    DWORD effect = DROPEFFECT_NONE;
    int module = -1;
    IVornicFolder* folder = block && node ? FolderOf(node, &module) : nullptr;
    if (folder) {
        if (FAILED((folder->*ask)(block, keyState, &effect)))
            effect = DROPEFFECT_NONE;
        folder->Release();
    }
    if (block)
        GlobalFree(block);
    return effect;
}

bool CFolderBar::DropAt(IDataObject* data, DWORD, POINT screen, DWORD effect) {
    HTREEITEM node = HighlightAt(screen);
    HGLOBAL block = ReadBlock(data);
    bool done = false;
    int module = -1;
    IVornicFolder* folder = block && node ? FolderOf(node, &module) : nullptr;
    if (folder) {
        // The move bit of the allowed effect tells the folder whether to move; only S_OK counts as
        // done.
        done = folder->Drop(m_browser, block, effect & DROPEFFECT_MOVE) == S_OK;
        folder->Release();
    }
    if (block)
        GlobalFree(block);
    // The drag always ends here, whatever the outcome, which clears the highlight and the entered
    // flag.
    EndDrag();
    return done;
}

void CFolderBar::EndDrag() {
    m_dragEntered = false;
    ClearDropHighlight();
}

// --- Window ---------------------------------------------------------------------------------

LRESULT CFolderBar::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Handles the bar window's own messages; anything not returned here goes to DefWindowProcW.
    switch (message) {
        // lParam carries the new client width and height, and the tree fills all of it.
        case WM_SIZE:
            if (m_tree)
                MoveWindow(m_tree, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
            return 0;
        case WM_SETFOCUS:
            if (m_tree)
                SetFocus(m_tree);
            return 0;
        case WM_NOTIFY:
            return OnNotify(reinterpret_cast<NMHDR*>(lParam));
        case WM_CONTEXTMENU:
            // From the keyboard (Shift+F10, the menu key): the selected node's menu, shown
            // below its label.
            if (reinterpret_cast<HWND>(wParam) == m_tree &&
                static_cast<DWORD>(lParam) == 0xFFFFFFFF) {
                HTREEITEM node = Selection();
                RECT rect = {};
                if (node && TreeView_GetItemRect(m_tree, node, &rect, TRUE)) {
                    POINT at = {rect.left, rect.bottom};
                    ClientToScreen(m_tree, &at);
                    ShowContextMenu(node, at);
                }
                return 0;
            }
            break;
        // Owner-drawn popup menus shown with m_window as owner send their drawing messages here,
        // and CMenuEx answers those it knows.
        case WM_MEASUREITEM:
        case WM_DRAWITEM:
        case WM_MENUCHAR: {
            LRESULT result = 0;
            if (CMenuEx::HandleOwnerDrawMessage(message, wParam, lParam, &result))
                return result;
            break;
        }
        case kMsgGetMenuImage:
            return m_frame ? SendMessageW(m_frame, message, wParam, lParam) : 0;
        case WM_DESTROY:
            // Revoking while the tree still exists, and clearing the flag, keeps the destructor
            // from revoking a second time.
            if (m_dropRegistered && m_tree) {
                RevokeDragDrop(m_tree);
                m_dropRegistered = false;
            }
            break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

LRESULT CFolderBar::OnNotify(NMHDR* header) {
    // Notifications from any child other than the tree are ignored.
    if (!header || header->hwndFrom != m_tree)
        return 0;
    switch (header->code) {
        case TVN_ITEMEXPANDINGW: {
            auto* view = reinterpret_cast<NMTREEVIEWW*>(header);
            // Children are read before the control expands; returning FALSE lets the expansion go
            // ahead.
            if (view->action & TVE_EXPAND)
                LoadChildren(view->itemNew.hItem);
            return FALSE;
        }
        case TVN_DELETEITEMW:
            // A handle may be reused by a later node, which must load its own children.
            m_loaded.erase(reinterpret_cast<NMTREEVIEWW*>(header)->itemOld.hItem);
            return 0;
        case TVN_SELCHANGEDW:
            // Selections made by Clear, by Rebuild or by SelectSearchResults set m_rebuilding and
            // do not reshow the view.
            if (!m_rebuilding)
                ReshowSelection();
            return 0;
        case TVN_BEGINLABELEDITW: {
            auto* info = reinterpret_cast<NMTVDISPINFOW*>(header);
            // Returning TRUE from TVN_BEGINLABELEDIT cancels the edit.
            return OnBeginLabelEdit(info->item.hItem) ? FALSE : TRUE;
        }
        case TVN_ENDLABELEDITW: {
            auto* info = reinterpret_cast<NMTVDISPINFOW*>(header);
            // Returning TRUE from TVN_ENDLABELEDIT keeps the edited text as the label.
            return OnEndLabelEdit(info->item.hItem, info->item.pszText) ? TRUE : FALSE;
        }
        case TVN_KEYDOWN: {
            auto* key = reinterpret_cast<NMTVKEYDOWN*>(header);
            if (key->wVKey == VK_F5) {
                Refresh();
                return TRUE;
            }
            if (key->wVKey == VK_DELETE) {
                DeleteSelected();
                return TRUE;
            }
            return 0;
        }
        case TVN_BEGINDRAGW: {
            auto* view = reinterpret_cast<NMTREEVIEWW*>(header);
            OnBeginDrag(view->itemNew.hItem);
            return 0;
        }
        // Returning TRUE stops the tree's default right-click handling, so only the bar's own menu
        // appears.
        case NM_RCLICK:
            OnRightClick();
            return TRUE;
    }
    return 0;
}
