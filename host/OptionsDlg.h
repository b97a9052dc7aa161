// The Options sheet: one page "General" with the grid, double-click and new-version settings.
#pragma once

#include <windows.h>

#include "host/Settings.h"

// What the sheet edits: a copy of the frame's values and whether OK or Apply took them.
struct OPTIONSSHEETSTATE {
    OPTIONSETTINGS values;
    bool changed = false;
};

// Modal: true when the user applied a change; *options then holds the new values.
bool ShowOptionsSheet(HWND owner, OPTIONSETTINGS* options);
// Modeless (for tests and screenshots): the sheet's window; state must outlive it.
HWND CreateOptionsSheet(HWND owner, OPTIONSSHEETSTATE* state);
