// Page setup and the print dialog: margins, header and footer texts and fonts of the print
// settings, and the printer chosen last (kept while the program runs).
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <functional>
#include <string>

#include "contract/interfaces.h"
#include "host/Settings.h"

// Margins as the page setup dialog shows them: hundredths of a millimetre in a metric locale,
// else thousandths of an inch (value x 1000 / 2540), and back (value x 2540 / 1000).
LONG MarginToDialog(LONG hundredthsOfMillimetre, bool metric);
LONG MarginFromDialog(LONG dialogValue, bool metric);
// A font height in tenths of a point to a device height for the font dialog and back.
LONG FontHeightToDevice(LONG tenthsOfPoint, int pixelsPerInch);
LONG FontHeightFromDevice(LONG deviceHeight, int pixelsPerInch);
// "%lu pt. %s": the font label of the page setup dialog.
std::wstring FontLabel(const LOGFONTW& font);
// True when the user's locale measures in metric units.
bool UserLocaleIsMetric();

class CPrinterSetup {
public:
    explicit CPrinterSetup(PRINTSETTINGS* settings) : m_settings(settings) {}
    CPrinterSetup(const CPrinterSetup&) = delete;
    CPrinterSetup& operator=(const CPrinterSetup&) = delete;
    ~CPrinterSetup();

    // The page setup dialog (template 1546 with its hook); true when the user chose OK.
    bool RunPageSetup(HWND owner);
    // The print dialog; on OK fills the record from the printer and the settings.
    HRESULT Print(HWND owner, VORNICPRINTSETTINGS* record);

    HGLOBAL DevMode() const { return m_devMode; }
    HGLOBAL DevNames() const { return m_devNames; }

    // Seams for tests: the dialogs, their error code and the locale's measurement system.
    std::function<BOOL(PAGESETUPDLGW*)> pageSetupDialog = PageSetupDlgW;
    std::function<BOOL(PRINTDLGW*)> printDialog = PrintDlgW;
    std::function<DWORD()> dialogError = CommDlgExtendedError;
    std::function<bool()> metric = UserLocaleIsMetric;

    // The hook of the page setup dialog, public so that tests can drive the template.
    static UINT_PTR CALLBACK PageSetupHook(HWND dialog, UINT message, WPARAM wParam,
                                           LPARAM lParam);

private:
    void ForgetPrinter();

    PRINTSETTINGS* m_settings;
    HGLOBAL m_devMode = nullptr;
    HGLOBAL m_devNames = nullptr;
    HDC m_printerDc = nullptr;
};

// What the hook works on while the dialog is up.
struct PAGESETUPHOOKSTATE {
    PRINTSETTINGS* settings;
    LOGFONTW headerFont;
    LOGFONTW bodyFont;
};
