// The wizard's last page: stores the choices as the next run's defaults, runs the scan on its
// own thread, shows its progress and, when it has ended, shows the new catalog in the host's
// folder tree and closes the wizard through Finish.
#include "module/catalog/catalog_items.h"
#include "module/scan/catalog_manager.h"
#include "module/scan/win/new_catalog_resource.h"
#include "module/scan/win/new_catalog_sheet.h"
#include "module/scan/win/new_catalog_texts.h"

void StoreScanFlags(CNewCatalogSheet& sheet);

namespace {

constexpr int kProgressSteps = 100;
// The scan reports every folder; the page shows the latest report at this pace, so that
// drawing never holds up the walk.
constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshMilliseconds = 50;
constexpr UINT kBrowseFlags = 1;

// An identifier list from the task allocator, freed with the holder.
class CTaskList : public CItemId {
public:
    explicit CTaskList(DCITEMID* list = nullptr) { Attach(list); }
    ~CTaskList() override { Free(); }
};

int TextWidth(HDC dc, const std::wstring& text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    return size.cx;
}

}  // namespace

CScanPage::CScanPage(CNewCatalogSheet& sheet) : CWizardPage(sheet, IDD_WIZ_SCAN, kScanSubtitle) {}

std::wstring CScanPage::ShortenToWidth(HDC dc, const std::wstring& text, int width) {
    if (text.size() < 2 || TextWidth(dc, text) <= width)
        return text;
    // The longest start of the text that fits with "..." after it, never below one character;
    // the width grows with the length, so halving finds it.
    size_t low = 1;
    size_t high = text.size() - 1;
    while (low < high) {
        const size_t middle = (low + high + 1) / 2;
        if (TextWidth(dc, text.substr(0, middle) + L"...") <= width)
            low = middle;
        else
            high = middle - 1;
    }
    return text.substr(0, low) + L"...";
}

BOOL CScanPage::OnInitDialog() {
    SendDlgItemMessageW(m_window, IDC_WIZ_PROGRESS, PBM_SETRANGE32, 0, kProgressSteps);
    StoreDefaults();
    g_scanCancel = 0;
    g_scanBusy = 0;
    SCANTHREADBLOCK& block = m_sheet.ThreadBlock();
    block.window = m_window;
    block.options = &m_sheet.Options();
    block.database = &m_sheet.Database();
    // Busy is raised before the thread exists, so that a cancel or a close that comes before
    // the thread has started still waits for it.
    g_scanBusy = 1;
    m_started = true;
    SetTimer(m_window, kRefreshTimer, kRefreshMilliseconds, nullptr);
    if (!StartScanThread(&block)) {
        g_scanBusy = 0;
        PostMessageW(m_window, kScanMessage, kScanCodeDone, 0);
    }
    return TRUE;
}

void CScanPage::StoreDefaults() {
    const SCANOPTIONS& options = m_sheet.Options();
    m_sheet.WriteDefault(kDefaultGroup, options.group);
    m_sheet.WriteDefault(kDefaultType, options.type);
    StoreScanFlags(m_sheet);
}

LRESULT CScanPage::OnSetActive() {
    CWizardPage::OnSetActive();
    PostMessageW(GetParent(m_window), PSM_SETWIZBUTTONS, 0, 0);
    return 0;
}

bool CScanPage::OnQueryCancel() {
    if (m_started && !m_ended && g_scanBusy != 0) {
        HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        g_scanCancel = 1;
        CNewCatalogSheet::WaitForScan();
        SetCursor(previous);
    }
    // Once the scan has started the wizard ends only through the scan's end (code 4), which
    // announces the catalog kept so far.
    return !m_started;
}

INT_PTR CScanPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
    *handled = true;
    if (message == kScanMessage) {
        OnScanMessage(wParam, lParam);
        return TRUE;
    }
    if (message == WM_TIMER && wParam == kRefreshTimer) {
        Flush();
        return TRUE;
    }
    *handled = false;
    return FALSE;
}

void CScanPage::OnScanMessage(WPARAM code, LPARAM value) {
    switch (code) {
        case kScanCodeFolder:
            if (value != 0) {
                m_folder = reinterpret_cast<const wchar_t*>(value);
                m_folderDirty = true;
            }
            m_position = (m_position + 1) % kProgressSteps;
            break;
        case kScanCodeFiles:
            m_files = uint32_t(value);
            m_filesDirty = true;
            break;
        case kScanCodeProgress:
            m_position = int(value);
            SendDlgItemMessageW(m_window, IDC_WIZ_PROGRESS, PBM_SETPOS, WPARAM(value), 0);
            break;
        case kScanCodeError:
            Flush();
            MessageBoxW(GetParent(m_window), reinterpret_cast<const wchar_t*>(value),
                        kMessageCaption, MB_OK | MB_ICONERROR);
            break;
        case kScanCodeDone:
            if (!m_ended)
                Finish(uint32_t(value));
            break;
    }
}

void CScanPage::Flush() {
    if (m_folderDirty) {
        m_folderDirty = false;
        HWND line = Item(IDC_WIZ_FOLDER);
        RECT client{};
        GetClientRect(line, &client);
        HDC dc = GetDC(m_window);
        HGDIOBJ oldFont =
            SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(line, WM_GETFONT, 0, 0)));
        const std::wstring shown = ShortenToWidth(dc, m_folder, client.right - client.left);
        SelectObject(dc, oldFont);
        ReleaseDC(m_window, dc);
        SetWindowTextW(line, shown.c_str());
    }
    if (m_filesDirty) {
        m_filesDirty = false;
        wchar_t count[16];
        swprintf(count, 16, L"%lu", static_cast<unsigned long>(m_files));
        SetDlgItemTextW(m_window, IDC_WIZ_FILES, count);
    }
    SendDlgItemMessageW(m_window, IDC_WIZ_PROGRESS, PBM_SETPOS, WPARAM(m_position), 0);
}

void CScanPage::Finish(uint32_t diskId) {
    m_ended = true;
    KillTimer(m_window, kRefreshTimer);
    Flush();
    if (diskId != 0)
        AnnounceDisk(diskId);
    m_sheet.MarkFinished();
    PropSheet_PressButton(GetParent(m_window), PSBTN_FINISH);
}

void CScanPage::AnnounceDisk(uint32_t diskId) {
    IVornicBrowser* browser = m_sheet.Browser();
    if (browser == nullptr)
        return;
    const SCANOPTIONS& options = m_sheet.Options();
    CTaskList parent(options.group != 0 ? BuildItemId(kObjectGroup, options.group, 0, false)
                                        : BuildItemId(kObjectRoot, 0, 0, false));
    CTaskList disk;
    if (parent.Get() == nullptr || !AppendCatalogItem(disk, diskId))
        return;
    const std::wstring name(options.name.begin(), options.name.end());
    if (FAILED(browser->NotifyChange(parent.Get(), disk.Get(), kChangeCreated, name.c_str()))) {
        return;
    }
    if (parent.AppendList(disk.Get()))
        browser->BrowseTo(parent.Get(), kBrowseFlags);
}
