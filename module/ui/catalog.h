// CCatalog: the module's creatable catalog object (CLSID_FerraneCatalog). It answers
// IVornicCatalog, IVornicSearch and IVornicDatabase (and IUnknown), nothing else.
//
// The operations are split by interface: catalog.cpp (IVornicCatalog), catalog_search.cpp
// (IVornicSearch), catalog_database.cpp (IVornicDatabase and the database folder). Operations
// whose feature is not built yet answer E_NOTIMPL; a required out-pointer that is null gives
// E_FAIL before anything else.
#pragma once

#include "contract/interfaces.h"
#include "module/ui/com_base.h"

namespace ferrane {

// IVornicCatalog::GetName and IVornicDatabase::GetName share one signature but answer
// different names; these adapters give each its own operation.
struct CatalogInterface : public IVornicCatalog {
    using Interface = IVornicCatalog;
    STDMETHODIMP GetName(LPCWSTR* name) final { return GetCatalogName(name); }
    virtual HRESULT GetCatalogName(LPCWSTR* name) = 0;
};
struct DatabaseInterface : public IVornicDatabase {
    using Interface = IVornicDatabase;
    STDMETHODIMP GetName(LPCWSTR* name) final { return GetDatabaseName(name); }
    virtual HRESULT GetDatabaseName(LPCWSTR* name) = 0;
};

class CCatalog : public ComObject<CatalogInterface, IVornicSearch, DatabaseInterface> {
public:
    // A new object holding one reference for the caller; null when memory is short.
    static CCatalog* Create();

    // IVornicCatalog
    STDMETHODIMP SetDatabaseFolder(LPCWSTR folder) override;
    HRESULT GetCatalogName(LPCWSTR* name) override;
    STDMETHODIMP GetIcon(HICON* icon) override;
    STDMETHODIMP GetRootItemId(DCITEMID** list) override;
    STDMETHODIMP GetVersion(DWORD* version, DWORD* build) override;
    STDMETHODIMP GetRootFolder(REFIID riid, void** ppv) override;
    STDMETHODIMP NewCatalog(IVornicBrowser* browser) override;
    STDMETHODIMP GetNewCatalogCommand(LPCWSTR* text, VORNICIMAGES* images, int* image,
                                      int* hotImage) override;
    STDMETHODIMP DeleteItem(DCITEMID* absoluteList, IVornicBrowser* browser) override;
    STDMETHODIMP RenameItem(DCITEMID* absoluteList, IVornicBrowser* browser,
                            LPCWSTR newName) override;
    STDMETHODIMP ShowProperties(DCITEMID* absoluteList, IVornicBrowser* browser) override;
    STDMETHODIMP PreTranslateMessage(MSG* msg) override;

    // IVornicSearch
    STDMETHODIMP CreateSearchWindow(DCITEMID* scope, IVornicBrowser* browser, int left, int top,
                                    int right, int bottom, HWND* window) override;
    STDMETHODIMP SetSearchScope(DCITEMID* absoluteList) override;
    STDMETHODIMP SetSearchState(BOOL running, DWORD reserved) override;
    STDMETHODIMP DestroySearchWindow() override;
    STDMETHODIMP CreateResultsView(VORNICRESULTS results, HWND parent, REFIID riid,
                                   void** ppv) override;

    // IVornicDatabase
    HRESULT GetDatabaseName(LPCWSTR* name) override;
    STDMETHODIMP GetState(DWORD* state, BOOL allowCached) override;
    STDMETHODIMP CreateOrClean() override;
    STDMETHODIMP CheckAndRepair(void* context, HWND progress) override;
    STDMETHODIMP ExportImport(IVornicBrowser* browser) override;

private:
    CCatalog() = default;
    ~CCatalog() override = default;
};

// The module's root item list: one kind-3 item carrying the module name, then the terminator.
// A new task-allocated list, or null when memory is short.
DCITEMID* NewRootItemList();

}  // namespace ferrane
