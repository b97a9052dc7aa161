// The host's own settings: the frame's placement and bars (section "Position"), the three
// options (section "Options") and the print settings (section "Printer"), each with its default,
// read from and written to the current user's settings keys.
#pragma once

#include <windows.h>

#include <string>

// "Software\Ostrel\Vornic": the host's key below which its sections live.
std::wstring HostSettingsPath();

struct FRAMESETTINGS {
    DWORD zoomed = 0;
    DWORD width = 500;
    DWORD height = 400;
    DWORD left = 0;  // signed coordinates kept in a DWORD, as stored
    DWORD top = 0;
    DWORD showToolBar = 1;
    DWORD showStatusBar = 1;
    DWORD showTreeBar = 1;
    DWORD showSearchBar = 0;
    DWORD treeBarWidth = 200;
    DWORD searchBarWidth = 200;
};

struct OPTIONSETTINGS {
    DWORD showGrid = 0;
    DWORD checkVersion = 1;
    DWORD doubleClickProp = 1;
};

// Indexes of the six header and footer texts, in the order of the print settings record.
enum { kHeaderLeft, kHeaderMiddle, kHeaderRight, kFooterLeft, kFooterMiddle, kFooterRight,
       kPageTextCount };
extern const wchar_t* const kPageTextNames[kPageTextCount];

struct PRINTSETTINGS {
    // Hundredths of a millimetre: left, top, right, bottom.
    RECT margins = {1905, 1905, 1905, 1905};
    // Height fields in tenths of a point.
    LOGFONTW headerFont = {};
    LOGFONTW bodyFont = {};
    std::wstring texts[kPageTextCount];
    PRINTSETTINGS();
};

// Readers start from the defaults above and take every value that is stored with the right
// type and size; a section that cannot be opened leaves the defaults. Writers skip a section
// that cannot be opened. hostPath is the key of HostSettingsPath() or a test's own.
void ReadFrameSettings(const std::wstring& hostPath, FRAMESETTINGS* settings);
void WriteFrameSettings(const std::wstring& hostPath, const FRAMESETTINGS& settings);
void ReadOptionSettings(const std::wstring& hostPath, OPTIONSETTINGS* settings);
void WriteOptionSettings(const std::wstring& hostPath, const OPTIONSETTINGS& settings);
void ReadPrintSettings(const std::wstring& hostPath, PRINTSETTINGS* settings);
void WritePrintSettings(const std::wstring& hostPath, const PRINTSETTINGS& settings);
