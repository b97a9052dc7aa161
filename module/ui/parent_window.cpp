/*
 * Provides a bare child window that sizes its first child to fill its client area. ClassName
 * registers the window class once per process under std::call_once. Create makes the window from a
 * rectangle, and WindowProc handles WM_SIZE by stretching the child while passing every other
 * message to DefWindowProcW.
 */
#include "module/ui/parent_window.h"

#include <mutex>

#include "module/ui/module_state.h"

namespace ferrane {

namespace {

constexpr wchar_t kClassName[] = L"FerraneParent";
std::once_flag g_registered;

}  // namespace

const wchar_t* CParent::ClassName() {
    // call_once makes registration happen once even when several threads ask for the class at the
    // same time.
    std::call_once(g_registered, [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = ModuleInstance();
        windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        // Adding 1 to a system colour index is how a class background brush names that colour.
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        windowClass.lpszClassName = kClassName;
        RegisterClassExW(&windowClass);
    });
    return kClassName;
}

HWND CParent::Create(HWND parent, const RECT& rect, DWORD style) {
    // The rectangle is converted to position and size; for example, {10, 20, 310, 220} gives a 300
    // by 200 window at (10, 20).
    return CreateWindowExW(0, ClassName(), L"", style, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, parent, nullptr, ModuleInstance(), nullptr);
}

LRESULT CALLBACK CParent::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE) {
        HWND list = GetWindow(window, GW_CHILD);
        if (list != nullptr) {
            // WM_SIZE carries the new client width in the low word and the height in the high
            // word. Only the first child is resized.
            MoveWindow(list, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace ferrane
