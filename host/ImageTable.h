// The images of host commands: kind 0 entries pick a normal and a highlighted image of the menu
// strip, kind 1 entries name the toolbar's normal and hot icon resources.
#pragma once

#include <windows.h>

#include "contract/interfaces.h"

enum : int { kImageMenuStrip = 0, kImageToolbarIcons = 1 };

struct COMMANDIMAGE {
    UINT command;
    int kind;
    int normal;  // strip index (kind 0) or icon resource id (kind 1)
    int hot;
};

// The entry for (command, kind); null when the command has none.
const COMMANDIMAGE* FindCommandImage(UINT command, int kind);

// Sent to the main window by a host menu that appends a host command: wParam the command id,
// lParam a MENUIMAGE to fill. Answers 1 when the command has a menu image.
inline constexpr UINT kMsgGetMenuImage = WM_APP + 0x40;
struct MENUIMAGE {
    VORNICIMAGES images;
    int image;
    int hotImage;
};
