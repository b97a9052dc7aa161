// Win32: the scan's worker thread and the messages it sends to the scan page.
//
// The page receives WM_USER+1 with wParam one of the codes below. Codes 0, 1 and 3 are sent
// (SendMessageW), so a text in lParam is valid only while the page handles the message;
// code 4 is posted once, when the scan has ended and its file table is closed.
#pragma once

#include <windows.h>

#include <cstdint>

#include "module/scan/scan_options.h"

class CCatalogDatabase;

inline constexpr UINT kScanMessage = WM_USER + 1;
enum : WPARAM {
    kScanCodeFolder = 0,  // lParam: const wchar_t*, the folder's path relative to the source
    kScanCodeFiles = 1,   // lParam: files catalogued so far
    kScanCodeProgress = 2,  // lParam: progress position (page side only; the scan never sends it)
    kScanCodeError = 3,     // lParam: const wchar_t*, the error text
    kScanCodeDone = 4,      // lParam: the new disk's id, or 0 when no disk row was added
};

// What the scan page hands its worker; it must outlive the thread (the page keeps it until
// it has received code 4).
struct SCANTHREADBLOCK {
    HWND window = nullptr;  // the scan page
    const SCANOPTIONS* options = nullptr;
    CCatalogDatabase* database = nullptr;
};

// Starts ScanThreadProc on a thread of its own with a 64 KiB stack. The page clears the scan's
// cancel and busy flags before; false when no thread could be started (nothing is posted then).
bool StartScanThread(SCANTHREADBLOCK* block);

// The worker: holds the busy flag at 1, runs the scan, closes the new file table, posts code 4
// with the disk id, and drops the busy flag.
void __cdecl ScanThreadProc(void* block);
