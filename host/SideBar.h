// The left bar of the frame: a caption strip with the bar's name and a close box over a
// content area. The folder bar's content is the folder tree; the search bar's is the module's
// search panel, created as a child of this window.
#pragma once

#include <windows.h>

#include <string>

#include "host/WindowRoute.h"

class CSideBar {
public:
    CSideBar() = default;
    CSideBar(const CSideBar&) = delete;
    CSideBar& operator=(const CSideBar&) = delete;
    ~CSideBar();

    // closeCommand is sent to the frame when the close box is clicked.
    bool Create(HWND frame, const wchar_t* title, UINT closeCommand, int width, int height,
                bool visible);
    HWND Window() const { return m_window; }
    // The content area below the caption, in this window's client coordinates.
    RECT ContentRect() const;
    void SetDpi(UINT dpi);
    int Width() const;
    void SetWidth(int width) { m_width = width; }
    // A window that fills the content area inside its sunken edge from now on.
    void SetContent(HWND content);
    // The content area inside the sunken edge.
    RECT ContentInside() const;

private:
    friend LRESULT CALLBACK RouteToObject<CSideBar>(HWND, UINT, WPARAM, LPARAM);
    void WindowGone() {
        m_window = nullptr;
    }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    int CaptionHeight() const;
    RECT CloseBox() const;
    void UpdateFont();

    HWND m_window = nullptr;
    HWND m_frame = nullptr;
    std::wstring m_title;
    UINT m_closeCommand = 0;
    UINT m_dpi = 96;
    int m_width = 200;
    HFONT m_font = nullptr;
    bool m_closePressed = false;
    HWND m_content = nullptr;
};
