// The new-catalog wizard with its real pages, driven the way a user drives it: texts typed
// into the fields, the sheet's buttons pressed, message boxes and the folder browser answered
// from a hook, the scan run on its thread over a generated tree.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "module/catalog/catalog_database.h"
#include "module/catalog/catalog_items.h"
#include "module/catalog/catalog_rows.h"
#include "module/catalog/schema.h"
#include "module/scan/catalog_manager.h"
#include "module/scan/win/new_catalog_resource.h"
#include "module/scan/win/new_catalog_sheet.h"
#include "module/scan/win/new_catalog_texts.h"
#include "tests/catalog/catalog_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Control ids of the sheet's own Back, Next and Finish buttons, looked up with GetDlgItem on the
// sheet window (not on the page) by ButtonEnabled and WatchScanPage.
constexpr int kNextButton = 0x3024;
constexpr int kBackButton = 0x3023;
constexpr int kFinishButton = 0x3025;

// Widens each char16_t unit to a wchar_t one by one; both are 16 bits on Windows, so the text
// comes through unchanged.
std::wstring W(const std::u16string& text) {
    return std::wstring(text.begin(), text.end());
}

// Copies an item id list into plain bytes so whole lists can be compared with ==;
// GetItemIdListSize gives the length, and a null list gives an empty vector instead of a read.
Bytes ListBytes(const DCITEMID* list) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(list);
    return list ? Bytes(p, p + GetItemIdListSize(list)) : Bytes{};
}

// Builds a one-item list for the kind and id with BuildItemId, keeps a byte copy and frees the
// built list with CoTaskMemFree, so only the copy outlives the call.
Bytes ListOf(uint32_t kind, uint32_t id) {
    DCITEMID* list = BuildItemId(kind, id, 0, false);
    Bytes bytes = ListBytes(list);
    CoTaskMemFree(list);
    return bytes;
}

// The bytes a catalog element is expected to have in the host's notices; only the low 16 bits of
// diskId enter, low byte first, so an id above 65535 would not match.
Bytes CatalogElement(uint32_t diskId) {
    return {7, 0, 1, uint8_t(diskId), uint8_t(diskId >> 8), 0, 0, 0, 0};
}

// The host's settings section, in memory.
class CMemorySettings : public IVornicRegistry {
public:
    // Every SetDword lands here, so a test compares the whole map with what it expects stored; an
    // empty map means nothing was written.
    std::map<std::wstring, DWORD> values;

    // Answers only for IUnknown and IVornicRegistry, handing out this object itself; any other
    // interface gets a null pointer and E_NOINTERFACE.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IVornicRegistry)) {
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts: the object lives inside CFakeBrowser and is never freed through Release, so
    // these are not real reference counts.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // A name that was never set gives E_FAIL and leaves *value untouched, which is the path the
    // wizard takes when nothing is stored yet.
    STDMETHODIMP GetDword(LPCWSTR name, DWORD* value) override {
        auto found = values.find(name);
        if (found == values.end())
            return E_FAIL;
        *value = found->second;
        return S_OK;
    }
    // A later write of the same name overwrites the earlier value rather than adding a second
    // entry.
    STDMETHODIMP SetDword(LPCWSTR name, DWORD value) override {
        values[name] = value;
        return S_OK;
    }
    // Only DWORD values are kept; every string and binary call fails, so the wizard's use of
    // settings must go through GetDword and SetDword to be seen.
    STDMETHODIMP GetString(LPCWSTR, WCHAR*, int) override { return E_FAIL; }
    STDMETHODIMP SetString(LPCWSTR, LPCWSTR) override { return E_FAIL; }
    STDMETHODIMP GetBinary(LPCWSTR, void*, DWORD) override { return E_FAIL; }
    STDMETHODIMP SetBinary(LPCWSTR, const void*, DWORD) override { return E_FAIL; }
};

// A host frame that keeps the wizard's settings and writes down what it tells the tree.
class CFakeBrowser : public IVornicBrowser {
public:
    // One NotifyChange call with its lists copied to bytes; the defaulted == lets a test compare a
    // whole expected record at once.
    struct CHANGE {
        Bytes list;
        Bytes item;
        UINT event;
        std::wstring name;
        bool operator==(const CHANGE&) const = default;
    };
    CMemorySettings settings;
    // Set to false to make OpenSettings fail, as a host without the settings section would.
    bool settingsAvailable = true;
    std::vector<CHANGE> changes;
    // One entry per BrowseTo call: the list's bytes with the low byte of its flags appended.
    std::vector<Bytes> browsed;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IVornicBrowser)) {
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // Appending the flags' low byte is why the scan test expects a trailing 1 after the catalog
    // element in the browsed list.
    STDMETHODIMP BrowseTo(DCITEMID* list, UINT flags) override {
        browsed.push_back(ListBytes(list));
        browsed.back().push_back(uint8_t(flags));
        return S_OK;
    }
    STDMETHODIMP GetViewWindow(HWND*) override { return E_FAIL; }
    STDMETHODIMP GetSearchBarWindow(HWND*) override { return E_NOTIMPL; }
    // Hands out the memory settings only for the application and section names checked below and
    // only per user (machineWide false); any other request fails with *ppv already set to null.
    STDMETHODIMP OpenSettings(LPCWSTR application, LPCWSTR section, BOOL machineWide, REFIID riid,
                              void** ppv) override {
        *ppv = nullptr;
        if (!settingsAvailable || std::wstring(application) != L"Ferranes" ||
            std::wstring(section) != L"WizDefaults" || machineWide) {
            return E_FAIL;
        }
        return settings.QueryInterface(riid, ppv);
    }
    // A null name is recorded as "<null>" so the record can still be built and compared.
    STDMETHODIMP NotifyChange(DCITEMID* list, DCITEMID* item, UINT event, LPCWSTR name) override {
        changes.push_back({ListBytes(list), ListBytes(item), event, name ? name : L"<null>"});
        return S_OK;
    }
    STDMETHODIMP CreateMenu(IVornicMenu**) override { return E_NOTIMPL; }
    STDMETHODIMP SearchNotify(UINT, VORNICRESULTS) override { return E_NOTIMPL; }
    STDMETHODIMP GetPrintSettings(VORNICPRINTSETTINGS*) override { return E_NOTIMPL; }
    STDMETHODIMP SetStatusText(UINT, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetOption(UINT, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetFrameAccelerators(HWND*, HACCEL*) override { return E_NOTIMPL; }
};

// Icons for the sheet, cycling through four stock system icons by index modulo 4; the bool
// argument is ignored.
HICON TestIcon(int index, bool) {
    static const LPCWSTR kStock[] = {IDI_APPLICATION, IDI_INFORMATION, IDI_WARNING, IDI_ERROR};
    return LoadIconW(nullptr, kStock[index % 4]);
}

// ---- answering the modal windows -----------------------------------------------------------

struct MODALLOG {
    std::vector<std::wstring> boxes;  // texts of the "Vornic 2006" message boxes
    std::wstring browseTo;            // the folder the folder browser chooses
    std::wstring browseLabel;         // part of the text its tree shows for it
    // Folders chosen so far by ChooseFolder; the browse test polls it and resets it before the
    // next case.
    int browsed = 0;
};
// Global because hook and timer callbacks take no context pointer; SetUp resets it for every test.
MODALLOG g_modal;
// The folder browser being answered: null while none is open, and set back to null after OK so a
// later browser is caught again.
HWND g_browser = nullptr;

// Reads at most 2047 characters into a zeroed buffer; a longer text would be cut.
std::wstring WindowText(HWND window) {
    wchar_t text[2048] = {};
    GetWindowTextW(window, text, 2048);
    return text;
}

// EnumChildWindows callback: appends the text of each non-empty Static child to the std::wstring
// passed in the LPARAM, so a box's lines are joined with no separator; returning TRUE keeps the
// enumeration going.
BOOL CALLBACK CollectText(HWND child, LPARAM into) {
    wchar_t kind[32] = {};
    GetClassNameW(child, kind, 32);
    if (_wcsicmp(kind, L"Static") == 0) {
        const std::wstring text = WindowText(child);
        if (!text.empty())
            *reinterpret_cast<std::wstring*>(into) += text;
    }
    return TRUE;
}

// Selects the folder in the browser's tree, and presses OK once the tree shows it selected
// (the tree may still be filling when the browser appears).
void CALLBACK ChooseFolder(HWND, UINT, UINT_PTR timer, DWORD) {
    // The browser was already answered: stop this thread timer. It was set with a null window, so
    // it is killed by its id alone.
    if (g_browser == nullptr) {
        KillTimer(nullptr, timer);
        return;
    }
    // Asks the browser for the folder on every tick (TRUE: the LPARAM is a path string), since a
    // request made before the tree is filled may not take.
    SendMessageW(g_browser, BFFM_SETSELECTIONW, TRUE, LPARAM(g_modal.browseTo.c_str()));
    HWND tree = FindWindowExW(g_browser, nullptr, WC_TREEVIEWW, nullptr);
    wchar_t text[MAX_PATH] = {};
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    item.hItem = TreeView_GetSelection(tree);
    item.pszText = text;
    item.cchTextMax = MAX_PATH;
    // The selected item's text is matched against browseLabel as a substring, because the tree
    // shows display names rather than full paths.
    if (item.hItem == nullptr || !TreeView_GetItem(tree, &item) ||
        std::wstring(text).find(g_modal.browseLabel) == std::wstring::npos) {
        return;  // not there yet: try again at the next tick
    }
    KillTimer(nullptr, timer);
    // Posted rather than sent, so the browser closes from its own modal loop after this callback
    // has returned.
    PostMessageW(g_browser, WM_COMMAND, IDOK, 0);
    g_browser = nullptr;
    ++g_modal.browsed;
}

// CBT hook on the test's thread: each dialog-class window being activated is either a message box
// with the wizard's caption, whose text is recorded and answered with OK, or a window holding a
// tree view, taken as the folder browser.
LRESULT CALLBACK AnswerModal(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND window = reinterpret_cast<HWND>(wParam);
        wchar_t kind[32] = {};
        GetClassNameW(window, kind, 32);
        // "#32770" is the system dialog class that message boxes and the folder browser both use,
        // so other windows are let through untouched.
        if (std::wstring(kind) == L"#32770") {
            if (WindowText(window) == kMessageCaption) {
                std::wstring text;
                EnumChildWindows(window, CollectText, LPARAM(&text));
                g_modal.boxes.push_back(text);
                // Posted so the box closes from its own loop once it is up; the test sees the
                // recorded text after its next pump.
                PostMessageW(window, WM_COMMAND, IDOK, 0);
            } else if (FindWindowExW(window, nullptr, WC_TREEVIEWW, nullptr) != nullptr &&
                       g_browser == nullptr) {
                g_browser = window;
                // Polls every 50 ms; the thread timer's callback is dispatched by the browser's
                // own modal loop.
                SetTimer(nullptr, 0, 50, ChooseFolder);
            }
        }
    }
    // A null hook handle is accepted by CallNextHookEx, so the handle need not be kept in a global
    // for this call.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Counts the folders the scan reports and slows it a little, so that a cancel can be pressed
// while it runs.
int g_foldersSeen = 0;
// Milliseconds slept on each folder message; the Sleep runs inside the sent-message hook, so the
// handling of every folder message on this thread is held back by that much.
DWORD g_folderDelay = 0;

// The scan page as it stood once it had shown each folder: read from inside the page's own
// message handling, since a short scan can end and close the wizard between two looks of the
// test's message loop.
struct SCANPAGESTATE {
    // Set once a folder message arrived while the watched sheet had a current page; the button
    // fields mean nothing until then.
    bool seen = false;
    bool back = true, next = true, finish = true;  // enabled as the last folder was shown
    std::wstring files, folder;
    // The progress bar's position, read with PBM_GETPOS alongside the texts.
    LRESULT position = 0;
};
// Reset in SetUp; g_scanSheet is set only by the progress test, so the page hook does nothing in
// other tests.
SCANPAGESTATE g_scanPage;
HWND g_scanSheet = nullptr;  // the sheet whose scan page is watched
LRESULT CALLBACK WatchScanPage(int code, WPARAM wParam, LPARAM lParam);
// WH_CALLWNDPROC hook: runs before each message sent to any window of the thread, counting the
// scan's folder messages (kScanMessage with kScanCodeFolder) and applying the delay.
LRESULT CALLBACK WatchScan(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (call->message == kScanMessage && call->wParam == kScanCodeFolder) {
            ++g_foldersSeen;
            if (g_folderDelay != 0)
                Sleep(g_folderDelay);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// WH_CALLWNDPROCRET hook: runs after a sent message was handled, so it reads the page as that
// message left it.
LRESULT CALLBACK WatchScanPage(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        HWND sheet = g_scanSheet;
        // IsWindow guards against the sheet having been destroyed since g_scanSheet was set; then
        // only messages to the current page's window are looked at.
        HWND page = sheet != nullptr && IsWindow(sheet) ? PropSheet_GetCurrentPageHwnd(sheet)
                                                        : nullptr;
        if (page != nullptr && call->hwnd == page) {
            // The page writes its texts on its refresh timer and at the scan's end, which a
            // hook of sent messages does not see: the texts are read after every message sent
            // to the page (its painting included), and the last ones it showed are kept.
            const std::wstring files = WindowText(GetDlgItem(page, IDC_WIZ_FILES));
            // An empty files text means the page has not written its counts yet; earlier values
            // are kept rather than overwritten by an empty read.
            if (!files.empty()) {
                g_scanPage.files = files;
                g_scanPage.folder = WindowText(GetDlgItem(page, IDC_WIZ_FOLDER));
                g_scanPage.position =
                    SendDlgItemMessageW(page, IDC_WIZ_PROGRESS, PBM_GETPOS, 0, 0);
            }
        }
        if (call->message == kScanMessage && call->wParam == kScanCodeFolder &&
            page != nullptr) {
            // The same visible-and-enabled test as CWizardRun::ButtonEnabled, applied to the
            // sheet's buttons.
            const auto enabled = [&](int id) {
                HWND button = GetDlgItem(sheet, id);
                return button != nullptr && IsWindowVisible(button) && IsWindowEnabled(button);
            };
            // The page disables the buttons by a posted message, which is handled after the
            // first folders the worker sends; by the last one they are off, and a user's click,
            // queued behind that posted message, never finds them on.
            g_scanPage.back = enabled(kBackButton);
            g_scanPage.next = enabled(kNextButton);
            g_scanPage.finish = enabled(kFinishButton);
            g_scanPage.seen = true;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// ---- files ---------------------------------------------------------------------------------

void WriteFile(const std::wstring& path, size_t bytes) {
    // CREATE_ALWAYS truncates a file that already exists, so a rerun gets the same sizes.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // ASSERT_NE in a void function returns only from this function; the caller goes on and its own
    // checks then fail.
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << std::string(path.begin(), path.end());
    const std::string data(bytes, 'x');
    DWORD written = 0;
    // A zero-byte file skips the write and is left empty.
    if (bytes)
        ::WriteFile(file, data.data(), DWORD(bytes), &written, nullptr);
    CloseHandle(file);
}

// folders subfolders of the root, each with files files and one nested folder with one file.
void MakeTree(const std::wstring& root, int folders, int files) {
    // For MakeTree(root, 3, 4): top.txt, then dir0 to dir2 each with f0.dat to f3.dat and
    // inner\song.mp3, giving 1 + 3 * (4 + 1) = 16 files in 6 folders below the root.
    CreateDirectoryW(root.c_str(), nullptr);
    WriteFile(root + L"\\top.txt", 10);
    for (int f = 0; f < folders; ++f) {
        const std::wstring folder = root + L"\\dir" + std::to_wstring(f);
        CreateDirectoryW(folder.c_str(), nullptr);
        for (int i = 0; i < files; ++i)
            WriteFile(folder + L"\\f" + std::to_wstring(i) + L".dat", i);
        CreateDirectoryW((folder + L"\\inner").c_str(), nullptr);
        WriteFile(folder + L"\\inner\\song.mp3", 3000);
    }
}

using ROW = std::tuple<uint32_t, uint8_t, uint8_t, uint64_t, std::u16string, uint64_t, uint32_t>;

// Every row of a disk's file table, in id order.
std::vector<ROW> DiskRows(uint32_t diskId) {
    // A disk that cannot be read or a table that cannot be opened gives an empty vector rather
    // than a failure.
    std::vector<ROW> rows;
    DISKROW disk;
    if (!ReadDiskRow(TheCatalogDatabase(), diskId, &disk))
        return rows;
    tablestore::CDataTablePtr table;
    tablestore::CSelectResultPtr select;
    if (!TheCatalogDatabase().GetTable(disk.fileTable, table) || !table->SelectAll(select)) {
        return rows;
    }
    while (select->MoveNext()) {
        ITEMROW item;
        // Rows that fail to read are skipped without being reported.
        if (!ReadItemRow(*select.Get(), &item))
            continue;
        rows.emplace_back(item.id, item.type, item.folder, item.size, item.name, item.date.Value(),
                          item.parentId);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Ids in the order SelectAll returns them; the tests take the last one as the disk just added.
std::vector<uint32_t> DiskIds() {
    std::vector<uint32_t> ids;
    tablestore::CDataTablePtr table;
    tablestore::CSelectResultPtr rows;
    if (!TheCatalogDatabase().GetTable(kDisksTable, table) || !table->SelectAll(rows))
        return ids;
    while (rows->MoveNext()) {
        DISKROW disk;
        if (ReadDiskRow(*rows.Get(), &disk))
            ids.push_back(disk.id);
    }
    return ids;
}

// ---- the wizard ----------------------------------------------------------------------------

class CWizardRun {
public:
    // The sheet is created modeless with no owner as soon as the run is built, so the first page
    // is live when the constructor returns.
    explicit CWizardRun(CFakeBrowser& browser, uint32_t presetGroup = 0)
        : m_sheet(nullptr, &browser, presetGroup, TestIcon) {
        m_window = m_sheet.CreateModeless();
    }
    // Ends a sheet the test left open, for example after a failed ASSERT.
    ~CWizardRun() {
        if (m_window != nullptr)
            End();
    }

    HWND Window() const { return m_window; }
    CNewCatalogSheet& Sheet() { return m_sheet; }
    // The current page's window; null once the sheet has ended, which Ended relies on.
    HWND Page() const { return PropSheet_GetCurrentPageHwnd(m_window); }
    int PageIndex() const { return int(PropSheet_HwndToIndex(m_window, Page())); }
    bool Ended() const { return m_window == nullptr || Page() == nullptr; }
    HWND Control(int id) const { return GetDlgItem(Page(), id); }
    // Checks visibility as well, since a hidden sheet button may still report itself enabled.
    bool ButtonEnabled(int id) const {
        HWND button = GetDlgItem(m_window, id);
        return button != nullptr && IsWindowVisible(button) && IsWindowEnabled(button);
    }

    // Waits, handling the sheet's messages, until the condition holds; false on a timeout.
    bool PumpUntil(const std::function<bool()>& condition, DWORD timeout = 30000) {
        // Drains every message of the thread, passing the sheet's through
        // PropSheet_IsDialogMessage for dialog keys, checks the condition after each drained
        // batch, then waits at most 10 ms for new input.
        const DWORD start = GetTickCount();
        for (;;) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                // The IsWindow check keeps a destroyed sheet's handle from reaching
                // PropSheet_IsDialogMessage.
                if (m_window != nullptr && IsWindow(m_window) &&
                    PropSheet_IsDialogMessage(m_window, &message)) {
                    continue;
                }
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            if (condition())
                return true;
            // Unsigned subtraction stays right when GetTickCount wraps around.
            if (GetTickCount() - start > timeout)
                return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }
    void Settle() {
        // Pumps about 30 ms so that messages posted by the last action are handled before the test
        // looks.
        PumpUntil([] { return false; }, 30);
    }

    void Type(int id, const wchar_t* text) {
        // SetWindowTextW makes an edit control send its change notice, so the page reacts as it
        // would to typing.
        SetWindowTextW(Control(id), text);
        Settle();
    }
    void Click(int id) {
        // BM_CLICK makes the button send its click notice to the page, as a mouse click would.
        SendMessageW(Control(id), BM_CLICK, 0, 0);
        Settle();
    }
    void Press(int button) {
        // Settle afterwards lets the page change and any message box the CBT hook answers run
        // their course.
        PropSheet_PressButton(m_window, button);
        Settle();
    }
    bool Checked(int id) const { return IsDlgButtonChecked(Page(), id) == BST_CHECKED; }
    uint32_t ComboData(int id) const {
        // Data of the selected ComboBoxEx item; ~0u when nothing is selected or the item cannot be
        // read, which stays distinct from group 0.
        HWND combo = Control(id);
        COMBOBOXEXITEMW item{};
        item.mask = CBEIF_LPARAM;
        item.iItem = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        if (item.iItem < 0 || !SendMessageW(combo, CBEM_GETITEMW, 0, LPARAM(&item)))
            return ~0u;
        return uint32_t(item.lParam);
    }
    void SelectCombo(int id, uint32_t data) {
        // Selects by item data, not position; when several items share the data the last one wins.
        // CB_SETCURSEL sends no selection-change notice to the page.
        HWND combo = Control(id);
        const int count = int(SendMessageW(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            COMBOBOXEXITEMW item{};
            item.mask = CBEIF_LPARAM;
            item.iItem = i;
            SendMessageW(combo, CBEM_GETITEMW, 0, LPARAM(&item));
            if (uint32_t(item.lParam) == data)
                SendMessageW(combo, CB_SETCURSEL, i, 0);
        }
    }
    // Fills the first page and goes on to the scan page.
    void RunScan(const std::wstring& source, const std::wstring& name) {
        // Three Nexts: the first page to the options page, then to page 2, then on to the scan
        // page, whose scan closes the wizard when done.
        Type(IDC_WIZ_SOURCE, source.c_str());
        Type(IDC_WIZ_NAME, name.c_str());
        Press(PSBTN_NEXT);
        Press(PSBTN_NEXT);
        Press(PSBTN_NEXT);
    }
    // Waits for the scan to close the wizard; the sheet's result.
    INT_PTR Finish() {
        // If the wizard never ends, the failure is recorded and the sheet is ended anyway so the
        // next test starts clean.
        EXPECT_TRUE(PumpUntil([&] { return Ended(); })) << "the wizard did not end";
        return End();
    }
    INT_PTR End() {
        // Clearing m_window afterwards keeps the destructor from ending the sheet a second time.
        const INT_PTR result = m_sheet.EndModeless();
        m_window = nullptr;
        return result;
    }

private:
    CNewCatalogSheet m_sheet;
    HWND m_window = nullptr;
};

class NewCatalogWizard : public ::testing::Test {
protected:
    void SetUp() override {
        // Globals are reset before the hooks go in, so nothing left by an earlier test is read.
        g_modal = MODALLOG{};
        g_foldersSeen = 0;
        g_folderDelay = 0;
        // Hooks are set for this thread only (null module, current thread id), so they see just
        // the windows the test's own loop runs.
        m_cbt = SetWindowsHookExW(WH_CBT, AnswerModal, nullptr, GetCurrentThreadId());
        m_watch = SetWindowsHookExW(WH_CALLWNDPROC, WatchScan, nullptr, GetCurrentThreadId());
        g_scanPage = SCANPAGESTATE{};
        m_watchPage =
            SetWindowsHookExW(WH_CALLWNDPROCRET, WatchScanPage, nullptr, GetCurrentThreadId());
        // The source tree lives under the fixture's database folder: 3 folders of 4 files, 16
        // files in all.
        source = W(db.Path()) + L"\\source";
        MakeTree(source, 3, 4);
    }
    // Each hook set in SetUp is removed again, so no hook outlives its test.
    void TearDown() override {
        UnhookWindowsHookEx(m_cbt);
        UnhookWindowsHookEx(m_watch);
        UnhookWindowsHookEx(m_watchPage);
    }

    CCatalogFixture db;
    CFakeBrowser browser;
    std::wstring source;

private:
    HHOOK m_cbt = nullptr;
    HHOOK m_watch = nullptr;
    HHOOK m_watchPage = nullptr;
};

// ---- the first page ------------------------------------------------------------------------

TEST(NewCatalogWizardText, DriveTagIsRemovedFromTheShellName) {
    struct CASE {
        const wchar_t* shown;
        const wchar_t* name;
    };
    // Only a trailing " (X:)" with a letter is removed; a trailing space, a digit, a missing space
    // or no text before the tag keep the name as it is, and with two tags only the last goes.
    const CASE cases[] = {
        {L"Backup (D:)", L"Backup"},
        {L"Photos", L"Photos"},
        {L"Local Disk (c:)", L"Local Disk"},
        {L" (E:)", L""},
        {L"(E:)", L"(E:)"},
        {L"Backup (D:) ", L"Backup (D:) "},
        {L"Backup (1:)", L"Backup (1:)"},
        {L"Backup(D:)", L"Backup(D:)"},
        {L"Disk (D:) (E:)", L"Disk (D:)"},
    };
    for (const CASE& c : cases) {
        // The failure message gives only the input's length, keeping wide text out of the narrow
        // stream.
        EXPECT_EQ(CWelcomePage::StripDriveTag(c.shown), c.name) << std::wstring(c.shown).size();
    }
}

TEST_F(NewCatalogWizard, BrowseFillsNameAndSourceFromTheChosenFolder) {
    const std::wstring photos = W(db.Path()) + L"\\Photos";
    CreateDirectoryW(photos.c_str(), nullptr);
    struct CASE {
        std::wstring choose;
        std::wstring source;
        std::wstring name;  // empty: the drive's label, whatever it is, without the tag
        std::wstring label;
    };
    const CASE cases[] = {{photos, photos, L"Photos", L"Photos"}, {L"C:\\", L"C:\\", L"", L"C:"}};
    for (const CASE& c : cases) {
        // A fresh wizard per case; Browse opens the folder browser that AnswerModal and
        // ChooseFolder answer.
        CWizardRun wizard(browser);
        g_modal.browseTo = c.choose;
        g_modal.browseLabel = c.label;
        wizard.Click(IDC_WIZ_BROWSE);
        // Waits until ChooseFolder pressed OK, then settles so the page can fill both fields; the
        // counter is reset for the next case.
        ASSERT_TRUE(wizard.PumpUntil([&] { return g_modal.browsed > 0; }));
        wizard.Settle();
        g_modal.browsed = 0;
        EXPECT_EQ(WindowText(wizard.Control(IDC_WIZ_SOURCE)), c.source);
        const std::wstring name = WindowText(wizard.Control(IDC_WIZ_NAME));
        if (!c.name.empty()) {
            EXPECT_EQ(name, c.name);
        } else {
            EXPECT_EQ(name.find(L"(C:)"), std::wstring::npos)
                << std::string(name.begin(), name.end());
        }
        // Next must be on unless the name came out empty, as it would for a drive without a label.
        EXPECT_TRUE(wizard.ButtonEnabled(kNextButton) || name.empty());
    }
}

TEST_F(NewCatalogWizard, NextNeedsBothSourceAndName) {
    CWizardRun wizard(browser);
    EXPECT_EQ(WindowText(wizard.Window()), kWizardCaption);
    struct STEP {
        const wchar_t* source;
        const wchar_t* name;
        bool next;
    };
    // Steps run in order on one page: Next is on only when both fields are non-empty, and the last
    // step shows it goes off again.
    const STEP steps[] = {
        {L"", L"", false},  {L"C:\\", L"", false},    {L"C:\\", L"x", true},
        {L"", L"x", false}, {L"C:\\", L"Disk", true}, {L"C:\\", L"", false},
    };
    for (const STEP& step : steps) {
        wizard.Type(IDC_WIZ_SOURCE, step.source);
        wizard.Type(IDC_WIZ_NAME, step.name);
        EXPECT_EQ(wizard.ButtonEnabled(kNextButton), step.next)
            << "source '" << std::wstring(step.source).size() << "' name '"
            << std::wstring(step.name).size() << "'";
    }
    // The first page has no Back.
    EXPECT_FALSE(wizard.ButtonEnabled(kBackButton));
}

TEST_F(NewCatalogWizard, FirstPageListsGroupsByNameAndTheTwelveTypes) {
    // Names added in mixed case; the expected order Archive, books, music shows the list sorts
    // without regard to case, after the item with data 0.
    const uint32_t music = db.AddGroup(u"music");
    const uint32_t archive = db.AddGroup(u"Archive");
    const uint32_t books = db.AddGroup(u"books");
    CWizardRun wizard(browser);
    HWND group = wizard.Control(IDC_WIZ_GROUP);
    std::vector<std::pair<std::wstring, uint32_t>> listed;
    for (int i = 0; i < int(SendMessageW(group, CB_GETCOUNT, 0, 0)); ++i) {
        wchar_t text[64] = {};
        COMBOBOXEXITEMW item{};
        item.mask = CBEIF_TEXT | CBEIF_LPARAM;
        item.iItem = i;
        item.pszText = text;
        item.cchTextMax = 64;
        SendMessageW(group, CBEM_GETITEMW, 0, LPARAM(&item));
        listed.emplace_back(text, uint32_t(item.lParam));
    }
    const std::vector<std::pair<std::wstring, uint32_t>> expected = {
        {L"Vezu Darus", 0}, {L"Archive", archive}, {L"books", books}, {L"music", music}};
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(wizard.ComboData(IDC_WIZ_GROUP), 0u);
    EXPECT_EQ(SendMessageW(wizard.Control(IDC_WIZ_TYPE), CB_GETCOUNT, 0, 0), 12);
    EXPECT_EQ(wizard.ComboData(IDC_WIZ_TYPE), 1u);  // "Cd-R Disk" when nothing is stored
}

TEST_F(NewCatalogWizard, SourceThatCannotBeCataloguedIsRefusedOnTheFirstPage) {
    // A plain file, used as a source that exists but is not a folder.
    const std::wstring file = W(db.Path()) + L"\\plain.txt";
    WriteFile(file, 5);
    struct CASE {
        std::wstring source;
        const wchar_t* says;
    };
    const CASE cases[] = {
        {W(db.Path()) + L"\\no such folder", L"does not exist"},
        {L"Q:\\nowhere\\at all", L"does not exist"},
        {file, L"is a file"},
    };
    const size_t disksBefore = DiskIds().size();
    CWizardRun wizard(browser);
    for (const CASE& c : cases) {
        wizard.Type(IDC_WIZ_SOURCE, c.source.c_str());
        wizard.Type(IDC_WIZ_NAME, L"Refused");
        g_modal.boxes.clear();
        wizard.Press(PSBTN_NEXT);
        // Each refusal is one box that names the problem and quotes the path, leaves page 0 and
        // keeps Next enabled.
        ASSERT_EQ(g_modal.boxes.size(), 1u) << std::string(c.source.begin(), c.source.end());
        EXPECT_NE(g_modal.boxes[0].find(c.says), std::wstring::npos)
            << std::string(g_modal.boxes[0].begin(), g_modal.boxes[0].end());
        EXPECT_NE(g_modal.boxes[0].find(c.source), std::wstring::npos);
        EXPECT_EQ(wizard.PageIndex(), 0);
        EXPECT_TRUE(wizard.ButtonEnabled(kNextButton));
    }
    // A refused source adds no disk and writes no settings.
    EXPECT_EQ(DiskIds().size(), disksBefore);
    EXPECT_TRUE(browser.settings.values.empty());  // nothing stored before the scan starts
}

// ---- the options pages ---------------------------------------------------------------------

SYSTEMTIME Day(int year, int month, int day) {
    // A date at local midnight; the time fields stay zero.
    SYSTEMTIME time{};
    time.wYear = WORD(year);
    time.wMonth = WORD(month);
    time.wDay = WORD(day);
    return time;
}

// Converts a local time to a UTC FILETIME and packs its two halves into one 64-bit count, the form
// dateFrom.Value() is compared in.
uint64_t LocalToUtc(SYSTEMTIME local) {
    FILETIME localTime{}, utc{};
    SystemTimeToFileTime(&local, &localTime);
    LocalFileTimeToFileTime(&localTime, &utc);
    return (uint64_t(utc.dwHighDateTime) << 32) | utc.dwLowDateTime;
}

TEST_F(NewCatalogWizard, OptionsPageStoresMasksAndRefusesReversedRanges) {
    struct CASE {
        const wchar_t* include;
        bool checkSize;
        const wchar_t* sizeFrom;
        const wchar_t* sizeTo;
        bool checkDate;
        SYSTEMTIME dateFrom;
        SYSTEMTIME dateTo;
        const wchar_t* refusal;  // null: accepted
        const char16_t* storedInclude;
    };
    const SYSTEMTIME may1 = Day(2024, 5, 1), may3 = Day(2024, 5, 3);
    // An empty include is stored as "*"; 3..2 and a reversed date range are refused, as are an
    // empty field and numbers the page does not take; equal bounds pass, and an unchecked size
    // filter is not looked at.
    const CASE cases[] = {
        {L"", false, L"0", L"0", false, may1, may1, nullptr, u"*"},
        {L"*.mp3;*.flac", true, L"1", L"2", false, may1, may1, nullptr, u"*.mp3;*.flac"},
        {L"*", true, L"5", L"5", true, may1, may1, nullptr, u"*"},
        {L"*", true, L"3", L"2", false, may1, may1, kSizeRangeReversed, nullptr},
        {L"*", true, L"", L"2", false, may1, may1, L"whole numbers", nullptr},
        {L"*", true, L"2000000000", L"2000000001", false, may1, may1, L"whole numbers", nullptr},
        {L"*", false, L"3", L"2", false, may1, may1, nullptr, u"*"},  // unchecked: not looked at
        {L"*", false, L"0", L"0", true, may3, may1, kDateRangeReversed, nullptr},
        {L"*", false, L"0", L"0", true, may1, may3, nullptr, u"*"},
    };
    // One wizard for every case: each goes back to the options page after it has been taken.
    CWizardRun wizard(browser);
    wizard.Type(IDC_WIZ_SOURCE, source.c_str());
    wizard.Type(IDC_WIZ_NAME, L"Options");
    wizard.Press(PSBTN_NEXT);
    ASSERT_EQ(wizard.PageIndex(), 1);
    // The filter fields start disabled and follow their check boxes.
    EXPECT_FALSE(IsWindowEnabled(wizard.Control(IDC_WIZ_DATE_FROM)));
    EXPECT_FALSE(IsWindowEnabled(wizard.Control(IDC_WIZ_SIZE_TO)));
    EXPECT_EQ(WindowText(wizard.Control(IDC_WIZ_INCLUDE)), L"*");
    EXPECT_EQ(WindowText(wizard.Control(IDC_WIZ_SIZE_FROM)), L"0");
    EXPECT_EQ(IsDlgButtonChecked(wizard.Page(), IDC_WIZ_SUBFOLDERS), BST_CHECKED);
    for (const CASE& c : cases) {
        // An accepted case leaves the sheet on page 2, so Back returns to the options page for the
        // next case.
        if (wizard.PageIndex() == 2)
            wizard.Press(PSBTN_BACK);
        ASSERT_EQ(wizard.PageIndex(), 1);
        wizard.Type(IDC_WIZ_INCLUDE, c.include);
        // Each click flips its box, so a box is clicked only when its state differs from the case.
        if (wizard.Checked(IDC_WIZ_CHECK_SIZE) != c.checkSize)
            wizard.Click(IDC_WIZ_CHECK_SIZE);
        if (wizard.Checked(IDC_WIZ_CHECK_DATE) != c.checkDate)
            wizard.Click(IDC_WIZ_CHECK_DATE);
        EXPECT_EQ(IsWindowEnabled(wizard.Control(IDC_WIZ_SIZE_FROM)) != 0, c.checkSize);
        EXPECT_EQ(IsWindowEnabled(wizard.Control(IDC_WIZ_SIZE_TO_SPIN)) != 0, c.checkSize);
        EXPECT_EQ(IsWindowEnabled(wizard.Control(IDC_WIZ_DATE_TO)) != 0, c.checkDate);
        wizard.Type(IDC_WIZ_SIZE_FROM, c.sizeFrom);
        wizard.Type(IDC_WIZ_SIZE_TO, c.sizeTo);
        SYSTEMTIME from = c.dateFrom, to = c.dateTo;
        // Dates are set even while the pickers are disabled; the stored range is checked only when
        // the date box is on.
        SendMessageW(wizard.Control(IDC_WIZ_DATE_FROM), DTM_SETSYSTEMTIME, GDT_VALID,
                     LPARAM(&from));
        SendMessageW(wizard.Control(IDC_WIZ_DATE_TO), DTM_SETSYSTEMTIME, GDT_VALID, LPARAM(&to));
        g_modal.boxes.clear();
        wizard.Press(PSBTN_NEXT);
        // The label narrows each character, which holds for the ASCII digits used here.
        const std::string label = std::string(c.sizeFrom, c.sizeFrom + wcslen(c.sizeFrom)) + ".." +
                                  std::string(c.sizeTo, c.sizeTo + wcslen(c.sizeTo));
        if (c.refusal != nullptr) {
            ASSERT_EQ(g_modal.boxes.size(), 1u) << label;
            EXPECT_NE(g_modal.boxes[0].find(c.refusal), std::wstring::npos) << label;
            EXPECT_EQ(wizard.PageIndex(), 1) << label;
            continue;
        }
        EXPECT_TRUE(g_modal.boxes.empty()) << label;
        EXPECT_EQ(wizard.PageIndex(), 2) << label;
        const SCANOPTIONS& options = wizard.Sheet().Options();
        EXPECT_EQ(options.includeMask, c.storedInclude) << label;
        EXPECT_EQ(options.sizeFilter, c.checkSize ? 1u : 0u);
        EXPECT_EQ(options.dateFilter, c.checkDate ? 1u : 0u);
        if (c.checkSize) {
            // With "5" and "5", both bounds are stored as 5: equal bounds form a range of one
            // size.
            EXPECT_EQ(options.sizeFrom, uint32_t(_wtol(c.sizeFrom)));
            EXPECT_EQ(options.sizeTo, uint32_t(_wtol(c.sizeTo)));
        }
        if (c.checkDate) {
            // Whole local days: from midnight to the last millisecond of the second day.
            SYSTEMTIME end = c.dateTo;
            end.wHour = 23, end.wMinute = 59, end.wSecond = 59, end.wMilliseconds = 999;
            EXPECT_EQ(options.dateFrom.Value(), LocalToUtc(c.dateFrom));
            EXPECT_EQ(options.dateTo.Value(), LocalToUtc(end));
        }
    }
}

TEST_F(NewCatalogWizard, ExtractionOptionsStayHiddenAndArchiveBoxIsShown) {
    // Page 2 shows the archives box but hides the extraction group and its boxes, which are still
    // checked.
    CWizardRun wizard(browser);
    wizard.Type(IDC_WIZ_SOURCE, source.c_str());
    wizard.Type(IDC_WIZ_NAME, L"Hidden");
    wizard.Press(PSBTN_NEXT);
    wizard.Press(PSBTN_NEXT);
    ASSERT_EQ(wizard.PageIndex(), 2);
    EXPECT_TRUE(IsWindowVisible(wizard.Control(IDC_WIZ_ARCHIVES)));
    for (int id : {IDC_WIZ_EXTRACT_GROUP, IDC_WIZ_AUDIO, IDC_WIZ_EXEC, IDC_WIZ_HTML, IDC_WIZ_IMAGES,
                   IDC_WIZ_DOC, IDC_WIZ_PDF, IDC_WIZ_VIDEO}) {
        EXPECT_FALSE(IsWindowVisible(wizard.Control(id))) << id;
        if (id != IDC_WIZ_EXTRACT_GROUP) {
            EXPECT_EQ(IsDlgButtonChecked(wizard.Page(), id), BST_CHECKED) << id;
        }
    }
    EXPECT_TRUE(wizard.ButtonEnabled(kBackButton));
    wizard.Press(PSBTN_BACK);
    EXPECT_EQ(wizard.PageIndex(), 1);
    // Cancel before the scan gives 0 from EndModeless and writes neither settings nor a disk.
    wizard.Press(PSBTN_CANCEL);
    EXPECT_TRUE(wizard.Ended());
    EXPECT_EQ(wizard.End(), 0);
    EXPECT_TRUE(browser.settings.values.empty());  // Cancel before the scan stores nothing
    EXPECT_TRUE(DiskIds().empty());
}

// ---- the scan ------------------------------------------------------------------------------

TEST_F(NewCatalogWizard, ScanAddsTheCatalogAsTheCommandLineScanDoesAndShowsIt) {
    // The group and type chosen on the first page must reach the disk row and the stored defaults.
    const uint32_t group = db.AddGroup(u"Backups");
    std::vector<uint32_t> before = DiskIds();
    uint32_t wizardDisk = 0;
    {
        CWizardRun wizard(browser);
        wizard.SelectCombo(IDC_WIZ_GROUP, group);
        wizard.SelectCombo(IDC_WIZ_TYPE, 9);
        wizard.RunScan(source, L"Holiday");
        EXPECT_EQ(wizard.Finish(), kWizardFinishResult);
    }
    std::vector<uint32_t> after = DiskIds();
    ASSERT_EQ(after.size(), before.size() + 1);
    wizardDisk = after.back();
    DISKROW disk;
    ASSERT_TRUE(ReadDiskRow(TheCatalogDatabase(), wizardDisk, &disk));
    EXPECT_EQ(disk.name, u"Holiday");
    EXPECT_EQ(disk.group, group);
    EXPECT_EQ(disk.type, 9u);

    // The tree is told about the new catalog below its group, then asked to select it.
    ASSERT_EQ(browser.changes.size(), 1u);
    // The change notice names the group's list as parent, the catalog element as item, event 0 and
    // the catalog's name.
    const Bytes groupList = ListOf(kObjectGroup, group);
    EXPECT_EQ(browser.changes[0],
              (CFakeBrowser::CHANGE{groupList, CatalogElement(wizardDisk), 0, L"Holiday"}));
    // The browse target is the group list without its last two bytes, then the catalog element,
    // then the flags byte 1 that BrowseTo appended.
    Bytes full(groupList.begin(), groupList.end() - 2);
    const Bytes element = CatalogElement(wizardDisk);
    full.insert(full.end(), element.begin(), element.end());
    full.push_back(1);
    ASSERT_EQ(browser.browsed.size(), 1u);
    EXPECT_EQ(browser.browsed[0], full);

    // The ten defaults are stored.
    const std::map<std::wstring, DWORD> stored = {
        {L"DefaultGroup", group}, {L"DefaultType", 9}, {L"ScanArchives", 1}, {L"ScanAudio", 1},
        {L"ScanDOC", 1},          {L"ScanExec", 1},    {L"ScanHtml", 1},     {L"ScanImages", 1},
        {L"ScanPDF", 1},          {L"ScanVideo", 1}};
    EXPECT_EQ(browser.settings.values, stored);

    // The same tree scanned the way vornic-cli scan does it gives the same rows.
    SCANOPTIONS options;
    options.name = u"Command line";
    options.source = std::u16string(source.begin(), source.end());
    options.includeMask = u"*";
    uint32_t cliDisk = 0;
    {
        CCatalogManager manager(TheCatalogDatabase());
        // The manager lives in a scope of its own, so it is gone before the rows are read.
        ASSERT_NE(manager.CreateDisk(&options, nullptr, &cliDisk), 0);
    }
    const std::vector<ROW> wizardRows = DiskRows(wizardDisk);
    // 1 + 3 * (1 + 4 + 1 + 1) = 22 rows: top.txt, then per folder dirN, its four files, inner and
    // song.mp3.
    EXPECT_EQ(wizardRows.size(), 1u + 3 * (1 + 4 + 1 + 1));
    EXPECT_EQ(wizardRows, DiskRows(cliDisk));
}

TEST_F(NewCatalogWizard, MasksReachTheScan) {
    struct CASE {
        const wchar_t* include;
        const wchar_t* exclude;
        size_t files;  // of top.txt, 3 x f0..f3.dat and 3 x song.mp3
    };
    // "*.mp3;*.txt" keeps top.txt and the three songs, excluding "*.dat" keeps the same four, and
    // "f1" is expected to keep three files, one per folder.
    const CASE cases[] = {{L"*.mp3;*.txt", L"", 4}, {L"", L"*.dat", 4}, {L"f1", L"", 3}};
    for (const CASE& c : cases) {
        CWizardRun wizard(browser);
        wizard.Type(IDC_WIZ_SOURCE, source.c_str());
        wizard.Type(IDC_WIZ_NAME, L"Masked");
        wizard.Press(PSBTN_NEXT);
        // Include and exclude masks are typed on the options page, reached by the first Next.
        wizard.Type(IDC_WIZ_INCLUDE, c.include);
        wizard.Type(IDC_WIZ_EXCLUDE, c.exclude);
        wizard.Press(PSBTN_NEXT);
        wizard.Press(PSBTN_NEXT);
        EXPECT_EQ(wizard.Finish(), kWizardFinishResult);
        size_t files = 0;
        for (const ROW& row : DiskRows(DiskIds().back()))
            files += std::get<2>(row) == 0;
        EXPECT_EQ(files, c.files) << std::wstring(c.include).size() << " " << c.files;
    }
}

TEST_F(NewCatalogWizard, SecondRunPreselectsThePreviousChoicesUnlessAGroupIsPreset) {
    // The first run stores group "First", type 5 and the archives box off; later runs must read
    // them back.
    const uint32_t first = db.AddGroup(u"First");
    const uint32_t second = db.AddGroup(u"Second");
    {
        CWizardRun wizard(browser);
        wizard.SelectCombo(IDC_WIZ_GROUP, first);
        wizard.SelectCombo(IDC_WIZ_TYPE, 5);
        wizard.Type(IDC_WIZ_SOURCE, source.c_str());
        wizard.Type(IDC_WIZ_NAME, L"One");
        wizard.Press(PSBTN_NEXT);
        wizard.Press(PSBTN_NEXT);
        // Clicking flips the archives box from its default on to off, which is stored as
        // ScanArchives 0.
        wizard.Click(IDC_WIZ_ARCHIVES);
        wizard.Press(PSBTN_NEXT);
        EXPECT_EQ(wizard.Finish(), kWizardFinishResult);
    }
    EXPECT_EQ(browser.settings.values[L"ScanArchives"], 0u);
    struct CASE {
        uint32_t preset;
        uint32_t group;
    };
    // A preset group of 0 takes the stored group, while a preset one overrides it; type and
    // archives still come from the store.
    for (const CASE& c : {CASE{0, first}, CASE{second, second}}) {
        CWizardRun wizard(browser, c.preset);
        EXPECT_EQ(wizard.ComboData(IDC_WIZ_GROUP), c.group) << c.preset;
        EXPECT_EQ(wizard.ComboData(IDC_WIZ_TYPE), 5u);
        wizard.Type(IDC_WIZ_SOURCE, source.c_str());
        wizard.Type(IDC_WIZ_NAME, L"Two");
        wizard.Press(PSBTN_NEXT);
        wizard.Press(PSBTN_NEXT);
        EXPECT_EQ(IsDlgButtonChecked(wizard.Page(), IDC_WIZ_ARCHIVES), BST_UNCHECKED);
        wizard.Press(PSBTN_CANCEL);
    }
    // Without a settings section the built-in defaults apply.
    browser.settingsAvailable = false;
    CWizardRun plain(browser);
    EXPECT_EQ(plain.ComboData(IDC_WIZ_GROUP), 0u);
    EXPECT_EQ(plain.ComboData(IDC_WIZ_TYPE), 1u);
}

// Ways of stopping a running scan: each must wait for the scan thread and keep the catalog.
enum class Stop { CancelTwice, AltF4, DestroyWindow };

TEST_F(NewCatalogWizard, StoppingARunningScanKeepsWhatWasScannedAndWaitsForTheThread) {
    // 300 folders of 3 files: 1 + 300 * (1 + 3 + 1 + 1) = 1801 rows for a full scan.
    const std::wstring big = W(db.Path()) + L"\\big";
    MakeTree(big, 300, 3);
    const size_t total = 1 + 300 * (1 + 3 + 1 + 1);
    for (Stop stop : {Stop::CancelTwice, Stop::AltF4, Stop::DestroyWindow}) {
        browser.changes.clear();
        g_foldersSeen = 0;
        // A 5 ms delay per folder stretches the scan so the stop lands while it is running.
        g_folderDelay = 5;
        const std::vector<uint32_t> before = DiskIds();
        CWizardRun wizard(browser);
        wizard.RunScan(big, L"Big");
        // Twenty folders seen means the scan is under way, well short of its 600 folders.
        ASSERT_TRUE(wizard.PumpUntil([] { return g_foldersSeen >= 20; })) << int(stop);
        switch (stop) {
            case Stop::CancelTwice:
                wizard.Press(PSBTN_CANCEL);
                wizard.Press(PSBTN_CANCEL);
                break;
            case Stop::AltF4:
                PostMessageW(wizard.Window(), WM_SYSCOMMAND, SC_CLOSE, 0);
                PostMessageW(wizard.Window(), WM_SYSCOMMAND, SC_CLOSE, 0);
                break;
            case Stop::DestroyWindow:
                DestroyWindow(wizard.Window());
                break;
        }
        // Cancel and close end the wizard with the finish result; after DestroyWindow the sheet
        // has no window left and EndModeless gives 0.
        if (stop != Stop::DestroyWindow) {
            EXPECT_EQ(wizard.Finish(), kWizardFinishResult) << int(stop);
        } else {
            EXPECT_EQ(wizard.End(), 0);
        }
        // g_scanBusy must be 0, so the scan thread is done before the wizard gives its result.
        EXPECT_EQ(g_scanBusy.load(), 0u) << int(stop);
        g_folderDelay = 0;
        const std::vector<uint32_t> after = DiskIds();
        ASSERT_EQ(after.size(), before.size() + 1) << int(stop);
        const size_t rows = DiskRows(after.back()).size();
        // The rows lie between 20 and the full 1801: the stop kept what was scanned without
        // finishing.
        EXPECT_GT(rows, 20u) << int(stop);
        EXPECT_LT(rows, total) << int(stop);
        EXPECT_TRUE(g_modal.boxes.empty()) << int(stop);  // a cancel is no error
        // Only the ways that end the wizard normally notify the host; after DestroyWindow no
        // notice is checked.
        if (stop != Stop::DestroyWindow) {
            ASSERT_EQ(browser.changes.size(), 1u) << int(stop);
            EXPECT_EQ(browser.changes[0].item, CatalogElement(after.back()));
        }
    }
}

TEST_F(NewCatalogWizard, ScanPageShowsFolderCountAndProgress) {
    CWizardRun wizard(browser);
    // With 50 ms per folder and six folders, the page stays up for at least 300 ms.
    g_folderDelay = 50;  // six folders: the page stays long enough to be looked at
    // Setting g_scanSheet turns WatchScanPage on for this wizard only; it is cleared once the
    // wizard has ended.
    g_scanSheet = wizard.Window();
    wizard.RunScan(source, L"Shown");
    EXPECT_TRUE(wizard.PumpUntil([&] { return wizard.Ended(); })) << "the wizard did not end";
    g_scanSheet = nullptr;
    ASSERT_TRUE(g_scanPage.seen) << "folders reported " << g_foldersSeen;
    // All three buttons were off when the last folder message was handled.
    EXPECT_FALSE(g_scanPage.back);
    EXPECT_FALSE(g_scanPage.next);
    EXPECT_FALSE(g_scanPage.finish);
    const std::wstring& files = g_scanPage.files;
    const std::wstring& folder = g_scanPage.folder;
    const LRESULT position = g_scanPage.position;
    wizard.End();
    // The count as the last folder was entered: at most the 16 files of the tree.
    const long shownFiles = _wtol(files.c_str());
    EXPECT_GT(shownFiles, 0);
    EXPECT_LE(shownFiles, 16);
    EXPECT_EQ(files, std::to_wstring(shownFiles));
    // The folder line shows the path below the source, starting with the first folder's name.
    EXPECT_EQ(folder.substr(0, 4), L"\\dir");
    EXPECT_EQ(g_foldersSeen, 6);  // three folders, each with one inside
    EXPECT_EQ(position, 6);       // one step per folder
}

TEST_F(NewCatalogWizard, FolderLineIsShortenedFromTheEnd) {
    // The screen's DC and its default font measure both the cases and the call.
    HDC dc = GetDC(nullptr);
    const std::wstring path = L"\\" + std::wstring(300, L'm') + L"\\";
    SIZE one{};
    GetTextExtentPoint32W(dc, L"m", 1, &one);
    struct CASE {
        int width;
        std::wstring expect;
    };
    SIZE dots{};
    // A width of exactly "\mm..." keeps two m's after the leading backslash before the dots.
    GetTextExtentPoint32W(dc, L"\\mm...", 6, &dots);
    // Text that fits comes back unchanged, and the cut keeps at least one character before the
    // dots.
    const CASE cases[] = {
        {100000, path},  // fits: unchanged
        {int(dots.cx), L"\\mm..."},
        {1, L"\\..."},  // never below one character
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(CScanPage::ShortenToWidth(dc, path, c.width), c.expect) << c.width;
    }
    // A single character is returned as it is, even when it is wider than the width given.
    EXPECT_EQ(CScanPage::ShortenToWidth(dc, L"x", 1), L"x");
    ReleaseDC(nullptr, dc);
}

// The modal wizard as the host opens it, driven from a timer inside its own message loop.
struct MODALSCRIPT {
    // The source to type, whether the second step cancels, and how many ticks have done work.
    std::wstring source;
    bool cancel = false;
    int step = 0;
};
MODALSCRIPT g_script;

void CALLBACK DriveModalWizard(HWND, UINT, UINT_PTR, DWORD) {
    // The sheet is found by dialog class and caption; ticks while it is disabled behind a message
    // box, or without a page, do nothing.
    HWND sheet = FindWindowW(L"#32770", kWizardCaption);
    if (sheet == nullptr || !IsWindowEnabled(sheet))
        return;
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    if (page == nullptr)
        return;
    // Step 0 fills the fields, step 1 presses Next or Cancel, steps 2 and 3 press Next to reach
    // the scan; later ticks do nothing while the scan runs.
    switch (g_script.step++) {
        case 0:
            SetDlgItemTextW(page, IDC_WIZ_SOURCE, g_script.source.c_str());
            SetDlgItemTextW(page, IDC_WIZ_NAME, L"Modal");
            break;
        case 1:
            PropSheet_PressButton(sheet, g_script.cancel ? PSBTN_CANCEL : PSBTN_NEXT);
            break;
        case 2:
        case 3:
            PropSheet_PressButton(sheet, PSBTN_NEXT);
            break;
    }
}

TEST_F(NewCatalogWizard, ModalWizardGivesTheFinishResultAfterAScanAndNothingAfterCancel) {
    struct CASE {
        bool cancel;
        INT_PTR result;
        size_t disksAdded;
    };
    for (const CASE& c : {CASE{false, kWizardFinishResult, 1}, CASE{true, 0, 0}}) {
        // Each case starts at step 0 with a timer that fires inside DoModal's message loop.
        g_script = MODALSCRIPT{source, c.cancel};
        const size_t before = DiskIds().size();
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, DriveModalWizard);
        {
            // The sheet is built and destroyed inside the scope before the timer is killed and the
            // disks are counted.
            CNewCatalogSheet sheet(nullptr, &browser, 0, TestIcon);
            EXPECT_EQ(sheet.DoModal(), c.result) << c.cancel;
        }
        KillTimer(nullptr, timer);
        EXPECT_EQ(DiskIds().size(), before + c.disksAdded) << c.cancel;
    }
    // What the host's new-catalog command gives: S_OK only for IDOK, which the wizard's own
    // end never is.
    g_script = MODALSCRIPT{source, true};
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, DriveModalWizard);
    EXPECT_EQ(RunNewCatalogWizard(&browser, 0, TestIcon), E_FAIL);
    KillTimer(nullptr, timer);
    EXPECT_EQ(RunNewCatalogWizard(nullptr, 0, TestIcon), E_FAIL);
}

TEST_F(NewCatalogWizard, ScanFailureShowsOneErrorBoxAndStillEndsTheWizard) {
    // A disks table that cannot be read ends the scan before it adds anything.
    const std::u16string tables = db.TablesFolder();
    ASSERT_TRUE(
        DeleteFileW(reinterpret_cast<const wchar_t*>((tables + u"data_disks.tbl").c_str())));
    CWizardRun wizard(browser);
    wizard.RunScan(source, L"Broken");
    // A failed scan still ends the wizard with the finish result.
    EXPECT_EQ(wizard.Finish(), kWizardFinishResult);
    ASSERT_EQ(g_modal.boxes.size(), 1u);
    // Exactly one box, whose text is the disks-table error itself, and no notice or browse reaches
    // the host.
    EXPECT_EQ(g_modal.boxes[0], reinterpret_cast<const wchar_t*>(kScanErrorDisksTable));
    EXPECT_TRUE(browser.changes.empty());
    EXPECT_TRUE(browser.browsed.empty());
}

}  // namespace
