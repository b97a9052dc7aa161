// CStatusDlg: the modal dialog under which the long deletions and the moves run.
//
// The dialog starts its worker when it initialises (_beginthread, 64 KiB stack) with a
// THREADPARAMS block: its own window, the running and cancel flags, and the operation's block.
// The worker reports with WM_USER+1 messages sent to the dialog (codes of catalog_workers.h)
// and ends through a CThreadControl that posts WM_USER+2, which closes the dialog with 0.
// Cancel raises the cancel flag and keeps painting until the worker has stopped, then closes
// the dialog with IDCANCEL. The operation's block belongs to the caller and is read after the
// dialog has ended.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "contract/interfaces.h"
#include "contract/thread_control.h"

inline constexpr UINT kWmStatusReport = WM_USER + 1;
inline constexpr UINT kWmStatusDone = WM_USER + 2;

// A worker as _beginthread starts it; the argument is the dialog's THREADPARAMS.
using StatusWorker = void(__cdecl*)(void* params);

// Animations of the dialog.
inline constexpr UINT kDeleteAnimation = 213;
inline constexpr UINT kMoveAnimation = 224;

class CStatusDlg {
public:
    // labelFormat holds one "%s" for the name of the object being worked on.
    CStatusDlg(const wchar_t* title, UINT animation, StatusWorker worker, void* work,
               IVornicBrowser* browser, const wchar_t* labelFormat = L"Deleting %s...",
               HWND parent = nullptr);
    ~CStatusDlg();
    CStatusDlg(const CStatusDlg&) = delete;
    CStatusDlg& operator=(const CStatusDlg&) = delete;

    // The folder under which code 3 reports an added catalog (a copy is kept).
    void SetTargetList(const DCITEMID* list);

    // Shows the dialog until the worker has ended: 0 when it ended by itself, IDCANCEL after
    // a cancel, -1 when the dialog or the worker could not be started.
    INT_PTR DoModal();

    // The label text for a name: the format with the name cut from its end until the text
    // fits the label's width, but never below one character.
    static std::wstring FitLabelText(HWND label, const std::wstring& format,
                                     const std::wstring& name);

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam,
                                       LPARAM lParam);
    BOOL OnInitDialog(HWND window);
    void OnReport(WPARAM code, LPARAM value);
    void OnCancel();

    std::wstring m_title;
    UINT m_animation;
    StatusWorker m_worker;
    IVornicBrowser* m_browser;
    std::wstring m_labelFormat;
    HWND m_parent;
    HWND m_window = nullptr;
    THREADPARAMS m_params{};
    std::wstring m_name;
    std::vector<uint8_t> m_targetList;
};

// The thread functions of the five workers; each takes the dialog's THREADPARAMS whose work is
// the matching block of catalog_workers.h.
void __cdecl DeleteGroupThread(void* params);
void __cdecl DeleteItemsThread(void* params);
void __cdecl DeleteSeveralItemsThread(void* params);
void __cdecl DeleteSeveralThread(void* params);
void __cdecl MoveCatalogsThread(void* params);
