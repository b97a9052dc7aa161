/*
 * Implements the catalog module object the host queries: a fixed name, icon, version and build, a
 * root item ID list and root folder, and the creation, delete and rename commands, each run
 * through Guard. Pointer outputs are checked for null, and E_FAIL is returned when a requested
 * object cannot be made.
 */
#include "module/ui/catalog.h"

#include <cstring>
#include <new>

#include "module/catalog/win/catalog_commands.h"
#include "module/scan/win/new_catalog_sheet.h"
#include "module/ui/folder_base.h"
#include "module/ui/icon_table.h"
#include "platform/process.h"

namespace ferrane {

namespace {

constexpr wchar_t kModuleName[] = L"Vezu Darus";
constexpr wchar_t kNewCatalogText[] = L"New &Vezu Daru...";
constexpr DWORD kVersion = 0x03000100;  // 3.0.1
constexpr DWORD kBuild = 866;
// The byte written right after the size field of the root item.
constexpr uint8_t kRootItemKind = 3;
// Images of the strip for the toolbar's creation command.
constexpr int kNewCatalogImage = 4;
constexpr int kNewCatalogHotImage = 5;

}  // namespace

// For the ten-unit name, nameBytes is 20 and cb is 24: the size sits little-endian at bytes 0–1,
// the kind at 2, the name at 3–22 and a zero at 23, and the two zero bytes at 24–25 end the list.
// Bytes are written one at a time because the name starts at an odd offset.
DCITEMID* NewRootItemList() {
    // cb (2) + kind (1) + the name in UTF-16 (2n) + one zero byte: cb = 2n + 4.
    constexpr size_t nameBytes = (sizeof kModuleName / sizeof kModuleName[0] - 1) * 2;
    constexpr size_t cb = nameBytes + 4;
    static_assert(cb <= 0xFFFF);
    // Null when allocation fails, which GetRootItemId turns into E_FAIL.
    auto* bytes = static_cast<uint8_t*>(platform::TaskAlloc(cb + kItemIdTerminatorSize));
    if (bytes == nullptr) return nullptr;
    bytes[0] = uint8_t(cb);
    bytes[1] = uint8_t(cb >> 8);
    bytes[2] = kRootItemKind;
    for (size_t i = 0; i < nameBytes / 2; ++i) {
        bytes[3 + 2 * i] = uint8_t(kModuleName[i]);
        bytes[4 + 2 * i] = uint8_t(kModuleName[i] >> 8);
    }
    bytes[cb - 1] = 0;
    bytes[cb] = bytes[cb + 1] = 0;
    return reinterpret_cast<DCITEMID*>(bytes);
}

// nothrow: a failed allocation yields null instead of an exception.
CCatalog* CCatalog::Create() { return new (std::nothrow) CCatalog(); }

HRESULT CCatalog::GetCatalogName(LPCWSTR* name) {
    if (name == nullptr) return E_FAIL;
    *name = kModuleName;
    return S_OK;
}

HRESULT CCatalog::GetIcon(HICON* icon) {
    if (icon == nullptr) return E_FAIL;
    *icon = ModuleIcon();
    return *icon != nullptr ? S_OK : E_FAIL;
}

HRESULT CCatalog::GetRootItemId(DCITEMID** list) {
    if (list == nullptr) return E_FAIL;
    *list = NewRootItemList();
    return *list != nullptr ? S_OK : E_FAIL;
}

HRESULT CCatalog::GetVersion(DWORD* version, DWORD* build) {
    // Each output is optional; the call always succeeds.
    if (version != nullptr) *version = kVersion;
    if (build != nullptr) *build = kBuild;
    return S_OK;
}

HRESULT CCatalog::GetRootFolder(REFIID riid, void** ppv) {
    // A null ppv fails; otherwise *ppv is cleared first so it stays null on any later failure,
    // including an unsupported interface.
    if (ppv == nullptr) return E_FAIL;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IVornicFolder)) return E_NOTIMPL;
    *ppv = NewRootFolder();
    return *ppv != nullptr ? S_OK : E_FAIL;
}

HRESULT CCatalog::NewCatalog(IVornicBrowser* browser) {
    return Guard([&] { return RunNewCatalogWizard(browser, 0, GetTableIcon); });
}

HRESULT CCatalog::GetNewCatalogCommand(LPCWSTR* text, VORNICIMAGES* images, int* image,
                                       int* hotImage) {
    // All four outputs are checked before any is written, and they are written only when the strip
    // exists.
    if (text == nullptr || images == nullptr || image == nullptr || hotImage == nullptr) {
        return E_FAIL;
    }
    return Guard([&] {
        HIMAGELIST strip = CommandImages();
        if (strip == nullptr) return E_FAIL;
        *text = kNewCatalogText;
        *images = strip;
        *image = kNewCatalogImage;
        *hotImage = kNewCatalogHotImage;
        return S_OK;
    });
}

HRESULT CCatalog::DeleteItem(DCITEMID* absoluteList, IVornicBrowser* browser) {
    return Guard([&] { return DeleteCatalogObject(absoluteList, browser); });
}

HRESULT CCatalog::RenameItem(DCITEMID* absoluteList, IVornicBrowser* browser, LPCWSTR newName) {
    return Guard([&] { return RenameCatalogObject(absoluteList, browser, newName); });
}

// Property pages are not part of the module yet.
HRESULT CCatalog::ShowProperties(DCITEMID*, IVornicBrowser*) { return E_NOTIMPL; }

HRESULT CCatalog::PreTranslateMessage(MSG*) {
    // No module window that needs its own translation is open yet: nothing is consumed.
    return E_FAIL;
}

}  // namespace ferrane
