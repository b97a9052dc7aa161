/*
 * Carries out the host's group, catalog and item commands. Each command takes the last element of
 * an item id list as the object, runs the operation through the catalog operations, and reports
 * the result to the host through NotifyChange. Short deletions run on the calling thread under a
 * wait cursor. Deleting a group that holds catalogs, deleting items, moving catalogs and the
 * multiple deletions hand a block to a worker that runs under the modal CStatusDlg, and the block
 * is read only after DoModal returns. When that block shows the run did not finish, ReloadTree
 * asks the host to reload the whole tree instead of reporting one deletion.
 */
#include "module/catalog/win/catalog_commands.h"

#include <vector>

#include "contract/drag_data.h"
#include "module/catalog/catalog_items.h"
#include "module/catalog/catalog_operations.h"
#include "module/catalog/win/status_dlg.h"

namespace {

constexpr UINT kConfirmStyle = MB_YESNO | MB_ICONEXCLAMATION;  // 0x34
constexpr UINT kBrowseFlags = 1;

// A list from the task allocator, freed with the holder.
class CListHolder : public CItemId {
public:
    // Attach hands the list to the holder, so Free in the destructor releases it on every return
    // path. A default holder starts empty and is passed to AppendGroupItem to be filled.
    explicit CListHolder(DCITEMID* list = nullptr) { Attach(list); }
    ~CListHolder() override { Free(); }
};

// The wait cursor for the time of a scope.
class CWaitCursor {
public:
    // The cursor that SetCursor replaces is kept, so the destructor puts it back on every way out
    // of the scope, the early E_FAIL returns included. Copying is deleted so the cursor is never
    // restored twice.
    CWaitCursor() : m_previous(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~CWaitCursor() { SetCursor(m_previous); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    HCURSOR m_previous;
};

// Null when there is no browser or GetViewWindow fails. The message box and the status dialog then
// have no owner window.
HWND OwnerWindow(IVornicBrowser* browser) {
    HWND window = nullptr;
    if (browser == nullptr || FAILED(browser->GetViewWindow(&window))) return nullptr;
    return window;
}

// char16_t and wchar_t are both 16-bit UTF-16 units on Windows, so the pointer is reinterpreted
// without copying.
const wchar_t* Wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// After a run that ended incomplete, some objects may be gone already: the tree reloads.
HRESULT ReloadTree(DCITEMID* list, IVornicBrowser* browser) {
    // The list is the one the operation started from. The result is always E_FAIL, so callers can
    // return this call directly as their failure.
    browser->NotifyChange(list, nullptr, kChangeReloadAll, nullptr);
    return E_FAIL;
}

}  // namespace

HRESULT CreateGroupCommand(IVornicBrowser* browser) {
    if (browser == nullptr) return E_FAIL;
    uint32_t id = 0;
    std::u16string name;
    if (!CreateGroup(u"", &id, &name)) return E_FAIL;
    // The root list, built with id 0, is the parent in the creation report, and element holds only
    // the new group's element.
    CListHolder root(BuildItemId(kObjectRoot, 0, 0, false));
    CListHolder element;
    if (root.Get() == nullptr || !AppendGroupItem(element, id)) return E_FAIL;
    // Parent and new element go to the host separately, before AppendList joins them into the full
    // path that BrowseTo then opens.
    browser->NotifyChange(root.Get(), element.Get(), kChangeCreated, Wide(name.c_str()));
    if (!root.AppendList(element.Get())) return E_FAIL;
    browser->BrowseTo(root.Get(), kBrowseFlags);
    return S_OK;
}

HRESULT RenameCatalogObject(DCITEMID* list, IVornicBrowser* browser, LPCWSTR newName) {
    if (list == nullptr || browser == nullptr || newName == nullptr) return E_FAIL;
    OBJECTREF object;
    if (!GetLastObject(list, &object)) return E_FAIL;
    // The catalog layer takes the same UTF-16 text as char16_t, while NotifyChange gets newName
    // unchanged.
    const std::u16string name(reinterpret_cast<const char16_t*>(newName));
    if (!RenameObject(object, name)) return E_FAIL;
    // The list serves as both the parent and the element of the rename report.
    browser->NotifyChange(list, list, kChangeRenamed, newName);
    return S_OK;
}

bool ConfirmDelete(HWND owner, uint32_t kind) {
    const DELETECONFIRMATION texts = GetDeleteConfirmation(kind);
    // A kind with no confirmation text is refused without showing a box, so the deletion does not
    // go ahead.
    if (texts.question == nullptr) return false;
    return MessageBoxW(owner, Wide(texts.question), Wide(texts.title), kConfirmStyle) == IDYES;
}

HRESULT DeleteCatalogObject(DCITEMID* list, IVornicBrowser* browser, BOOL* deleted) {
    if (list == nullptr || browser == nullptr) return E_FAIL;
    OBJECTREF object;
    if (!GetLastObject(list, &object)) return E_FAIL;
    // A No answer returns E_FAIL like any error and leaves *deleted untouched.
    if (!ConfirmDelete(OwnerWindow(browser), object.kind)) return E_FAIL;
    return DeleteConfirmedObject(list, browser, deleted);
}

HRESULT DeleteConfirmedObject(DCITEMID* list, IVornicBrowser* browser, BOOL* deleted) {
    if (list == nullptr || browser == nullptr) return E_FAIL;
    OBJECTREF object;
    if (!GetLastObject(list, &object)) return E_FAIL;
    const HWND owner = OwnerWindow(browser);
    switch (object.kind) {
        case kObjectGroup: {
            CWaitCursor wait;
            DELETEGROUPBLOCK block;
            block.groupId = object.id;
            if (!ListGroupCatalogs(object.id, &block.catalogs)) return E_FAIL;
            // A group without catalogs loses only its row, on this thread. Otherwise
            // DeleteGroupThread deletes it under the dialog, which forwards the worker's removal
            // reports to the tree.
            if (block.catalogs.empty()) {
                if (!DeleteGroupRow(object.id)) return E_FAIL;
                break;
            }
            CStatusDlg dialog(Wide(kDeletingGroupTitle), kDeleteAnimation, DeleteGroupThread,
                              &block, browser, Wide(kDeletingLabelFormat), owner);
            dialog.DoModal();
            // If done is not set once the dialog has ended, some catalogs may already be gone, so
            // the tree is reloaded instead of getting one deletion report.
            if (!block.done) return ReloadTree(list, browser);
            break;
        }
        case kObjectCatalog: {
            CWaitCursor wait;
            if (!DeleteCatalog(object.id)) return E_FAIL;
            break;
        }
        case kObjectItem: {
            DELETEITEMSBLOCK block;
            block.itemId = object.id;
            // Items live in the file table named by the disk row, so a disk that cannot be found
            // fails before any dialog appears.
            if (!GetCatalogFileTable(object.diskId, &block.fileTable)) return E_FAIL;
            CStatusDlg dialog(Wide(kDeletingItemsTitle), kDeleteAnimation, DeleteItemsThread,
                              &block, browser, Wide(kDeletingLabelFormat), owner);
            dialog.DoModal();
            if (!block.success) return ReloadTree(list, browser);
            break;
        }
        default:
            return E_FAIL;
    }
    // Reached only when the whole object is gone. A deletion report with no element removes the
    // list's object from the tree.
    browser->NotifyChange(list, nullptr, kChangeDeleted, nullptr);
    if (deleted) *deleted = TRUE;
    return S_OK;
}

HRESULT MoveCatalogsCommand(uint32_t targetGroup, IVornicBrowser* browser, HGLOBAL data,
                            DWORD effect) {
    // Only a move drop is accepted. Any other effect fails before the data is touched.
    if (effect != kDropEffectMove || browser == nullptr || data == nullptr) return E_FAIL;
    MOVEBLOCK block;
    block.targetGroup = targetGroup;
    {
        // The global memory stays locked only while ReadDragBlock parses it into block.entries. It
        // is unlocked on both outcomes before the result is checked.
        const void* bytes = GlobalLock(data);
        if (bytes == nullptr) return E_FAIL;
        const DragBlockRead read =
            ReadDragBlock(kFerraneClassIdBytes, bytes, GlobalSize(data), &block.entries);
        GlobalUnlock(data);
        if (read != DragBlockRead::Ok) return E_FAIL;
    }
    if (!IsMoveTarget(targetGroup)) return E_FAIL;
    // SetTargetList copies this list, so the dialog can report each moved catalog as created under
    // the target group. The holder still frees its own list after DoModal.
    CListHolder target(BuildItemId(kObjectGroup, targetGroup, 0, false));
    if (target.Get() == nullptr) return E_FAIL;
    CStatusDlg dialog(Wide(kMovingCatalogsTitle), kMoveAnimation, MoveCatalogsThread, &block,
                      browser, Wide(kMovingLabelFormat), OwnerWindow(browser));
    dialog.SetTargetList(target.Get());
    dialog.DoModal();
    // Returns S_OK whatever the worker managed. The tree learns of each move only from the reports
    // the dialog forwards.
    return S_OK;
}

HRESULT DeleteSeveralItemsCommand(DELETESEVERALITEMSBLOCK& block, DCITEMID* list,
                                  IVornicBrowser* browser) {
    if (browser == nullptr) return E_FAIL;
    CStatusDlg dialog(Wide(kDeletingItemsTitle), kDeleteAnimation, DeleteSeveralItemsThread,
                      &block, browser, Wide(kDeletingLabelFormat), OwnerWindow(browser));
    dialog.DoModal();
    // The several-items block marks a finished run with success, the several-objects block below
    // with done. Either one left unset leads to a full reload.
    return block.success ? S_OK : ReloadTree(list, browser);
}

HRESULT DeleteSeveralCommand(DELETESEVERALBLOCK& block, DCITEMID* list,
                             IVornicBrowser* browser) {
    if (browser == nullptr) return E_FAIL;
    CStatusDlg dialog(Wide(kDeletingGroupTitle), kDeleteAnimation, DeleteSeveralThread, &block,
                      browser, Wide(kDeletingLabelFormat), OwnerWindow(browser));
    dialog.DoModal();
    return block.done ? S_OK : ReloadTree(list, browser);
}
