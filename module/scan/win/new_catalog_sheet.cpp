/*
 * Builds and runs the four-page wizard sheet that collects a new catalog's options. Each
 * CWizardPage makes its page from a dialog template in the module that holds this code. One shared
 * DialogProc sends that page's messages to its virtual handlers. CNewCatalogSheet owns the pages,
 * the options, the header bitmap and a settings store for wizard defaults, opened on first use.
 * DoModal and CreateModeless both go through Build. However the sheet ends, StopScan runs to wait
 * out the scan thread by polling g_scanBusy, while still letting sent messages and painting
 * through.
 */
#include "module/scan/win/new_catalog_sheet.h"

#include "module/catalog/catalog_database.h"
#include "module/scan/catalog_manager.h"
#include "module/scan/win/new_catalog_resource.h"
#include "module/scan/win/new_catalog_texts.h"

namespace {

constexpr wchar_t kHeaderTitle[] = L"Add New Vezu Daru Catalog";

}  // namespace

// The address of a static in this module picks out the module containing this code, so templates
// and bitmaps load from it even when it is a DLL. The unchanged-refcount flag means nothing needs
// freeing. On failure the handle stays nullptr.
HINSTANCE WizardResourceInstance() {
    static const int anchor = 0;
    HMODULE module = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&anchor), &module);
    return module;
}

// ---- pages ---------------------------------------------------------------------------------

CWizardPage::CWizardPage(CNewCatalogSheet& sheet, UINT dialog, const wchar_t* subtitle)
    : m_sheet(sheet), m_dialog(dialog), m_subtitle(subtitle) {}

// lParam carries this page object, which DialogProc recovers at WM_INITDIALOG, so the page must
// outlive its window.
HPROPSHEETPAGE CWizardPage::Create() {
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_USEHEADERTITLE | PSP_USEHEADERSUBTITLE;
    page.hInstance = WizardResourceInstance();
    page.pszTemplate = MAKEINTRESOURCEW(m_dialog);
    page.pfnDlgProc = DialogProc;
    page.lParam = reinterpret_cast<LPARAM>(this);
    page.pszHeaderTitle = kHeaderTitle;
    page.pszHeaderSubTitle = m_subtitle;
    return CreatePropertySheetPageW(&page);
}

// The sheet caption is set again each time a page becomes active, and the empty caption given in
// Build is replaced here.
LRESULT CWizardPage::OnSetActive() {
    SetWindowTextW(GetParent(m_window), kWizardCaption);
    return 0;
}

void CWizardPage::Refuse(const wchar_t* text) {
    MessageBoxW(GetParent(m_window), text, kMessageCaption, MB_OK | MB_ICONERROR);
}

// The buffer gets one extra character for the terminator and is then cut to the count
// GetWindowTextW actually copied, so a failed read gives an empty string.
std::wstring CWizardPage::Text(int id) const {
    HWND control = Item(id);
    const int length = GetWindowTextLengthW(control);
    std::wstring text(size_t(length) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(control, text.data(), length + 1)));
    return text;
}

// WM_INITDIALOG's lParam points to the page structure whose lParam is the page object, and that
// pointer is kept in DWLP_USER. Messages that arrive before it find no pointer and get FALSE,
// which means default handling.
INT_PTR CALLBACK CWizardPage::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto* sheetPage = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
        auto* self = reinterpret_cast<CWizardPage*>(sheetPage->lParam);
        SetWindowLongPtrW(window, DWLP_USER, LONG_PTR(self));
        self->m_window = window;
        return self->OnInitDialog();
    }
    auto* self = reinterpret_cast<CWizardPage*>(GetWindowLongPtrW(window, DWLP_USER));
    if (self == nullptr)
        return FALSE;
    bool handled = false;
    // OnMessage gets the first say; when it marks a message handled, its result is returned as it
    // is.
    const INT_PTR result = self->OnMessage(message, wParam, lParam, &handled);
    if (handled)
        return result;
    switch (message) {
        case WM_COMMAND:
            // Every WM_COMMAND is reported handled once OnCommand has run.
            self->OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
            return TRUE;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            LRESULT answer = 0;
            switch (header->code) {
                case PSN_SETACTIVE:
                    answer = self->OnSetActive();
                    break;
                case PSN_WIZNEXT:
                    answer = self->OnWizNext();
                    break;
                case PSN_QUERYCANCEL:
                    // For PSN_QUERYCANCEL, a TRUE answer keeps the wizard open.
                    answer = self->OnQueryCancel() ? TRUE : FALSE;
                    break;
                default: {
                    bool notifyHandled = false;
                    answer = self->OnNotify(header, &notifyHandled);
                    // Notifications that OnNotify leaves alone go to default handling.
                    if (!notifyHandled)
                        return FALSE;
                }
            }
            // A notification's answer must go through DWLP_MSGRESULT because the dialog
            // procedure's return only says whether the message was handled. For example, an answer
            // of -1 to PSN_WIZNEXT keeps the current page.
            SetWindowLongPtrW(window, DWLP_MSGRESULT, answer);
            return TRUE;
        }
    }
    return FALSE;
}

// ---- the sheet -----------------------------------------------------------------------------

CNewCatalogSheet::CNewCatalogSheet(HWND parent, IVornicBrowser* browser, uint32_t presetGroup,
                                   TableIconSource icons, CCatalogDatabase* database)
    : m_welcome(*this),
      m_options1(*this),
      m_options2(*this),
      m_scan(*this),
      m_browser(browser),
      m_parent(parent),
      m_presetGroup(presetGroup),
      m_icons(icons),
      m_database(database != nullptr ? database : &TheCatalogDatabase()) {
    // The include mask starts as "*", so unless it is changed every file name matches.
    m_options.includeMask = u"*";
}

CNewCatalogSheet::~CNewCatalogSheet() {
    // The options and the thread block live here: the scan thread must be gone first.
    StopScan();
    if (m_settings != nullptr)
        m_settings->Release();
    if (m_header != nullptr)
        DeleteObject(m_header);
}

bool CNewCatalogSheet::Build(PROPSHEETHEADERW* header, HPROPSHEETPAGE* pages, bool modeless) {
    // This array fixes the page order, and pages[] is filled in the same order.
    CWizardPage* order[4] = {&m_welcome, &m_options1, &m_options2, &m_scan};
    for (int i = 0; i < 4; ++i) {
        pages[i] = order[i]->Create();
        // If any page cannot be made, the pages already made are destroyed, because no sheet will
        // take ownership of them.
        if (pages[i] == nullptr) {
            for (int j = 0; j < i; ++j)
                DestroyPropertySheetPage(pages[j]);
            return false;
        }
    }
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_USEREX_CLASSES | ICC_DATE_CLASSES |
                                                        ICC_PROGRESS_CLASS | ICC_UPDOWN_CLASS |
                                                        ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&classes);
    // The header bitmap is loaded once and reused on later builds; the destructor deletes it.
    if (m_header == nullptr) {
        m_header = static_cast<HBITMAP>(LoadImageW(WizardResourceInstance(),
                                                   MAKEINTRESOURCEW(IDB_WIZARD_HEADER),
                                                   IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    }
    *header = PROPSHEETHEADERW{};
    header->dwSize = sizeof *header;
    // With PSH_MODELESS, PropertySheetW returns the sheet window instead of running its own loop;
    // CreateModeless relies on that.
    header->dwFlags = PSH_WIZARD97 | PSH_HEADER | (modeless ? PSH_MODELESS : 0);
    if (m_header != nullptr) {
        header->dwFlags |= PSH_USEHBMHEADER;
        header->hbmHeader = m_header;
    } else {
        header->hInstance = WizardResourceInstance();
        header->pszbmHeader = MAKEINTRESOURCEW(IDB_WIZARD_HEADER);
    }
    header->hwndParent = m_parent;
    header->hInstance = WizardResourceInstance();
    header->pszCaption = L"";
    header->nPages = 4;
    header->phpage = pages;
    return true;
}

INT_PTR CNewCatalogSheet::DoModal() {
    PROPSHEETHEADERW header;
    HPROPSHEETPAGE pages[4];
    if (!Build(&header, pages, false))
        return -1;
    // m_finished is cleared here and set by the pages. When it is set, the caller gets
    // kWizardFinishResult instead of PropertySheetW's own result.
    m_finished = false;
    const INT_PTR result = PropertySheetW(&header);
    // The window is gone once PropertySheetW returns, so the handle is dropped before the scan is
    // stopped.
    m_window = nullptr;
    StopScan();
    return m_finished ? kWizardFinishResult : result;
}

HWND CNewCatalogSheet::CreateModeless() {
    PROPSHEETHEADERW header;
    HPROPSHEETPAGE pages[4];
    if (!Build(&header, pages, true))
        return nullptr;
    m_finished = false;
    m_window = reinterpret_cast<HWND>(PropertySheetW(&header));
    return m_window;
}

INT_PTR CNewCatalogSheet::EndModeless() {
    StopScan();
    if (m_window != nullptr)
        DestroyWindow(m_window);
    m_window = nullptr;
    return m_finished ? kWizardFinishResult : 0;
}

void CNewCatalogSheet::StopScan() {
    // The sheet is gone or going (its window destroyed from outside while the scan ran): the
    // scan is stopped rather than left running into a table nobody shows.
    if (g_scanBusy != 0)
        g_scanCancel = 1;
    WaitForScan();
}

void CNewCatalogSheet::WaitForScan() {
    MSG message;
    while (g_scanBusy != 0) {
        // Messages the scan thread sends are handled inside PeekMessage; only painting is
        // taken from the queue, so no input reaches the sheet meanwhile.
        if (PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) {
            DispatchMessageW(&message);
        } else {
            // The 10 ms timeout makes the loop recheck g_scanBusy even when no message arrives.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_PAINT | QS_SENDMESSAGE);
        }
    }
}

// The store is opened at most once: a failed open is not retried, and without a browser there is
// none. The destructor releases what was opened.
IVornicRegistry* CNewCatalogSheet::Settings() {
    if (!m_settingsTried && m_browser != nullptr) {
        m_settingsTried = true;
        void* settings = nullptr;
        if (SUCCEEDED(m_browser->OpenSettings(L"Ferranes", L"WizDefaults", FALSE,
                                              IID_IVornicRegistry, &settings))) {
            m_settings = static_cast<IVornicRegistry*>(settings);
        }
    }
    return m_settings;
}

// False when there is no store or the value cannot be read, and *value is then not used by this
// code.
bool CNewCatalogSheet::ReadDefault(const wchar_t* name, DWORD* value) {
    IVornicRegistry* settings = Settings();
    return settings != nullptr && SUCCEEDED(settings->GetDword(name, value));
}

void CNewCatalogSheet::WriteDefault(const wchar_t* name, DWORD value) {
    if (IVornicRegistry* settings = Settings())
        settings->SetDword(name, value);
}

// If the view window cannot be had, the sheet gets no owner. Only IDOK from DoModal gives S_OK, so
// -1 from a failed Build gives E_FAIL.
HRESULT RunNewCatalogWizard(IVornicBrowser* browser, uint32_t presetGroup, TableIconSource icons) {
    if (browser == nullptr)
        return E_FAIL;
    HWND parent = nullptr;
    if (FAILED(browser->GetViewWindow(&parent)))
        parent = nullptr;
    CNewCatalogSheet sheet(parent, browser, presetGroup, icons);
    return sheet.DoModal() == IDOK ? S_OK : E_FAIL;
}
