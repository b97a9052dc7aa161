// IVornicSearch of the catalog object. The search panel and the results view come with the
// search feature; until then no panel exists.
#include "module/ui/catalog.h"

namespace ferrane {

HRESULT CCatalog::CreateSearchWindow(DCITEMID*, IVornicBrowser*, int, int, int, int,
                                     HWND* window) {
    if (window == nullptr) return E_FAIL;
    *window = nullptr;
    return E_NOTIMPL;
}

HRESULT CCatalog::SetSearchScope(DCITEMID*) { return E_NOTIMPL; }

HRESULT CCatalog::SetSearchState(BOOL, DWORD) { return E_NOTIMPL; }

HRESULT CCatalog::DestroySearchWindow() {
    // No panel exists, which is the no-op case.
    return S_OK;
}

HRESULT CCatalog::CreateResultsView(VORNICRESULTS, HWND, REFIID, void** ppv) {
    if (ppv == nullptr) return E_FAIL;
    *ppv = nullptr;
    return E_NOTIMPL;
}

}  // namespace ferrane
