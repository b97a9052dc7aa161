/*
 * Forwards a worker's status, progress and error reports to a window as synchronous SendMessageW
 * calls, with the report kind in wParam.
 */
#include "module/catalog/win/window_progress_observer.h"

void CWindowProgressObserver::OnStatusText(const char16_t* text) {
    SendMessageW(m_window, kWorkerProgressMessage, kProgressText, reinterpret_cast<LPARAM>(text));
}

void CWindowProgressObserver::OnProgress(uint32_t position) {
    SendMessageW(m_window, kWorkerProgressMessage, kProgressPosition, LPARAM(position));
}

void CWindowProgressObserver::OnErrorText(const char16_t* text) {
    SendMessageW(m_window, kWorkerProgressMessage, kProgressError, reinterpret_cast<LPARAM>(text));
}
