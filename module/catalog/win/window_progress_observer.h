// Progress of a worker reported to a dialog window with the WM_USER+2 messages: wParam 0 a
// status text, 1 a position 0..1000, 2 an error text. Sent, not posted, so a text stays valid
// until the window has handled it.
#pragma once

#include <windows.h>

#include "module/catalog/progress_observer.h"

inline constexpr UINT kWorkerProgressMessage = WM_USER + 2;
enum : WPARAM { kProgressText = 0, kProgressPosition = 1, kProgressError = 2 };

class CWindowProgressObserver : public IProgressObserver {
public:
    explicit CWindowProgressObserver(HWND window) : m_window(window) {}
    void OnStatusText(const char16_t* text) override;
    void OnProgress(uint32_t position) override;
    void OnErrorText(const char16_t* text) override;

private:
    HWND m_window;
};
