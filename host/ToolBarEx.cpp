/*
 * A custom-drawn toolbar: a row of icon buttons with optional separators, drop-down and split
 * buttons, and a framed box at the right end, all painted through an off-screen bitmap. AddButton
 * looks up a button's icon resources, normalises its style and appends it. Layout then gives each
 * button its rectangle, UpdateTips registers one tooltip per rectangle, and Redraw invalidates.
 * Mouse input runs a small state machine over m_state, m_hot and m_pressed: hovering highlights, a
 * press tracks its button under capture, and a release over the same button sends its command to
 * the frame. Menu buttons open their menu modally instead. SetDpi reloads icons at the new size
 * and repeats layout and tips.
 */
#include "host/ToolBarEx.h"

#include <commctrl.h>

#include <algorithm>

#include "host/Dpi.h"
#include "host/ImageTable.h"

namespace {

constexpr wchar_t kToolBarClass[] = L"VornicToolBar";
// Design units at 96 dpi.
constexpr int kButtonWidth = 34;
// A split button's face is 36 units and its arrow part adds kArrowWidth. At 96 dpi a split button
// is 45 pixels wide and a plain drop-down is 34 + 9 = 43.
constexpr int kSplitButtonWidth = 36;
constexpr int kArrowWidth = 9;
constexpr int kSeparatorWidth = 8;
constexpr int kBarHeight = 36;
constexpr int kIconSize = 24;
// Width of the framed box at the right end.
constexpr int kBoxWidth = 41;

bool RegisterToolBarClass(HINSTANCE instance, WNDPROC proc) {
    WNDCLASSEXW wc = {};
    if (GetClassInfoExW(instance, kToolBarClass, &wc))
        return true;
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = kToolBarClass;
    return RegisterClassExW(&wc) != 0;
}

// A disabled button's icon: its own picture in gray, faded halfway into the button face, so
// that the shape stays recognisable.
void DrawDisabledIcon(HDC dc, HICON icon, int x, int y, int size) {
    // The negative height makes a top-down 32-bit DIB. bits runs row by row from the top, with
    // four bytes per pixel in blue, green, red order.
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP picture = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!picture)
        return;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, picture);
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    RECT all = {0, 0, size, size};
    // The icon is drawn over the face colour, so its transparent parts come out as face before the
    // pixels are graded.
    FillRect(memory, &all, GetSysColorBrush(COLOR_BTNFACE));
    DrawIconEx(memory, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    // Flushes GDI's queued drawing so the icon is in bits before they are read directly.
    GdiFlush();
    auto* pixel = static_cast<BYTE*>(bits);
    for (int i = 0; i < size * size; ++i, pixel += 4) {
        // Weighted luminance, then averaged with the face colour. Example: red 200, green 100 and
        // blue 0 give gray (6000 + 5900 + 0) / 100 = 119; with a face of 240 in each channel,
        // every channel becomes (119 + 240) / 2 = 179.
        int gray = (pixel[2] * 30 + pixel[1] * 59 + pixel[0] * 11) / 100;
        pixel[0] = static_cast<BYTE>((gray + GetBValue(face)) / 2);
        pixel[1] = static_cast<BYTE>((gray + GetGValue(face)) / 2);
        pixel[2] = static_cast<BYTE>((gray + GetRValue(face)) / 2);
    }
    BitBlt(dc, x, y, size, size, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(picture);
}

// A small downward triangle, 5 by 3 pixels at 96 dpi.
void DrawArrow(HDC dc, const RECT& area, bool enabled, UINT dpi) {
    // Row widths are 5, 3 and 1 units: row 0 spans cx-2 to cx+3, row 1 spans cx-1 to cx+2, and row
    // 2 spans cx to cx+1. cy is raised one unit so the three rows sit about the centre.
    int unit = std::max(1, ScaleForDpi(1, dpi));
    int cx = (area.left + area.right) / 2;
    int cy = (area.top + area.bottom) / 2 - unit;
    HBRUSH brush = GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    for (int row = 0; row < 3; ++row) {
        RECT line = {cx - (2 - row) * unit, cy + row * unit, cx + (3 - row) * unit,
                     cy + (row + 1) * unit};
        FillRect(dc, &line, brush);
    }
}

}  // namespace

// The icons are per-button handles owned by this object. The window goes next, then the back
// buffer.
CToolBarEx::~CToolBarEx() {
    for (TOOLBUTTON& button : m_buttons) {
        if (button.normal)
            DestroyIcon(button.normal);
        if (button.hot)
            DestroyIcon(button.hot);
    }
    if (m_window)
        DestroyWindow(m_window);
    if (m_buffer)
        DeleteObject(m_buffer);
}

bool CToolBarEx::Create(HWND frame, UINT id, bool visible) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!RegisterToolBarClass(instance, RouteToObject<CToolBarEx>))
        return false;
    m_frame = frame;
    m_dpi = WindowDpi(frame);
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (visible ? WS_VISIBLE : 0);
    // Created zero wide at the bar's scaled height, with id as its child window id.
    m_window = CreateWindowExW(0, kToolBarClass, L"", style, 0, 0, 0, Height(), frame,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), instance, this);
    if (!m_window)
        return false;
    // The tooltip window is owned by the bar. If creating it fails, m_tips stays null and both tip
    // functions do nothing.
    m_tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_window,
                             nullptr, instance, nullptr);
    return true;
}

const TOOLBUTTON* CToolBarEx::Button(int index) const {
    return index >= 0 && index < ButtonCount() ? &m_buttons[static_cast<size_t>(index)] : nullptr;
}

// Returns the index of the first button with this command, or -1.
int CToolBarEx::FindButton(UINT command) const {
    for (int i = 0; i < ButtonCount(); ++i) {
        if (m_buttons[static_cast<size_t>(i)].command == command)
            return i;
    }
    return -1;
}

bool CToolBarEx::AddButton(UINT command, DWORD style, const wchar_t* label, HMENU menu) {
    // A command with no toolbar image entry is refused, and nothing is added.
    const COMMANDIMAGE* image = FindCommandImage(command, kImageToolbarIcons);
    if (!image)
        return false;
    TOOLBUTTON button;
    button.command = command;
    // A split arrow without a menu has nothing to open.
    button.style = (style & kButtonSplit) && !(style & kButtonDropDown) ? style & ~kButtonSplit
                                                                          : style;
    button.normalIcon = image->normal;
    button.hotIcon = image->hot;
    button.imageKind = image->kind;
    button.label = label;
    button.menu = menu;
    // Icon handles are loaded at the current DPI's size before the button is copied into
    // m_buttons, and the copy carries the handles.
    LoadIcons(button);
    m_buttons.push_back(button);
    // Each addition lays out all buttons again and re-registers every tip with its new rectangle.
    Layout();
    UpdateTips();
    Redraw();
    return true;
}

// Destroys any handles the button holds before loading, so SetDpi can call this again on every
// button. A failed load leaves a null handle: PaintButton then falls back from hot to normal or
// draws no icon.
void CToolBarEx::LoadIcons(TOOLBUTTON& button) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    int size = ScaleForDpi(kIconSize, m_dpi);
    if (button.normal)
        DestroyIcon(button.normal);
    if (button.hot)
        DestroyIcon(button.hot);
    button.normal = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(button.normalIcon), IMAGE_ICON, size, size, 0));
    button.hot = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(button.hotIcon), IMAGE_ICON, size, size, 0));
}

void CToolBarEx::SetButtonState(UINT command, bool enabled, bool checked) {
    int index = FindButton(command);
    if (index < 0)
        return;
    TOOLBUTTON& button = m_buttons[static_cast<size_t>(index)];
    // Only the disabled and checked bits change; the rest of the style is kept.
    DWORD style = button.style & ~(kButtonDisabled | kButtonChecked);
    if (!enabled)
        style |= kButtonDisabled;
    if (checked)
        style |= kButtonChecked;
    if (style == button.style)
        return;
    button.style = style;
    // A disabled button cannot be hot, since HitTest and PaintButton ignore disabled buttons.
    // Clearing m_hot keeps the hover state matching what is drawn.
    if (!enabled && m_hot == index)
        m_hot = -1;
    Redraw();
}

int CToolBarEx::Height() const {
    return ScaleForDpi(kBarHeight, m_dpi);
}

void CToolBarEx::SetDpi(UINT dpi) {
    // The same DPI returns early, so icons are not reloaded for nothing.
    if (dpi == m_dpi)
        return;
    m_dpi = dpi;
    for (TOOLBUTTON& button : m_buttons)
        LoadIcons(button);
    Layout();
    UpdateTips();
    Redraw();
}

// Returns an empty rectangle for a button without a drop-down, the whole button for a drop-down
// that is not split, and the part right of the face for a split one. At 96 dpi, a split button at
// x 4 gets an arrow from 40 to 49.
RECT CToolBarEx::DropDownRect(int index) const {
    const TOOLBUTTON* button = Button(index);
    RECT rect = {};
    if (!button || !(button->style & kButtonDropDown))
        return rect;
    rect = button->rect;
    if (button->style & kButtonSplit)
        rect.left = button->rect.left + ScaleForDpi(kSplitButtonWidth, m_dpi);
    return rect;
}

// Places buttons left to right from 4 units, each 1 unit inside the bar's top and bottom. A
// separator flag adds an 8-unit gap before its button rather than being a button of its own.
// Example at 96 dpi: a plain button and then a separated split drop-down get 4..38 and 46..91.
void CToolBarEx::Layout() {
    int x = ScaleForDpi(4, m_dpi);
    int top = ScaleForDpi(1, m_dpi);
    int bottom = Height() - ScaleForDpi(1, m_dpi);
    for (TOOLBUTTON& button : m_buttons) {
        if (button.style & kButtonSeparator)
            x += ScaleForDpi(kSeparatorWidth, m_dpi);
        int width = ScaleForDpi((button.style & kButtonSplit) ? kSplitButtonWidth : kButtonWidth,
                                m_dpi);
        if (button.style & kButtonDropDown)
            width += ScaleForDpi(kArrowWidth, m_dpi);
        button.rect = {x, top, x + width, bottom};
        x += width;
    }
}

// Hides any shown tip, then removes the tools by the same ids UpdateTips uses, index plus one.
void CToolBarEx::RemoveTips() {
    if (!m_tips)
        return;
    SendMessageW(m_tips, TTM_POP, 0, 0);
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        TTTOOLINFOW tool = {};
        tool.cbSize = sizeof(tool);
        tool.hwnd = m_window;
        tool.uId = i + 1;
        SendMessageW(m_tips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void CToolBarEx::UpdateTips() {
    if (!m_tips)
        return;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        TTTOOLINFOW tool = {};
        tool.cbSize = sizeof(tool);
        tool.uFlags = TTF_SUBCLASS;
        tool.hwnd = m_window;
        tool.uId = i + 1;
        tool.rect = m_buttons[i].rect;
        tool.lpszText = const_cast<wchar_t*>(m_buttons[i].label.c_str());
        // Deleting before adding replaces a tool registered earlier. Repeated calls after layout
        // changes therefore leave one tool per button, with its current rectangle and label.
        SendMessageW(m_tips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        SendMessageW(m_tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void CToolBarEx::Redraw() {
    if (m_window)
        InvalidateRect(m_window, nullptr, FALSE);
}

void CToolBarEx::Paint(HDC dc, const RECT& client) {
    // Paints everything, since WM_ERASEBKGND is suppressed and the buffer's old contents would
    // otherwise show.
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    RECT border = client;
    DrawEdge(dc, &border, BDR_RAISEDINNER, BF_RECT);
    for (int i = 0; i < ButtonCount(); ++i) {
        const TOOLBUTTON& button = m_buttons[static_cast<size_t>(i)];
        if (button.style & kButtonSeparator) {
            // The etched line sits in the middle of the gap in front of the separated button.
            int x = button.rect.left - ScaleForDpi(kSeparatorWidth, m_dpi) / 2 - 1;
            RECT line = {x, button.rect.top + 3, x + 2, button.rect.bottom - 3};
            DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
        }
        PaintButton(dc, i);
    }
    // The framed box at the right end.
    int boxWidth = ScaleForDpi(kBoxWidth, m_dpi);
    RECT box = {client.right - boxWidth - 2, client.top + 2, client.right - 2, client.bottom - 2};
    // The box is drawn only when it starts right of the last button, so a narrow bar never covers
    // buttons with it.
    if (box.left > (m_buttons.empty() ? 0 : m_buttons.back().rect.right)) {
        DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
}

void CToolBarEx::PaintButton(HDC dc, int index) {
    const TOOLBUTTON& button = m_buttons[static_cast<size_t>(index)];
    bool disabled = (button.style & kButtonDisabled) != 0;
    bool hot = index == m_hot && !disabled;
    // A press looks pressed only while the pointer is still over the button; OnMouseMove keeps
    // m_hot in step with that.
    bool pressed = hot && m_pressed == index && m_state == kTrackPressed;
    bool checked = (button.style & kButtonChecked) != 0;
    RECT rect = button.rect;
    RECT face = rect;
    RECT arrow = DropDownRect(index);
    bool split = (button.style & kButtonSplit) != 0;
    if (split)
        face.right = arrow.left;
    // Checked buttons get a sunken edge over a light fill, and the pressed look replaces it while
    // pressed.
    if (checked && !pressed) {
        RECT inner = rect;
        DrawEdge(dc, &inner, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
        FillRect(dc, &inner, GetSysColorBrush(COLOR_3DLIGHT));
    }
    if (pressed) {
        DrawEdge(dc, &rect, BDR_SUNKENOUTER, BF_RECT);
    } else if (hot) {
        DrawEdge(dc, &face, BDR_RAISEDINNER, BF_RECT);
        if (split)
            DrawEdge(dc, &arrow, BDR_RAISEDINNER, BF_RECT);
        else if (button.style & kButtonDropDown)
            DrawEdge(dc, &rect, BDR_RAISEDINNER, BF_RECT);
    }
    int size = ScaleForDpi(kIconSize, m_dpi);
    // The icon is centred in the face width, not the full width with the arrow. At 96 dpi it sits
    // (34 - 24) / 2 = 5 pixels in from the left and, in a 34-high button, 5 down, plus 1 each way
    // when pressed.
    int iconArea = ScaleForDpi(split ? kSplitButtonWidth : kButtonWidth, m_dpi);
    int x = rect.left + (iconArea - size) / 2 + (pressed ? 1 : 0);
    int y = rect.top + (rect.bottom - rect.top - size) / 2 + (pressed ? 1 : 0);
    // Falls back to the normal icon when there is no hot one.
    HICON icon = hot && button.hot ? button.hot : button.normal;
    if (icon) {
        if (disabled)
            DrawDisabledIcon(dc, icon, x, y, size);
        else
            DrawIconEx(dc, x, y, icon, size, size, 0, nullptr, DI_NORMAL);
    }
    if (button.style & kButtonDropDown) {
        RECT glyph = arrow;
        // A non-split drop-down has its arrow drawn in the last 11 units of the button.
        if (!split)
            glyph.left = rect.right - ScaleForDpi(kArrowWidth + 2, m_dpi);
        DrawArrow(dc, glyph, !disabled, m_dpi);
    }
}

// Disabled buttons never hit, so they never become hot or pressed.
int CToolBarEx::HitTest(POINT point) const {
    for (int i = 0; i < ButtonCount(); ++i) {
        const TOOLBUTTON& button = m_buttons[static_cast<size_t>(i)];
        if (!(button.style & kButtonDisabled) && PtInRect(&button.rect, point))
            return i;
    }
    return -1;
}

void CToolBarEx::OnMouseMove(POINT point) {
    int hit = HitTest(point);
    RECT client;
    GetClientRect(m_window, &client);
    bool inside = PtInRect(&client, point) != 0;
    // During a press, leaving the pressed button switches to kTrackPressedOutside and unhighlights
    // it, and returning restores it. A release outside the button therefore cancels.
    if (m_state == kTrackPressed || m_state == kTrackPressedOutside) {
        int state = hit == m_pressed ? kTrackPressed : kTrackPressedOutside;
        if (state != m_state) {
            m_state = state;
            m_hot = hit == m_pressed ? m_pressed : -1;
            Redraw();
        }
        return;
    }
    // Moves under capture arrive even outside the bar. The first one outside drops capture and
    // clears hover, which is how leaving the bar is noticed.
    if (!inside) {
        if (GetCapture() == m_window)
            ReleaseCapture();
        if (m_hot != -1 || m_state != kTrackIdle) {
            m_hot = -1;
            m_state = kTrackIdle;
            Redraw();
        }
        return;
    }
    // Capture is taken on the first move inside, so that the move that leaves the bar is still
    // delivered.
    if (GetCapture() != m_window)
        SetCapture(m_window);
    int state = hit >= 0 ? kTrackHover : kTrackIdle;
    if (hit != m_hot || state != m_state) {
        m_hot = hit;
        m_state = state;
        Redraw();
    }
}

void CToolBarEx::OnButtonDown(POINT point) {
    int hit = HitTest(point);
    if (hit < 0)
        return;
    const TOOLBUTTON& button = m_buttons[static_cast<size_t>(hit)];
    m_hot = hit;
    // A drop-down that is not split opens its menu from anywhere on the button; a split button
    // opens it only from its arrow part.
    bool menuOnly = (button.style & kButtonDropDown) && !(button.style & kButtonSplit);
    RECT arrow = DropDownRect(hit);
    bool onArrow = (button.style & kButtonSplit) && PtInRect(&arrow, point);
    if (menuOnly || onArrow) {
        OpenMenu(hit);
        return;
    }
    m_pressed = hit;
    m_state = kTrackPressed;
    // Capture keeps the release coming here even outside the bar.
    SetCapture(m_window);
    Redraw();
}

void CToolBarEx::OnButtonUp(POINT point) {
    int pressed = m_pressed;
    // The command fires only for a release over the same button while still in kTrackPressed.
    bool sendIt = m_state == kTrackPressed && HitTest(point) == pressed && pressed >= 0;
    m_pressed = -1;
    if (sendIt) {
        // The button stays hot with capture held, so the next move outside clears it as usual.
        m_state = kTrackHover;
        const TOOLBUTTON& button = m_buttons[static_cast<size_t>(pressed)];
        Redraw();
        bool menuOnly = (button.style & kButtonDropDown) && !(button.style & kButtonSplit);
        if (!menuOnly)
            SendMessageW(m_frame, WM_COMMAND, MAKEWPARAM(button.command, 0),
                         reinterpret_cast<LPARAM>(m_window));
    } else {
        // Any other release cancels: hover is cleared and capture dropped.
        m_hot = -1;
        m_state = kTrackIdle;
        if (GetCapture() == m_window)
            ReleaseCapture();
        Redraw();
    }
}

void CToolBarEx::OpenMenu(int index) {
    const TOOLBUTTON& button = m_buttons[static_cast<size_t>(index)];
    if (!button.menu)
        return;
    // The button's tip would cover the menu's first item: no tips while the menu is open.
    RemoveTips();
    // Capture is released before the menu's own mouse tracking starts.
    if (GetCapture() == m_window)
        ReleaseCapture();
    m_pressed = index;
    m_state = kTrackPressed;
    Redraw();
    // Paints the pressed look at once, since TrackPopupMenuEx does not return until the menu
    // closes.
    UpdateWindow(m_window);
    POINT corner = {button.rect.left, button.rect.bottom};
    ClientToScreen(m_window, &corner);
    TPMPARAMS exclude = {};
    exclude.cbSize = sizeof(exclude);
    exclude.rcExclude = button.rect;
    MapWindowPoints(m_window, nullptr, reinterpret_cast<POINT*>(&exclude.rcExclude), 2);
    // TPM_VERTICAL with the button in rcExclude keeps the menu off the button, favouring a
    // vertical move. Chosen items go to the frame as commands.
    TrackPopupMenuEx(button.menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_VERTICAL, corner.x, corner.y,
                     m_frame, &exclude);
    // After the modal menu, the tips are registered again and the tracking state is cleared.
    UpdateTips();
    m_pressed = -1;
    m_hot = -1;
    m_state = kTrackIdle;
    Redraw();
}

LRESULT CToolBarEx::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The short casts keep coordinates signed: under capture, a point left of the bar arrives as
    // 0xFFFB and decodes to -5, not 65531.
    POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
        case WM_SIZE: {
            // The off-screen picture follows the bar's size.
            if (m_buffer)
                DeleteObject(m_buffer);
            m_buffer = nullptr;
            // The buffer is freed here and rebuilt at the new size by the next WM_PAINT.
            m_bufferSize = {LOWORD(lParam), HIWORD(lParam)};
            Redraw();
            return 0;
        }
        case WM_ERASEBKGND:
            // Paint covers the whole client, so erasing first would only flicker.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(m_window, &ps);
            RECT client;
            GetClientRect(m_window, &client);
            // A zero-sized client gets no buffer, and nothing is drawn.
            if (!m_buffer && client.right > 0 && client.bottom > 0)
                m_buffer = CreateCompatibleBitmap(dc, client.right, client.bottom);
            if (m_buffer) {
                HDC memory = CreateCompatibleDC(dc);
                HGDIOBJ old = SelectObject(memory, m_buffer);
                Paint(memory, client);
                BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
                SelectObject(memory, old);
                DeleteDC(memory);
            }
            EndPaint(m_window, &ps);
            return 0;
        }
        case WM_MOUSEMOVE:
            OnMouseMove(point);
            return 0;
        case WM_LBUTTONDOWN:
        // A double click is handled as another press, so quick repeated clicks each count.
        case WM_LBUTTONDBLCLK:
            OnButtonDown(point);
            return 0;
        case WM_LBUTTONUP:
            OnButtonUp(point);
            return 0;
        case WM_CAPTURECHANGED:
            // Another window took capture while hovering, so the hover state is dropped. During a
            // press or an open menu, m_pressed is set and the state is kept.
            if (m_state != kTrackIdle && reinterpret_cast<HWND>(lParam) != m_window &&
                m_pressed < 0) {
                m_hot = -1;
                m_state = kTrackIdle;
                Redraw();
            }
            return 0;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}
