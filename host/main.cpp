// Entry point of Vornic.exe.
#include <windows.h>

#include "host/VornicApp.h"

// ExitInstance runs even when InitInstance fails, undoing whichever start-up steps succeeded.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    CVornicApp app;
    int code = 0;
    if (app.InitInstance())
        code = app.Run();
    app.ExitInstance();
    return code;
}
