// The program's top-level window. Until the full frame with its folder tree and views exists,
// this plain window with the frame's menu, icons and title stands in for it.
#pragma once

#include <windows.h>

class CVornicApp;

// Window class of the frame; a second instance finds the first one's window by it.
inline constexpr wchar_t kMainFrameClass[] = L"VornicMainFrame";

class CMainWindow {
public:
    explicit CMainWindow(CVornicApp* app) : m_app(app) {}
    CMainWindow(const CMainWindow&) = delete;
    CMainWindow& operator=(const CMainWindow&) = delete;
    ~CMainWindow();

    // Creates the window from resource 128 (menu, large icon, title) with the small icon 137
    // and shows it. False when the window cannot be created.
    bool Create();
    HWND Window() const { return m_window; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(UINT id);

    CVornicApp* m_app;
    HWND m_window = nullptr;
    HICON m_smallIcon = nullptr;
};
