/*
 * A child window that paints a caption with the bar's title and a drawn close box above a sunken
 * content well. It keeps a separate content window sized to the inside of that well. The window
 * class is registered once and sends messages through RouteToObject to HandleMessage, with this
 * passed as the creation parameter. All sizes are design units scaled by m_dpi. Create takes m_dpi
 * from the frame, and SetDpi replaces it along with the bold caption font. A click on the close
 * box is tracked with mouse capture and, if released over the box, becomes the configured command
 * posted to the frame.
 */
#include "host/SideBar.h"

#include <algorithm>

#include "host/Dpi.h"

namespace {

constexpr wchar_t kSideBarClass[] = L"VornicSideBar";
// The caption strip height, in design units at 96 dpi that ScaleForDpi converts.
constexpr int kCaptionUnits = 22;
constexpr int kCloseUnits = 14;

// Returns true at once when the class is already registered, so several bars can share one class.
bool RegisterSideBarClass(HINSTANCE instance, WNDPROC proc) {
    WNDCLASSEXW wc = {};
    if (GetClassInfoExW(instance, kSideBarClass, &wc))
        return true;
    wc.cbSize = sizeof(wc);
    // The whole window is redrawn on any size change, since the close box and the end of the title
    // are placed from the right edge.
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kSideBarClass;
    return RegisterClassExW(&wc) != 0;
}

}  // namespace

CSideBar::~CSideBar() {
    if (m_window)
        DestroyWindow(m_window);
    if (m_font)
        DeleteObject(m_font);
}

bool CSideBar::Create(HWND frame, const wchar_t* title, UINT closeCommand, int width, int height,
                      bool visible) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!RegisterSideBarClass(instance, RouteToObject<CSideBar>))
        return false;
    m_frame = frame;
    m_title = title;
    m_closeCommand = closeCommand;
    m_width = width;
    m_dpi = WindowDpi(frame);
    // The font is made before the window exists, so the first WM_PAINT already has it.
    UpdateFont();
    DWORD style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | (visible ? WS_VISIBLE : 0);
    m_window = CreateWindowExW(0, kSideBarClass, title, style, 0, 0, width, height, frame, nullptr,
                               instance, this);
    return m_window != nullptr;
}

int CSideBar::Width() const {
    return m_width;
}

void CSideBar::SetDpi(UINT dpi) {
    m_dpi = dpi;
    UpdateFont();
    if (m_window)
        InvalidateRect(m_window, nullptr, TRUE);
}

// The previous font is deleted before the new one is made, so repeated DPI changes do not pile up
// fonts. Face and size come from the menu font for the current DPI; only the weight is forced to
// bold.
void CSideBar::UpdateFont() {
    if (m_font)
        DeleteObject(m_font);
    LOGFONTW font = {};
    MenuFontForDpi(m_dpi, &font);
    font.lfWeight = FW_BOLD;
    m_font = CreateFontIndirectW(&font);
}

int CSideBar::CaptionHeight() const {
    return ScaleForDpi(kCaptionUnits, m_dpi);
}

RECT CSideBar::ContentRect() const {
    RECT client = {};
    if (m_window)
        GetClientRect(m_window, &client);
    // Clamping top to bottom keeps the rectangle empty rather than inverted when the window is
    // shorter than the caption.
    client.top = std::min<LONG>(client.bottom, CaptionHeight());
    return client;
}

RECT CSideBar::ContentInside() const {
    RECT content = ContentRect();
    // Example at 96 dpi with 2-pixel edges: a 200 by 22 client gives ContentRect 0,22,200,22.
    // Shrinking makes top 24 and bottom 20, so the clamps below give 2,24,198,24, an empty
    // rectangle the content window can still be moved to.
    InflateRect(&content, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
    if (content.right < content.left)
        content.right = content.left;
    if (content.bottom < content.top)
        content.bottom = content.top;
    return content;
}

void CSideBar::SetContent(HWND content) {
    // Remembered for later WM_SIZE handling. It is moved now only if both it and the bar's window
    // exist.
    m_content = content;
    if (m_content && m_window) {
        RECT inside = ContentInside();
        MoveWindow(m_content, inside.left, inside.top, inside.right - inside.left,
                   inside.bottom - inside.top, TRUE);
    }
}

// Example at 96 dpi with a client 200 wide: size is 14, top is (22 - 14) / 2 = 4 and right is 196,
// giving 182,4,196,18.
RECT CSideBar::CloseBox() const {
    RECT client = {};
    GetClientRect(m_window, &client);
    int size = ScaleForDpi(kCloseUnits, m_dpi);
    int top = (CaptionHeight() - size) / 2;
    int right = client.right - ScaleForDpi(4, m_dpi);
    return {right - size, top, right, top + size};
}

LRESULT CSideBar::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(m_window, &ps);
            RECT client;
            GetClientRect(m_window, &client);
            RECT caption = client;
            caption.bottom = CaptionHeight();
            FillRect(dc, &caption, GetSysColorBrush(COLOR_BTNFACE));
            RECT text = caption;
            text.left += ScaleForDpi(6, m_dpi);
            // The title stops two scaled pixels left of the close box, and DT_END_ELLIPSIS
            // shortens what does not fit.
            text.right = CloseBox().left - ScaleForDpi(2, m_dpi);
            HGDIOBJ old = SelectObject(dc, m_font);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            DrawTextW(dc, m_title.c_str(), -1, &text,
                      DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
            SelectObject(dc, old);
            // The close box: a cross drawn here rather than taken from a symbol font, which a
            // system may lack.
            RECT box = CloseBox();
            if (m_closePressed)
                DrawEdge(dc, &box, BDR_SUNKENOUTER, BF_RECT);
            int inset = ScaleForDpi(4, m_dpi);
            // The pen is the scaled 2 minus one, at least 1: 1 pixel at 96 dpi and 3 at 192.
            int width = std::max(1, ScaleForDpi(2, m_dpi) - 1);
            HPEN pen = CreatePen(PS_SOLID, width, GetSysColor(COLOR_BTNTEXT));
            HGDIOBJ oldPen = SelectObject(dc, pen);
            // When pressed, the cross moves one pixel right and down along with the sunken edge.
            int shift = m_closePressed ? 1 : 0;
            MoveToEx(dc, box.left + inset + shift, box.top + inset + shift, nullptr);
            LineTo(dc, box.right - inset + shift, box.bottom - inset + shift);
            // LineTo leaves out its end point, so the first stroke covers x from left+inset to
            // right-inset-1. Starting the second stroke at right-inset-1 and ending it before
            // left+inset-1 makes it the exact mirror.
            MoveToEx(dc, box.right - inset - 1 + shift, box.top + inset + shift, nullptr);
            LineTo(dc, box.left + inset - 1 + shift, box.bottom - inset + shift);
            SelectObject(dc, oldPen);
            DeleteObject(pen);
            // The content area: a sunken well in the window colour until something fills it.
            RECT content = ContentRect();
            // BF_ADJUST shrinks content to the inside of the edge, so the fill leaves the edge
            // visible.
            DrawEdge(dc, &content, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
            FillRect(dc, &content, GetSysColorBrush(COLOR_WINDOW));
            EndPaint(m_window, &ps);
            return 0;
        }
        case WM_LBUTTONDOWN: {
            // The short casts keep coordinates signed.
            POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            RECT box = CloseBox();
            if (PtInRect(&box, point)) {
                m_closePressed = true;
                // Capture makes the button-up arrive here even if the mouse is released outside
                // the bar.
                SetCapture(m_window);
                InvalidateRect(m_window, &box, FALSE);
            }
            return 0;
        }
        case WM_LBUTTONUP: {
            if (!m_closePressed)
                return 0;
            // The pressed state is cleared and capture released wherever the mouse is released;
            // only a release inside the box sends the command.
            m_closePressed = false;
            ReleaseCapture();
            POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            RECT box = CloseBox();
            InvalidateRect(m_window, &box, FALSE);
            if (PtInRect(&box, point))
                PostMessageW(m_frame, WM_COMMAND, MAKEWPARAM(m_closeCommand, 0), 0);
            return 0;
        }
        case WM_SIZE:
            InvalidateRect(m_window, nullptr, FALSE);
            // IsWindow skips a content window that is already destroyed, while the handle itself
            // is kept.
            if (m_content && IsWindow(m_content)) {
                RECT inside = ContentInside();
                MoveWindow(m_content, inside.left, inside.top, inside.right - inside.left,
                           inside.bottom - inside.top, TRUE);
            }
            // Goes on to DefWindowProcW after the resize.
            break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}
