/*
 * Forwards each worker report to the wizard page as a synchronous kExchangeProgressMessage send,
 * one wParam code per report kind, with the text pointer or position in lParam.
 */
#include "module/exchange/win/page_observer.h"

void CExchangePageObserver::OnStatusText(const char16_t* text) {
    SendMessageW(m_page, kExchangeProgressMessage, kExchangeStatus, reinterpret_cast<LPARAM>(text));
}

void CExchangePageObserver::OnProgress(uint32_t position) {
    SendMessageW(m_page, kExchangeProgressMessage, kExchangePosition, LPARAM(position));
}

void CExchangePageObserver::OnErrorText(const char16_t* text) {
    SendMessageW(m_page, kExchangeProgressMessage, kExchangeError, reinterpret_cast<LPARAM>(text));
}
