// The four entry points of the in-process server and its class factory.
#include <olectl.h>

#include <new>

#include "module/ui/catalog.h"
#include "module/ui/registration.h"

namespace ferrane {

namespace {

// Hands out the catalog object and forwards LockServer calls to the module's lock count.
class CClassFactory : public ComObject<IClassFactory> {
public:
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        // Aggregation is not supported, so any outer object is refused.
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        CCatalog* catalog = CCatalog::Create();
        if (catalog == nullptr) return E_OUTOFMEMORY;
        const HRESULT hr = catalog->QueryInterface(riid, ppv);
        // This drops the reference taken at creation. If QueryInterface failed, that was the only
        // reference, so the object is freed here.
        catalog->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock) {
            // These locks count toward ModuleCanUnload alongside the live objects.
            ModuleLock();
        } else {
            ModuleUnlock();
        }
        return S_OK;
    }
};

}  // namespace

}  // namespace ferrane

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // Only the catalog class is served; any other identifier is refused before anything is
    // allocated.
    if (!IsEqualCLSID(clsid, CLSID_FerraneCatalog)) return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) ferrane::CClassFactory();
    if (factory == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    // On success the caller keeps the reference added by QueryInterface; otherwise the factory is
    // freed.
    factory->Release();
    return hr;
}

// S_FALSE keeps the module loaded while any object or server lock remains.
STDAPI DllCanUnloadNow() { return ferrane::ModuleCanUnload() ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
    return ferrane::Guard([] {
        wchar_t path[MAX_PATH + 1];
        const DWORD n = GetModuleFileNameW(ferrane::ModuleInstance(), path, MAX_PATH + 1);
        // A result larger than MAX_PATH means the path was cut short, and registering a truncated
        // path is refused.
        if (n == 0 || n > MAX_PATH) return SELFREG_E_CLASS;
        const HRESULT hr = ferrane::RegisterServer(path);
        // Any registration error is reported as the single self-registration class error.
        return SUCCEEDED(hr) ? S_OK : SELFREG_E_CLASS;
    });
}

STDAPI DllUnregisterServer() {
    return ferrane::Guard([] {
        // Missing keys count as success, so unregistering twice still returns S_OK.
        return SUCCEEDED(ferrane::UnregisterServer()) ? S_OK : SELFREG_E_CLASS;
    });
}
