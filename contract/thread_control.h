// The worker protocol shared by the host's and the module's long operations (Windows only).
//
// A dialog owns a parameter block and starts a worker with _beginthread (64 KiB stack). The
// worker's first act is to create a CThreadControl on its stack; whatever way the worker
// leaves, the guard's end clears the running flag and posts the completion message once.
// Texts go from the worker to the dialog only inside sent messages (kWmWorkerReport), so the
// worker's string lives until the dialog has copied it; the completion message is posted, so
// the dialog handles it after everything the worker sent before.
#pragma once

#include <windows.h>

// Worker -> dialog messages.
inline constexpr UINT kWmWorkerDone = WM_USER + 1;    // posted by CThreadControl, 0, 0
inline constexpr UINT kWmWorkerReport = WM_USER + 2;  // sent; wParam one of the codes below
enum : WPARAM {
    kReportStatus = 0,    // lParam: status line (LPCWSTR)
    kReportPosition = 1,  // lParam: progress position 0..1000
    kReportError = 2,     // lParam: error text (LPCWSTR)
};
inline constexpr int kProgressRange = 1000;

// The parameter block of a host worker. Module workers use blocks that begin with the same
// two fields (window, running) and go on with their own data. running and cancel are plain
// 32-bit words, each written by one side and polled by the other.
struct THREADPARAMS {
    HWND window;             // target of every worker message
    volatile LONG running;   // 1 while the worker runs (set and cleared by CThreadControl)
    volatile LONG cancel;    // set to 1 by the dialog to ask the worker to stop
    void* work;              // what to do
};

class CThreadControl {
public:
    // Sets *running to 1.
    CThreadControl(volatile LONG* running, HWND window, UINT message);
    CThreadControl(const CThreadControl&) = delete;
    CThreadControl& operator=(const CThreadControl&) = delete;
    // Sets *running to 0, then posts message (0, 0) to the window without checking the post.
    virtual ~CThreadControl();

private:
    volatile LONG* m_running;
    HWND m_window;
    UINT m_message;
};
