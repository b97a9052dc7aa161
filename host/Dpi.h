// Dots per inch of a window and pixel sizes scaled from 96-dpi design units, so that bars,
// panes and buttons keep their proportions at every display scaling.
#pragma once

#include <windows.h>

// The window's DPI (the monitor's under per-monitor awareness); 96 when unknown.
UINT WindowDpi(HWND window);

inline int ScaleForDpi(int units, UINT dpi) {
    return MulDiv(units, static_cast<int>(dpi), 96);
}

// The system menu font and metrics for dpi (the non-client metrics of that DPI when the system
// offers them).
bool MenuFontForDpi(UINT dpi, LOGFONTW* font);
