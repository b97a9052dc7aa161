// How long catalog operations report what they are doing.
//
// The core never posts window messages: the Win32 dialogs implement this interface with the
// WM_USER+2 messages of their page, the command line with a progress line on stderr. Texts are
// valid only during the call.
#pragma once

#include <cstdint>

class IProgressObserver {
public:
    virtual ~IProgressObserver() = default;
    // A new status line, e.g. "Checking and repairing disk table...".
    virtual void OnStatusText(const char16_t* text) = 0;
    // Progress position from 0 to 1000.
    virtual void OnProgress(uint32_t position) = 0;
    // An error the user should see.
    virtual void OnErrorText(const char16_t* text) = 0;
};
