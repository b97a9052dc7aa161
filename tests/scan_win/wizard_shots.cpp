// Shows the new-catalog wizard page by page for scripts/screenshots-wizard: before each
// picture it writes the sheet's screen rectangle to OUT\NAME.ready and waits until the script
// has made OUT\NAME.done.
//
// Usage: wizard_shots DATABASE SOURCE OUT [Ferrane.dll]
// DATABASE is made afresh with three groups; SOURCE is the folder catalogued; the module's
// icons come from Ferrane.dll when it is given.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>

#include "module/catalog/catalog_database.h"
#include "module/catalog/catalog_operations.h"
#include "module/scan/catalog_manager.h"
#include "module/scan/win/new_catalog_resource.h"
#include "module/scan/win/new_catalog_sheet.h"

namespace {

HMODULE g_icons = nullptr;
HWND g_sheet = nullptr;
int g_folders = 0;

// Maps a table index 0 to 16 to an icon resource in the module loaded from the command line, at 32
// pixels when large and 16 otherwise. With no module or an index outside the table it gives
// nullptr. LR_SHARED leaves the icon owned by the system, so callers must not destroy it.
HICON ModuleTableIcon(int index, bool large) {
    static const WORD kIds[17] = {110, 111, 112, 101, 114, 115, 116, 117, 118,
                                  119, 120, 121, 122, 123, 124, 125, 126};
    if (g_icons == nullptr || index < 0 || index >= 17)
        return nullptr;
    const int size = large ? 32 : 16;
    return static_cast<HICON>(
        LoadImageW(g_icons, MAKEINTRESOURCEW(kIds[index]), IMAGE_ICON, size, size, LR_SHARED));
}

// A host without a tree: the wizard reads and writes no settings and announces to nobody.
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

// Dispatches every queued message, then waits up to 10 ms for more, until milliseconds have
// passed; one pass runs even for 0. Messages go to the sheet through PropSheet_IsDialogMessage
// first, so a modeless sheet still handles Tab and Enter. The unsigned tick difference stays right
// across a wrap of the tick counter.
void Pump(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    do {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (g_sheet != nullptr && IsWindow(g_sheet) &&
                PropSheet_IsDialogMessage(g_sheet, &message)) {
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (GetTickCount() - start < milliseconds);
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Lets the script take the picture of the window.
void Shot(const std::wstring& out, const wchar_t* name, HWND window) {
    // The 400 ms pump lets the page finish painting before its rectangle is taken.
    Pump(400);
    RECT rect{};
    GetWindowRect(window, &rect);
    // The line goes to NAME.tmp and is then renamed to NAME.ready, so the script never reads a
    // half-written file; a 500 by 400 window at 100,80 is written as 500x400+100+80.
    FILE* ready = _wfopen((out + L"\\" + name + L".tmp").c_str(), L"w");
    if (ready == nullptr)
        return;
    fprintf(ready, "%ldx%ld+%ld+%ld\n", rect.right - rect.left, rect.bottom - rect.top, rect.left,
            rect.top);
    fclose(ready);
    MoveFileW((out + L"\\" + name + L".tmp").c_str(), (out + L"\\" + name + L".ready").c_str());
    const DWORD start = GetTickCount();
    // The script has a minute to make NAME.done; pumping meanwhile keeps the window drawn and the
    // wizard working.
    while (!Exists(out + L"\\" + name + L".done") && GetTickCount() - start < 60000)
        Pump(50);
}

// WH_CALLWNDPROC sees messages sent to this thread's windows. Each scan-folder message is counted
// and held 40 ms, so the scan is still on screen when its page is photographed.
LRESULT CALLBACK SlowScan(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (call->message == kScanMessage && call->wParam == kScanCodeFolder) {
            ++g_folders;
            Sleep(40);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void Type(HWND page, int id, const wchar_t* text) {
    SetDlgItemTextW(page, id, text);
}

// Reads each ComboBoxEx item's text into 128 characters; if several items match, the last one
// stays selected.
void SelectByText(HWND page, int id, const wchar_t* text) {
    HWND combo = GetDlgItem(page, id);
    const int count = int(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t shown[128] = {};
        COMBOBOXEXITEMW item{};
        item.mask = CBEIF_TEXT;
        item.iItem = i;
        item.pszText = shown;
        item.cchTextMax = 128;
        SendMessageW(combo, CBEM_GETITEMW, 0, LPARAM(&item));
        if (std::wstring(shown) == text)
            SendMessageW(combo, CB_SETCURSEL, i, 0);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: wizard_shots DATABASE SOURCE OUT [Ferrane.dll]\n");
        return 2;
    }
    const std::wstring database = argv[1], source = argv[2], out = argv[3];
    // Loaded as a data file, the module only gives resources; no code in it runs.
    if (argc > 4)
        g_icons = LoadLibraryExW(argv[4], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    CoInitialize(nullptr);
    CCatalogDatabase& db = TheCatalogDatabase();
    db.SetDatabaseFolder(std::u16string(database.begin(), database.end()));
    if (!db.CreateOrClean()) {
        fprintf(stderr, "wizard_shots: cannot create the database\n");
        return 1;
    }
    // Three groups give the group box something to select; their ids and names are not needed.
    for (const char16_t* name : {u"Holidays", u"Music", u"Backups"}) {
        uint32_t id = 0;
        std::u16string made;
        CreateGroup(name, &id, &made);
    }
    CQuietBrowser browser;
    CNewCatalogSheet sheet(nullptr, &browser, 0, ModuleTableIcon);
    g_sheet = sheet.CreateModeless();
    if (g_sheet == nullptr)
        return 1;
    HWND page = PropSheet_GetCurrentPageHwnd(g_sheet);
    Type(page, IDC_WIZ_SOURCE, source.c_str());
    Type(page, IDC_WIZ_NAME, L"Holiday Photos 2006");
    SelectByText(page, IDC_WIZ_GROUP, L"Holidays");
    SelectByText(page, IDC_WIZ_TYPE, L"Dvd-R Disk");
    Shot(out, L"wizard-1-source", g_sheet);

    PropSheet_PressButton(g_sheet, PSBTN_NEXT);
    Pump(100);
    // Each page has its own dialog, so the handle is fetched again after every Next.
    page = PropSheet_GetCurrentPageHwnd(g_sheet);
    Type(page, IDC_WIZ_INCLUDE, L"*.jpg;*.png");
    Type(page, IDC_WIZ_EXCLUDE, L"Thumbs.db");
    SendDlgItemMessageW(page, IDC_WIZ_CHECK_SIZE, BM_CLICK, 0, 0);
    Type(page, IDC_WIZ_SIZE_FROM, L"0");
    Type(page, IDC_WIZ_SIZE_TO, L"4096");
    Shot(out, L"wizard-2-options", g_sheet);
    // The second click clears the size check and the looser filters follow, so the options shown
    // only serve the picture and the scan catalogues every file.
    SendDlgItemMessageW(page, IDC_WIZ_CHECK_SIZE, BM_CLICK, 0, 0);
    Type(page, IDC_WIZ_INCLUDE, L"*");
    Type(page, IDC_WIZ_EXCLUDE, L"");

    PropSheet_PressButton(g_sheet, PSBTN_NEXT);
    Pump(100);
    Shot(out, L"wizard-3-archives", g_sheet);

    // The hook is installed only for the scan, and it is removed once its picture is taken so the
    // rest runs at full speed.
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, SlowScan, nullptr, GetCurrentThreadId());
    PropSheet_PressButton(g_sheet, PSBTN_NEXT);
    const DWORD start = GetTickCount();
    // Waits for twelve slowed folders, the end of the wizard or 30 seconds, whichever comes first.
    while (g_folders < 12 && PropSheet_GetCurrentPageHwnd(g_sheet) != nullptr &&
           GetTickCount() - start < 30000) {
        Pump(20);
    }
    Shot(out, L"wizard-4-scan", g_sheet);
    UnhookWindowsHookEx(hook);
    // The 120 seconds count from the same start as the first wait.
    while (PropSheet_GetCurrentPageHwnd(g_sheet) != nullptr && GetTickCount() - start < 120000) {
        Pump(20);
    }
    sheet.EndModeless();
    // Cleared so Pump routes nothing to this sheet while the next one is built.
    g_sheet = nullptr;

    // The refusal of a source that does not exist.
    CNewCatalogSheet refused(nullptr, &browser, 0, ModuleTableIcon);
    g_sheet = refused.CreateModeless();
    page = PropSheet_GetCurrentPageHwnd(g_sheet);
    Type(page, IDC_WIZ_SOURCE, L"D:\\Photos 2006");
    Type(page, IDC_WIZ_NAME, L"Photos");
    // The box is modal: the picture is taken from a timer inside its loop.
    static std::wstring s_out = out;
    // A thread timer with no window is dispatched by whatever loop runs on this thread, here the
    // box's own. It is killed first so it fires once, and IDOK closes the box after the picture.
    SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR timer, DWORD) {
        KillTimer(nullptr, timer);
        HWND box = FindWindowW(L"#32770", L"Vornic 2006");
        if (box == nullptr)
            return;
        Shot(s_out, L"wizard-1-refused", box);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    PropSheet_PressButton(g_sheet, PSBTN_NEXT);
    Pump(200);
    refused.EndModeless();
    CoUninitialize();
    return 0;
}
