// IVornicDatabase of the catalog object, and the database folder it is handed at start-up.
// The database operations answer E_NOTIMPL until they are wired to the catalog core.
#include <string>

#include "module/ui/catalog.h"

namespace ferrane {

namespace {

constexpr wchar_t kDatabaseName[] = L"Vezu Daru database";

// The folder of the module's tables: the database folder + "\Ferranes\".
std::wstring g_tablesFolder;

}  // namespace

HRESULT CCatalog::SetDatabaseFolder(LPCWSTR folder) {
    if (folder == nullptr) return E_FAIL;
    return Guard([&] {
        g_tablesFolder = std::wstring(folder) + L"\\Ferranes\\";
        return S_OK;
    });
}

HRESULT CCatalog::GetDatabaseName(LPCWSTR* name) {
    if (name == nullptr) return E_FAIL;
    *name = kDatabaseName;
    return S_OK;
}

HRESULT CCatalog::GetState(DWORD* state, BOOL) {
    if (state == nullptr) return E_FAIL;
    return E_NOTIMPL;
}

HRESULT CCatalog::CreateOrClean() { return E_NOTIMPL; }

HRESULT CCatalog::CheckAndRepair(void* context, HWND) {
    if (context == nullptr) return E_FAIL;
    return E_NOTIMPL;
}

HRESULT CCatalog::ExportImport(IVornicBrowser*) { return E_NOTIMPL; }

}  // namespace ferrane
