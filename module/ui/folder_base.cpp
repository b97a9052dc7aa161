/*
 * Encodes and decodes the module's item identifier elements, hands names to callers, checks and
 * carries out catalog drops, and binds folder objects. An element is a little-endian 16-bit size,
 * a kind byte and one or two little-endian 32-bit ids, followed by the list terminator. NewElement
 * writes this layout and ReadElement checks the size for each kind. BindFolder turns a list's last
 * element into a root, group or disk folder. The CFolderBase drag entry points run every block
 * through AcceptsDragBlock before any catalogs move.
 */
#include "module/ui/folder_base.h"

#include <cstring>

#include "contract/drag_global.h"
#include "module/catalog/catalog_items.h"
#include "module/catalog/win/catalog_commands.h"
#include "platform/process.h"

namespace ferrane {

namespace {

// Little-endian, so the stored layout does not depend on the host's byte order or on alignment.
uint32_t LoadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StoreU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// cb, kind, the ids, then the terminator.
DCITEMID* NewElement(uint8_t kind, uint32_t first, const uint32_t* second) {
    // The size covers itself (2), the kind (1) and 4 per id, giving 7 for one id and 11 for two.
    // These are the exact sizes ReadElement demands.
    const uint16_t cb = second != nullptr ? 11 : 7;
    auto* bytes = static_cast<uint8_t*>(platform::TaskAlloc(cb + kItemIdTerminatorSize));
    if (bytes == nullptr)
        return nullptr;
    bytes[0] = uint8_t(cb);
    bytes[1] = 0;
    bytes[2] = kind;
    StoreU32(bytes + 3, first);
    if (second != nullptr)
        StoreU32(bytes + 7, *second);
    // Two zero bytes right after the element end the list.
    bytes[cb] = bytes[cb + 1] = 0;
    return reinterpret_cast<DCITEMID*>(bytes);
}

}  // namespace

bool ReadElement(const DCITEMID* item, FOLDERELEMENT* element) {
    if (item == nullptr)
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(item);
    // Below 3 bytes there is no kind byte to read.
    const uint16_t cb = uint16_t(bytes[0] | bytes[1] << 8);
    if (cb < 3)
        return false;
    FOLDERELEMENT read;
    read.kind = bytes[2];
    switch (read.kind) {
        case kItemKindGroup:
        case kItemKindCatalog:
            if (cb != 7)
                return false;
            read.id = LoadU32(bytes + 3);
            break;
        case kItemKindFolder:
            // The item id comes first, then the disk id.
            if (cb != 11)
                return false;
            read.id = LoadU32(bytes + 3);
            read.diskId = LoadU32(bytes + 7);
            break;
        // A root element carries no ids, so any size from 3 up is accepted and id and diskId stay
        // 0.
        case kItemKindRoot:
            break;
        default:
            return false;
    }
    *element = read;
    return true;
}

bool ReadLastElement(const DCITEMID* list, FOLDERELEMENT* element) {
    // A list holding nothing but the terminator is empty.
    if (list == nullptr || GetItemIdListSize(list) <= kItemIdTerminatorSize)
        return false;
    CItemId walk;
    // The list is attached only for the walk and detached again before returning.
    walk.Attach(const_cast<DCITEMID*>(list));
    const DCITEMID* last = nullptr;
    for (const DCITEMID* item = walk.Next(); item != nullptr; item = walk.Next())
        last = item;
    walk.Detach();
    return ReadElement(last, element);
}

DCITEMID* NewGroupElement(uint32_t groupId) {
    return NewElement(kItemKindGroup, groupId, nullptr);
}

DCITEMID* NewCatalogElement(uint32_t diskId) {
    return NewElement(kItemKindCatalog, diskId, nullptr);
}

DCITEMID* NewFolderElement(uint32_t itemId, uint32_t diskId) {
    return NewElement(kItemKindFolder, itemId, &diskId);
}

std::u16string DisplayLabel(const std::u16string& name) {
    for (char16_t c : name) {
        // Blanks are space, tab, CR, LF, U+00A0, U+3000 and U+2000 to U+200B. For example, "  "
        // becomes "(no name)", and " a" returns unchanged at its second character. An empty name
        // skips the loop and also gets the label.
        const bool blank = c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x00A0 ||
                           c == 0x3000 || (c >= 0x2000 && c <= 0x200B);
        if (!blank)
            return name;
    }
    return kNoNameLabel;
}

HRESULT ReturnName(const std::u16string& text, LPWSTR* name) {
    // The byte count includes the terminating null: "ab" needs 3 × 2 = 6 bytes.
    const size_t bytes = (text.size() + 1) * sizeof(char16_t);
    auto* copy = static_cast<wchar_t*>(platform::TaskAlloc(bytes));
    if (copy == nullptr)
        return E_FAIL;
    std::memcpy(copy, text.c_str(), bytes);
    *name = copy;
    return S_OK;
}

HRESULT CFolderBase::DragEnterCatalogs(HGLOBAL data, uint32_t groupId, DWORD* effect) {
    if (effect == nullptr)
        return E_FAIL;
    *effect = 0;
    return Guard([&]() -> HRESULT {
        bool accepts = false;
        // The result of the check is returned as is; only an accepted block turns the effect into
        // a move.
        const HRESULT hr = AcceptsDragBlock(data, groupId, &accepts);
        if (accepts)
            *effect = kDropEffectMove;
        return hr;
    });
}

HRESULT CFolderBase::DropCatalogs(IVornicBrowser* browser, HGLOBAL data, DWORD effect,
                                  uint32_t groupId) {
    // Only a move is carried out. The block is checked again here because the drop need not carry
    // what DragEnter saw.
    if (effect != kDropEffectMove)
        return E_FAIL;
    return Guard([&]() -> HRESULT {
        bool accepts = false;
        if (FAILED(AcceptsDragBlock(data, groupId, &accepts)) || !accepts)
            return E_FAIL;
        return MoveCatalogsCommand(groupId, browser, data, effect);
    });
}

HRESULT AcceptsDragBlock(HGLOBAL data, uint32_t groupId, bool* accepts) {
    *accepts = false;
    if (data == nullptr)
        return E_FAIL;
    const void* bytes = GlobalLock(data);
    if (bytes == nullptr)
        return E_FAIL;
    std::vector<DRAGENTRY> entries;
    const DragBlockRead read =
        ReadDragBlock(kFerraneClassIdBytes, bytes, GlobalSize(data), &entries);
    GlobalUnlock(data);
    // A block that is foreign, malformed or empty is not an error: S_OK with accepts false.
    if (read != DragBlockRead::Ok || entries.empty())
        return S_OK;
    for (const DRAGENTRY& entry : entries) {
        // A group (kind's low byte 0) cannot be moved, nor a catalog into the group it is in.
        if ((entry.kind & 0xFF) == 0 || entry.groupId == groupId)
            return S_OK;
    }
    *accepts = true;
    return S_OK;
}

HRESULT BindFolder(DCITEMID* absoluteList, REFIID riid, void** ppv) {
    if (ppv == nullptr)
        return E_FAIL;
    *ppv = nullptr;
    // Any interface other than IVornicFolder gives E_NOTIMPL.
    if (!IsEqualIID(riid, IID_IVornicFolder))
        return E_NOTIMPL;
    FOLDERELEMENT last;
    if (!ReadLastElement(absoluteList, &last))
        return E_FAIL;
    IVornicFolder* folder = nullptr;
    switch (last.kind) {
        case kItemKindRoot:
            folder = NewRootFolder();
            break;
        case kItemKindGroup:
            folder = NewGroupFolder(last.id);
            break;
        case kItemKindCatalog:
            // A catalog element opens its disk folder at item 0. A folder element carries both the
            // disk and the item.
            folder = NewDiskFolder(last.id, 0);
            break;
        case kItemKindFolder:
            folder = NewDiskFolder(last.diskId, last.id);
            break;
        default:
            return E_FAIL;
    }
    if (folder == nullptr)
        return E_FAIL;
    *ppv = folder;
    return S_OK;
}

HRESULT CFolderBase::BindToFolder(DCITEMID* absoluteList, REFIID riid, void** ppv) {
    return Guard([&] { return BindFolder(absoluteList, riid, ppv); });
}

HRESULT CFolderBase::CreateView(HWND, REFIID riid, void** ppv) {
    if (ppv == nullptr)
        return E_FAIL;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IVornicView))
        return E_NOTIMPL;
    // Even a request for IVornicView fails.
    return E_FAIL;
}

}  // namespace ferrane
