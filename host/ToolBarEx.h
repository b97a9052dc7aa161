// The frame's self-painted button bar: icon buttons with hot images, drop-down and split
// buttons, tool tips, and a framed black box at its right end.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "host/WindowRoute.h"

// Button styles.
enum : DWORD {
    kButtonDisabled = 0x1,   // drawn grayed, not hit-tested
    kButtonSeparator = 0x4,  // an etched separator before the button
    kButtonSplit = 0x8,      // a drop-down arrow beside the button (only together with 0x10)
    kButtonDropDown = 0x10,  // has a drop-down menu
    kButtonChecked = 0x100,  // drawn pressed (a bar that is shown)
};

// Tracking states of the mouse.
enum : int { kTrackIdle = 0, kTrackPressed = 1, kTrackPressedOutside = 2, kTrackHover = 3 };

struct TOOLBUTTON {
    UINT command = 0;
    DWORD style = 0;
    int normalIcon = 0;  // icon resource ids
    int hotIcon = 0;
    int imageKind = 1;
    std::wstring label;     // also the tool tip
    HMENU menu = nullptr;   // owned elsewhere
    HICON normal = nullptr;
    HICON hot = nullptr;
    RECT rect = {};
};

class CToolBarEx {
public:
    CToolBarEx() = default;
    CToolBarEx(const CToolBarEx&) = delete;
    CToolBarEx& operator=(const CToolBarEx&) = delete;
    ~CToolBarEx();

    // Creates the bar as a child of frame; commands go to frame as WM_COMMAND.
    bool Create(HWND frame, UINT id, bool visible);
    HWND Window() const { return m_window; }

    // Adds a button only when the image table has toolbar icons for the command. Returns
    // whether it was added.
    bool AddButton(UINT command, DWORD style, const wchar_t* label, HMENU menu);
    int ButtonCount() const { return static_cast<int>(m_buttons.size()); }
    const TOOLBUTTON* Button(int index) const;
    int FindButton(UINT command) const;
    void SetButtonState(UINT command, bool enabled, bool checked);

    // Height of the bar at its DPI; the frame lays it out across its width.
    int Height() const;
    void SetDpi(UINT dpi);
    int HotButton() const { return m_hot; }
    int TrackingState() const { return m_state; }
    // The rectangle of a button's drop-down part in client coordinates (empty when none).
    RECT DropDownRect(int index) const;

private:
    friend LRESULT CALLBACK RouteToObject<CToolBarEx>(HWND, UINT, WPARAM, LPARAM);
    void WindowGone() {
        m_window = nullptr;
    }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Layout();
    void LoadIcons(TOOLBUTTON& button);
    void Paint(HDC dc, const RECT& client);
    void PaintButton(HDC dc, int index);
    int HitTest(POINT point) const;
    void OnMouseMove(POINT point);
    void OnButtonDown(POINT point);
    void OnButtonUp(POINT point);
    void OpenMenu(int index);
    void Redraw();
    void UpdateTips();
    void RemoveTips();

    HWND m_window = nullptr;
    HWND m_frame = nullptr;
    HWND m_tips = nullptr;
    UINT m_dpi = 96;
    std::vector<TOOLBUTTON> m_buttons;
    int m_hot = -1;
    int m_pressed = -1;
    int m_state = kTrackIdle;
    HBITMAP m_buffer = nullptr;
    SIZE m_bufferSize = {0, 0};
};
