#include <windows.h>

#include "cli/scan_cancel.h"
#include "module/scan/catalog_manager.h"

namespace {

BOOL WINAPI OnConsoleControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
    g_scanCancel = 1;
    return TRUE;  // handled: the process goes on and ends the scan in order
}

}  // namespace

void InstallScanCancelHandler() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

void RemoveScanCancelHandler() { SetConsoleCtrlHandler(OnConsoleControl, FALSE); }
