// IVornicDatabase of the catalog object, and the database folder it is handed at start-up:
// thin COM faces over the module-wide catalog database.
#include <string>

#include "module/catalog/catalog_database.h"
#include "module/catalog/win/window_progress_observer.h"
#include "module/ui/catalog.h"

namespace ferrane {

namespace {

constexpr wchar_t kDatabaseName[] = L"Vezu Daru database";

const char16_t* Text16(LPCWSTR text) { return reinterpret_cast<const char16_t*>(text); }

}  // namespace

HRESULT CCatalog::SetDatabaseFolder(LPCWSTR folder) {
    if (folder == nullptr) return E_FAIL;
    return Guard([&] {
        TheCatalogDatabase().SetDatabaseFolder(Text16(folder));
        return S_OK;
    });
}

HRESULT CCatalog::GetDatabaseName(LPCWSTR* name) {
    if (name == nullptr) return E_FAIL;
    *name = kDatabaseName;
    return S_OK;
}

HRESULT CCatalog::GetState(DWORD* state, BOOL allowCached) {
    if (state == nullptr) return E_FAIL;
    return Guard([&] {
        *state = TheCatalogDatabase().GetState(allowCached != FALSE);
        return S_OK;
    });
}

HRESULT CCatalog::CreateOrClean() {
    return Guard([&] { return TheCatalogDatabase().CreateOrClean() ? S_OK : E_FAIL; });
}

// Runs on the database wizard's worker thread; progress goes to the wizard's page with
// WM_USER+2. The context (the host's thread-control record) must be present.
HRESULT CCatalog::CheckAndRepair(void* context, HWND progress) {
    if (context == nullptr) return E_FAIL;
    return Guard([&] {
        CWindowProgressObserver observer(progress);
        return TheCatalogDatabase().CheckAndRepair(&observer) ? S_OK : E_FAIL;
    });
}

HRESULT CCatalog::ExportImport(IVornicBrowser*) { return E_NOTIMPL; }

}  // namespace ferrane
