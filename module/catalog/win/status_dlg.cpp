/*
 * Runs a worker thread under a modal progress dialog and turns the worker's observer calls into
 * dialog updates and tree reports. DoModal passes the CStatusDlg pointer through DialogBoxParamW,
 * and DialogProc stores it in the window's DWLP_USER slot at WM_INITDIALOG. OnInitDialog then
 * fills the THREADPARAMS block and starts the worker with _beginthread. The worker's thread
 * function, an instance of RunUnderDialog, wraps a CDialogObserver around that block; its reports
 * arrive as kWmStatusReport messages that OnReport handles on the dialog thread. Its
 * CThreadControl guard is given the running flag and kWmStatusDone, the message that ends the
 * dialog. Cancel sets the shared cancel flag and waits for running to drop before closing.
 */
#include "module/catalog/win/status_dlg.h"

#include <commctrl.h>
#include <process.h>

#include "module/catalog/catalog_workers.h"
#include "module/catalog/win/status_resource.h"

namespace {

constexpr unsigned kWorkerStackSize = 65536;
// OnInitDialog sets the progress range to 0..kProgressEnd, and worker positions go to PBM_SETPOS
// unscaled.
constexpr int kProgressEnd = 1000;

// The module holding this code, and with it the dialog and animation resources: Ferrane.dll,
// or a test program that links the resources itself.
HINSTANCE ResourceInstance() {
    // This static lies inside the module's image, so GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS finds
    // the module holding this code rather than the process executable. UNCHANGED_REFCOUNT leaves
    // that module's load count as it was.
    static const int anchor = 0;
    HMODULE module = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&anchor), &module);
    return module;
}

// Only the first "%s" is replaced, and a format without one comes back as it is, without the name.
// Example: "Deleting %s..." with "Photos" gives "Deleting Photos...".
std::wstring FormatWithName(const std::wstring& format, const std::wstring& name) {
    const size_t at = format.find(L"%s");
    if (at == std::wstring::npos) return format;
    return format.substr(0, at) + name + format.substr(at + 2);
}

// Reports of a worker running under the dialog, as messages sent to the dialog.
class CDialogObserver : public IWorkerObserver {
public:
    explicit CDialogObserver(THREADPARAMS* params) : m_params(params) {}
    // Reports are sent, not posted: SendMessageW holds the worker until the dialog thread has
    // handled the report, so the text and list pointers stay valid while OnReport reads them.
    void OnName(const char16_t* name) override { Send(kWorkerName, name); }
    void OnPosition(uint32_t position) override {
        SendMessageW(m_params->window, kWmStatusReport, kWorkerPosition, LPARAM(position));
    }
    void OnRemoved(const DCITEMID* list) override { Send(kWorkerRemoved, list); }
    void OnAdded(const DCITEMID* element) override { Send(kWorkerAdded, element); }
    void OnText(const char16_t* text) override { Send(kWorkerText, text); }
    // OnCancel writes the cancel flag on the dialog thread with InterlockedExchange, and the
    // worker thread reads it here.
    bool IsCancelled() override { return m_params->cancel != 0; }
    void Pause(uint32_t milliseconds) override { Sleep(milliseconds); }

private:
    void Send(WPARAM code, const void* value) {
        SendMessageW(m_params->window, kWmStatusReport, code, reinterpret_cast<LPARAM>(value));
    }
    THREADPARAMS* m_params;
};

// One instance exists per worker block type. The guard is built first, so it is destroyed last,
// after the observer and after Run has returned.
template <typename Block, void (*Run)(Block&, IWorkerObserver&)>
void RunUnderDialog(void* argument) {
    auto* params = static_cast<THREADPARAMS*>(argument);
    CThreadControl guard(&params->running, params->window, kWmStatusDone);
    CDialogObserver observer(params);
    Run(*static_cast<Block*>(params->work), observer);
}

}  // namespace

void __cdecl DeleteGroupThread(void* params) {
    RunUnderDialog<DELETEGROUPBLOCK, RunDeleteGroupWorker>(params);
}
void __cdecl DeleteItemsThread(void* params) {
    RunUnderDialog<DELETEITEMSBLOCK, RunDeleteItemsWorker>(params);
}
void __cdecl DeleteSeveralItemsThread(void* params) {
    RunUnderDialog<DELETESEVERALITEMSBLOCK, RunDeleteSeveralItemsWorker>(params);
}
void __cdecl DeleteSeveralThread(void* params) {
    RunUnderDialog<DELETESEVERALBLOCK, RunDeleteSeveralWorker>(params);
}
void __cdecl MoveCatalogsThread(void* params) {
    RunUnderDialog<MOVEBLOCK, RunMoveWorker>(params);
}

CStatusDlg::CStatusDlg(const wchar_t* title, UINT animation, StatusWorker worker, void* work,
                       IVornicBrowser* browser, const wchar_t* labelFormat, HWND parent)
    : m_title(title ? title : L""),
      m_animation(animation),
      m_worker(worker),
      m_browser(browser),
      m_labelFormat(labelFormat ? labelFormat : L"Deleting %s..."),
      m_parent(parent) {
    m_params.work = work;
    // The browser is held for the dialog's lifetime and released in the destructor, because
    // OnReport calls it.
    if (m_browser) m_browser->AddRef();
}

CStatusDlg::~CStatusDlg() {
    if (m_browser) m_browser->Release();
}

void CStatusDlg::SetTargetList(const DCITEMID* list) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(list);
    // GetItemIdListSize gives the byte length of the whole list, so the copy is complete and the
    // caller may free its list afterwards.
    m_targetList.assign(bytes, bytes + GetItemIdListSize(list));
}

INT_PTR CStatusDlg::DoModal() {
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_ANIMATE_CLASS | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&classes);
    // The dialog template comes from the module holding this code. This object's pointer is the
    // init parameter that DialogProc picks up at WM_INITDIALOG.
    return DialogBoxParamW(ResourceInstance(), MAKEINTRESOURCEW(IDD_STATUS), m_parent,
                           DialogProc, reinterpret_cast<LPARAM>(this));
}

std::wstring CStatusDlg::FitLabelText(HWND label, const std::wstring& format,
                                      const std::wstring& name) {
    RECT client{};
    GetClientRect(label, &client);
    HDC dc = GetDC(label);
    // Without a device context nothing is measured and the whole name is used.
    if (dc == nullptr) return FormatWithName(format, name);
    // The label's own font is selected so the measured width matches what the label draws. The old
    // font is put back before the DC is released.
    HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    auto fits = [&](size_t length) {
        const std::wstring text = FormatWithName(format, name.substr(0, length));
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
        return size.cx <= client.right - client.left;
    };
    // The text grows with every character of the name, so the longest name that fits is found
    // by halving instead of dropping one character at a time.
    size_t length = name.size();
    // A name of one character, or one that already fits, keeps its full length. Example: 10
    // characters that do not fit give low 1, high 9; middle 5 fits, so low is 5; middle 7 fails,
    // so high is 6; middle 6 fits, so low is 6; the loop ends and 6 characters are shown.
    if (length > 1 && !fits(length)) {
        size_t low = 1;  // a one-character name is shown even when it does not fit
        size_t high = length - 1;
        while (low < high) {
            // Rounding the middle up ensures that low = middle always moves low forward, so the
            // loop cannot stall when high is low + 1.
            const size_t middle = (low + high + 1) / 2;
            if (fits(middle)) low = middle;
            else high = middle - 1;
        }
        length = low;
    }
    SelectObject(dc, oldFont);
    ReleaseDC(label, dc);
    return FormatWithName(format, name.substr(0, length));
}

INT_PTR CALLBACK CStatusDlg::DialogProc(HWND window, UINT message, WPARAM wParam,
                                        LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CStatusDlg*>(lParam);
        // The pointer is stored before OnInitDialog runs, so every later message finds the object.
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        return self->OnInitDialog(window);
    }
    auto* self = reinterpret_cast<CStatusDlg*>(GetWindowLongPtrW(window, DWLP_USER));
    // Messages that come before WM_INITDIALOG find no stored pointer and go to the default
    // handling.
    if (self == nullptr) return FALSE;
    switch (message) {
        case kWmStatusReport:
            self->OnReport(wParam, lParam);
            return TRUE;
        case kWmStatusDone:
            // Closing with 0 marks a worker that ended by itself.
            EndDialog(window, 0);
            return TRUE;
        case WM_COMMAND:
            // IDCANCEL comes from the Cancel button as well as from Escape.
            if (LOWORD(wParam) == IDCANCEL) {
                self->OnCancel();
                return TRUE;
            }
            break;
    }
    return FALSE;
}

BOOL CStatusDlg::OnInitDialog(HWND window) {
    m_window = window;
    SetWindowTextW(window, m_title.c_str());
    SendDlgItemMessageW(window, IDC_STATUS_ANIMATE, ACM_OPENW,
                        reinterpret_cast<WPARAM>(ResourceInstance()),
                        reinterpret_cast<LPARAM>(MAKEINTRESOURCEW(m_animation)));
    SendDlgItemMessageW(window, IDC_STATUS_PROGRESS, PBM_SETRANGE32, 0, kProgressEnd);
    m_params.window = window;
    // running is set before the thread starts, so OnCancel waits even for a worker that has not
    // run yet. If _beginthread fails, the flag is reset and the dialog ends with -1.
    m_params.running = 1;
    m_params.cancel = 0;
    if (_beginthread(m_worker, kWorkerStackSize, &m_params) == uintptr_t(-1)) {
        m_params.running = 0;
        EndDialog(window, -1);
    }
    return TRUE;
}

void CStatusDlg::OnReport(WPARAM code, LPARAM value) {
    switch (code) {
        case kWorkerName: {
            // The name is kept because a later added-catalog report uses it as the new tree
            // element's display name.
            m_name = reinterpret_cast<const wchar_t*>(value);
            HWND label = GetDlgItem(m_window, IDC_STATUS_LABEL);
            SetWindowTextW(label, FitLabelText(label, m_labelFormat, m_name).c_str());
            break;
        }
        case kWorkerPosition:
            SendDlgItemMessageW(m_window, IDC_STATUS_PROGRESS, PBM_SETPOS, WPARAM(value), 0);
            break;
        case kWorkerRemoved:
            if (m_browser) {
                // A removal report carries a full item id list, given as the changed list with no
                // element.
                m_browser->NotifyChange(reinterpret_cast<DCITEMID*>(value), nullptr,
                                        kChangeDeleted, nullptr);
            }
            break;
        case kWorkerAdded:
            // Added reports are dropped unless SetTargetList supplied a parent. The new element is
            // reported under that copy with the last reported name.
            if (m_browser && !m_targetList.empty()) {
                m_browser->NotifyChange(reinterpret_cast<DCITEMID*>(m_targetList.data()),
                                        reinterpret_cast<DCITEMID*>(value), kChangeCreated,
                                        m_name.c_str());
            }
            break;
        case kWorkerText:
            // Raw text replaces the label without being fitted to its width.
            SetDlgItemTextW(m_window, IDC_STATUS_LABEL, reinterpret_cast<LPCWSTR>(value));
            break;
    }
}

void CStatusDlg::OnCancel() {
    // When the worker has already stopped, the dialog just closes.
    if (m_params.running != 0) {
        HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        InterlockedExchange(&m_params.cancel, 1);
        // Only paint messages are taken from the queue; messages the worker sends are handled
        // inside PeekMessage, so the worker never blocks on the dialog while it winds down.
        MSG message;
        while (m_params.running != 0) {
            if (PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) {
                DispatchMessageW(&message);
            } else {
                // Wakes for paint or sent messages, or after 10 ms, so the running flag is still
                // polled when no message arrives.
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_PAINT | QS_SENDMESSAGE);
            }
        }
        SetCursor(previous);
    }
    EndDialog(m_window, IDCANCEL);
}
