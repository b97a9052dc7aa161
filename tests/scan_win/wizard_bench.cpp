// Runs one scan through the new-catalog wizard, the way a user does it, and prints how long
// the scan page took from its start to the wizard's end: "wizard-ms N".
//
// Usage: wizard_bench DATABASE SOURCE NAME
// DATABASE must exist already (vornic-cli init); the new catalog is added to it.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>

#include "module/catalog/catalog_database.h"
#include "module/scan/win/new_catalog_resource.h"
#include "module/scan/win/new_catalog_sheet.h"

namespace {

HWND g_sheet = nullptr;

class CQuietBrowser : public IVornicBrowser {
public:
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP BrowseTo(DCITEMID*, UINT) override { return S_OK; }
    STDMETHODIMP GetViewWindow(HWND*) override { return E_FAIL; }
    STDMETHODIMP GetSearchBarWindow(HWND*) override { return E_NOTIMPL; }
    STDMETHODIMP OpenSettings(LPCWSTR, LPCWSTR, BOOL, REFIID, void**) override { return E_FAIL; }
    STDMETHODIMP NotifyChange(DCITEMID*, DCITEMID*, UINT, LPCWSTR) override { return S_OK; }
    STDMETHODIMP CreateMenu(IVornicMenu**) override { return E_NOTIMPL; }
    STDMETHODIMP SearchNotify(UINT, VORNICRESULTS) override { return E_NOTIMPL; }
    STDMETHODIMP GetPrintSettings(VORNICPRINTSETTINGS*) override { return E_NOTIMPL; }
    STDMETHODIMP SetStatusText(UINT, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetOption(UINT, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetFrameAccelerators(HWND*, HACCEL*) override { return E_NOTIMPL; }
};

void PumpOnce() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (g_sheet != nullptr && IsWindow(g_sheet) &&
            PropSheet_IsDialogMessage(g_sheet, &message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: wizard_bench DATABASE SOURCE NAME\n");
        return 2;
    }
    CoInitialize(nullptr);
    const std::wstring database = argv[1];
    TheCatalogDatabase().SetDatabaseFolder(std::u16string(database.begin(), database.end()));
    CQuietBrowser browser;
    CNewCatalogSheet sheet(nullptr, &browser, 0, nullptr);
    g_sheet = sheet.CreateModeless();
    if (g_sheet == nullptr)
        return 1;
    HWND page = PropSheet_GetCurrentPageHwnd(g_sheet);
    SetDlgItemTextW(page, IDC_WIZ_SOURCE, argv[2]);
    SetDlgItemTextW(page, IDC_WIZ_NAME, argv[3]);
    PropSheet_PressButton(g_sheet, PSBTN_NEXT);
    PumpOnce();
    PropSheet_PressButton(g_sheet, PSBTN_NEXT);
    PumpOnce();
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    PropSheet_PressButton(g_sheet, PSBTN_NEXT);
    while (PropSheet_GetCurrentPageHwnd(g_sheet) != nullptr) {
        PumpOnce();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    // The wizard's own part ends here; destroying a top-level window under Wine without a
    // window manager waits for the X server, which no user of a real desktop sees.
    QueryPerformanceCounter(&end);
    const INT_PTR result = sheet.EndModeless();
    printf("wizard-ms %lld\n", (end.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart);
    CoUninitialize();
    return result == 0x3025 ? 0 : 1;
}
