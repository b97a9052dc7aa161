// Worker reports to the export/import wizard's progress page, as WM_USER+2 messages sent to the
// page: wParam 0 with a status text, 1 with a position from 0 to 1000, 2 with an error text
// that the page shows in a message box. Sent, not posted, so the texts stay valid and an error
// box holds the worker until it is closed.
#pragma once

#include <windows.h>

#include "module/catalog/progress_observer.h"

inline constexpr UINT kExchangeProgressMessage = WM_USER + 2;
enum : WPARAM { kExchangeStatus = 0, kExchangePosition = 1, kExchangeError = 2 };

class CExchangePageObserver : public IProgressObserver {
public:
    explicit CExchangePageObserver(HWND page) : m_page(page) {}
    void OnStatusText(const char16_t* text) override;
    void OnProgress(uint32_t position) override;
    void OnErrorText(const char16_t* text) override;

private:
    HWND m_page;
};
