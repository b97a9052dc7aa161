// CParent: the plain window that holds a list inside the host's view area and keeps its first
// child window (the list) filling its whole client area.
#pragma once

#include <windows.h>

namespace ferrane {

class CParent {
public:
    // A new child window of parent at the rectangle; null on failure. The window destroys
    // itself with its parent; the caller may destroy it earlier with DestroyWindow.
    static HWND Create(HWND parent, const RECT& rect,
                       DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN);
    // The window class, registered on first use.
    static const wchar_t* ClassName();

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace ferrane
