/*
 * Finds a window's DPI and the menu font for a DPI. Each function calls the per-DPI user32
 * function when the running system exports it, and otherwise falls back to the screen's system
 * DPI.
 */
#include "host/Dpi.h"

namespace {

template <class Proc>
Proc User32Proc(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
                  : nullptr;
}

}  // namespace

UINT WindowDpi(HWND window) {
    using GetDpiForWindowProc = UINT(WINAPI*)(HWND);
    // The function is looked up once per process, on the first call; it is null on systems without
    // it.
    static const auto getDpiForWindow = User32Proc<GetDpiForWindowProc>("GetDpiForWindow");
    if (getDpiForWindow && window) {
        UINT dpi = getDpiForWindow(window);
        if (dpi)
            return dpi;
    }
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    // A missing screen DC, or a nonpositive answer from GetDeviceCaps, both end at 96.
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

bool MenuFontForDpi(UINT dpi, LOGFONTW* font) {
    using SystemParametersInfoForDpiProc = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static const auto forDpi =
        User32Proc<SystemParametersInfoForDpiProc>("SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof(metrics);
    if (forDpi && forDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi)) {
        *font = metrics.lfMenuFont;
        return true;
    }
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        return false;
    *font = metrics.lfMenuFont;
    // The system answer is for the system DPI; bring it to the window's.
    HDC screen = GetDC(nullptr);
    int systemDpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    // For example, lfHeight -12 at a system DPI of 96 is scaled to MulDiv(-12, 144, 96) = -18 for
    // dpi 144. Equal DPIs leave the height unchanged.
    if (systemDpi > 0 && static_cast<UINT>(systemDpi) != dpi)
        font->lfHeight = MulDiv(font->lfHeight, static_cast<int>(dpi), systemDpi);
    return true;
}
