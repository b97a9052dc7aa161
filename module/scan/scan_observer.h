// What a running scan reports to whoever shows its progress.
//
// The Win32 scan thread turns these calls into WM_USER+1 messages sent to the scan page
// (codes 0, 1 and 3); the command line draws a progress line. Calls come on the scanning
// thread, one after the other; texts are valid only during the call.
#pragma once

#include <cstdint>

class IScanObserver {
public:
    virtual ~IScanObserver() = default;
    // About to walk a folder: its path relative to the source, ending in a backslash.
    virtual void OnEnterFolder(const char16_t* relativePath) = 0;
    // Files accepted so far; reported right after every OnEnterFolder.
    virtual void OnFileCount(uint32_t files) = 0;
    // The scan failed with this text; never reported once the scan has been cancelled.
    virtual void OnError(const char16_t* text) = 0;
};
