#include "contract/thread_control.h"

CThreadControl::CThreadControl(volatile LONG* running, HWND window, UINT message)
    : m_running(running), m_window(window), m_message(message) {
    InterlockedExchange(m_running, 1);
}

CThreadControl::~CThreadControl() {
    // The flag drops before the post so that a dialog woken by the message never sees the
    // worker as still running.
    InterlockedExchange(m_running, 0);
    PostMessageW(m_window, m_message, 0, 0);
}
