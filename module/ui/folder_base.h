// What the module's three folder objects (root, group, disk folder) share: reading the
// elements of item identifier lists, building single-element lists and task-allocated names,
// the shown label of a name, the binding of a folder by the last element of a list, and the
// slots every folder answers alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contract/drag_data.h"
#include "contract/interfaces.h"
#include "module/ui/com_base.h"

namespace ferrane {

// One element of an identifier list, read and checked.
struct FOLDERELEMENT {
    uint8_t kind = 0;     // kItemKind... of catalog_items.h
    uint32_t id = 0;      // group, disk or item id
    uint32_t diskId = 0;  // kind 2: the disk that holds the item
};

// Reads a single element: kind 0 and 1 must be 7 bytes, kind 2 11 bytes, kind 3 at least 3.
// False for a null or malformed element.
bool ReadElement(const DCITEMID* item, FOLDERELEMENT* element);
// The last element of a list; false for a null, empty or malformed list.
bool ReadLastElement(const DCITEMID* list, FOLDERELEMENT* element);

// A new task-allocated single-element list (the element and the terminator); null when the
// memory cannot be had.
DCITEMID* NewGroupElement(uint32_t groupId);
DCITEMID* NewCatalogElement(uint32_t diskId);
DCITEMID* NewFolderElement(uint32_t itemId, uint32_t diskId);

// The label shown for a stored name: a name that is empty or made only of blanks would make
// an invisible node, so it shows as "(no name)"; the stored name stays as it is.
std::u16string DisplayLabel(const std::u16string& name);
inline constexpr const char16_t* kNoNameLabel = u"(no name)";

// Hands a text to the caller through an LPWSTR out-pointer (task allocator).
HRESULT ReturnName(const std::u16string& text, LPWSTR* name);

// The answer of a folder whose every child may have child folders: 15 with bit 1 asked, else
// 14 (renamable, deletable, sorted by name).
inline constexpr DWORD kFolderAllBits =
    kFolderHasSubfolders | kFolderCanRename | kFolderCanDelete | kFolderSortByName;
inline constexpr DWORD kFolderNoSubfolders = kFolderAllBits & ~kFolderHasSubfolders;

// Checks a drag block against a folder standing for a group (0 = the root): true when the
// block is the module's own and every entry is a catalog not already in that group. The
// block is locked only for the check. E_FAIL when the block cannot be locked.
HRESULT AcceptsDragBlock(HGLOBAL data, uint32_t groupId, bool* accepts);

// A new folder object for the object named by the last element of an absolute list.
HRESULT BindFolder(DCITEMID* absoluteList, REFIID riid, void** ppv);

// The slots the three folder classes answer the same way.
class CFolderBase : public ComObject<IVornicFolder> {
public:
    STDMETHODIMP BindToFolder(DCITEMID* absoluteList, REFIID riid, void** ppv) override;
    STDMETHODIMP Reserved(ULONG_PTR, ULONG_PTR, ULONG_PTR) override { return E_FAIL; }
    STDMETHODIMP DragLeave() override { return S_OK; }
    // Views arrive with the lists of a later stage; until then no folder has one.
    STDMETHODIMP CreateView(HWND parent, REFIID riid, void** ppv) override;

protected:
    // The drop half of a folder that takes catalogs into a group (0: out of every group): a
    // block is accepted as a move only when AcceptsDragBlock takes it whole, and checked again
    // when it is dropped.
    HRESULT DragEnterCatalogs(HGLOBAL data, uint32_t groupId, DWORD* effect);
    HRESULT DropCatalogs(IVornicBrowser* browser, HGLOBAL data, DWORD effect, uint32_t groupId);
};

// New folder objects, each holding one reference for the caller.
IVornicFolder* NewRootFolder();
IVornicFolder* NewGroupFolder(uint32_t groupId);
IVornicFolder* NewDiskFolder(uint32_t diskId, uint32_t itemId);

}  // namespace ferrane
