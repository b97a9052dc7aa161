/*
 * Registers the frame's window class once per instance and creates the top-level window from the
 * IDR_MAINFRAME menu, title and icons. Messages reach the instance through the static WindowProc,
 * which reads the object pointer stored in GWLP_USERDATA at WM_NCCREATE. HandleMessage paints an
 * empty sunken pane, turns menu commands into About or close actions, and ends the message loop on
 * WM_DESTROY.
 */
#include "host/MainWindow.h"

#include "host/VornicApp.h"
#include "host/resource.h"

namespace {

// Size and position of a frame that has no stored placement yet.
constexpr int kDefaultLeft = 0;
constexpr int kDefaultTop = 0;
constexpr int kDefaultWidth = 500;
constexpr int kDefaultHeight = 400;

// Returns true when this instance has already registered the class, so a second Create does not
// fail on re-registration; the background uses the system-colour convention of index plus one.
bool RegisterFrameClass(HINSTANCE instance, WNDPROC proc) {
    WNDCLASSEXW wc = {};
    if (GetClassInfoExW(instance, kMainFrameClass, &wc))
        return true;
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kMainFrameClass;
    return RegisterClassExW(&wc) != 0;
}

}  // namespace

// WM_NCDESTROY clears m_window, so the destructor destroys only a window that is still alive. The
// small icon is owned and destroyed here, while the LoadIconW large icon is a shared resource and
// is left alone.
CMainWindow::~CMainWindow() {
    if (m_window)
        DestroyWindow(m_window);
    if (m_smallIcon)
        DestroyIcon(m_smallIcon);
}

bool CMainWindow::Create() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!RegisterFrameClass(instance, WindowProc))
        return false;

    wchar_t title[64] = {};
    // When the string resource is missing, kAppTitle is used instead, cut to 63 characters plus
    // the terminator.
    if (LoadStringW(instance, IDR_MAINFRAME, title, 64) <= 0)
        lstrcpynW(title, kAppTitle, 64);
    HMENU menu = LoadMenuW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME));
    // Passing this as the creation parameter is what lets WindowProc bind the object at
    // WM_NCCREATE.
    m_window =
        CreateWindowExW(0, kMainFrameClass, title, WS_OVERLAPPEDWINDOW, kDefaultLeft, kDefaultTop,
                        kDefaultWidth, kDefaultHeight, nullptr, menu, instance, this);
    if (!m_window) {
        // The menu is attached only to a created window, so on failure it has to be destroyed
        // here.
        if (menu)
            DestroyMenu(menu);
        return false;
    }

    HICON large = LoadIconW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME));
    m_smallIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_SMALL), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON),
                                                GetSystemMetrics(SM_CYSMICON), 0));
    SendMessageW(m_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large));
    SendMessageW(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));

    // SW_SHOWDEFAULT takes the show state from the process's startup information.
    ShowWindow(m_window, SW_SHOWDEFAULT);
    UpdateWindow(m_window);
    return true;
}

LRESULT CALLBACK CMainWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive before WM_NCCREATE find no pointer in GWLP_USERDATA and go to
    // DefWindowProcW.
    auto* self = reinterpret_cast<CMainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        self = static_cast<CMainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    LRESULT result = self->HandleMessage(message, wParam, lParam);
    // After WM_NCDESTROY the pointer is cleared, so no later message can reach an object whose
    // window is gone.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->m_window = nullptr;
    }
    return result;
}

LRESULT CMainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            OnCommand(LOWORD(wParam));
            return 0;
        case WM_PAINT: {
            // The empty view pane: window colour inside a sunken double border.
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(m_window, &ps);
            RECT pane;
            GetClientRect(m_window, &pane);
            // DrawEdge with BF_ADJUST shrinks pane to the inside of the border, so the
            // window-colour fill does not cover the edge.
            InflateRect(&pane, -2, -2);
            DrawEdge(dc, &pane, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
            FillRect(dc, &pane, GetSysColorBrush(COLOR_WINDOW));
            EndPaint(m_window, &ps);
            return 0;
        }
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

void CMainWindow::OnCommand(UINT id) {
    switch (id) {
        case ID_APP_ABOUT:
            m_app->ShowAbout(m_window);
            break;
        case ID_APP_EXIT:
            // Exit posts WM_CLOSE. DefWindowProcW then destroys the window, and WM_DESTROY posts
            // the quit message.
            PostMessageW(m_window, WM_CLOSE, 0, 0);
            break;
    }
}
