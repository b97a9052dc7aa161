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
    // Writing the catalog failed (error: the Win32 code of the failed write, e.g. disk full)
    // and ended the scan. The catalog keeps the itemsWritten items recorded before the
    // failure; readable says whether they read back as they are (false: its indexes could not
    // be written either, and the catalog needs repair). Reported whether or not the scan was
    // cancelled, since the catalog is incomplete either way. Returning false has the failure
    // reported through OnError with the scan's own text instead (not after a cancel).
    virtual bool OnWriteFailed(uint32_t error, uint32_t itemsWritten, bool readable) {
        (void)error;
        (void)itemsWritten;
        (void)readable;
        return false;
    }
};
