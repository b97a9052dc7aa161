/*
 * Runs the page setup and print common dialogs for a PRINTSETTINGS block and keeps the last
 * printer's device-mode and device-names blocks between calls. RunPageSetup gives the dialog a
 * hook whose state holds a copy of the settings and of both fonts. The hook fills the custom
 * controls, opens the font dialog on request and copies texts and fonts into that copy on OK; only
 * a successful dialog writes the copy back. Both dialog loops retry without the kept printer after
 * a printer-change error, and Print hands out pointers into the settings and the last printer DC.
 */
#include "host/PageSetup.h"

#include <cmath>
#include <cstdio>

#include "host/resource.h"

namespace {

// The three dialog errors after which the dialog is shown again without the kept printer:
// device mode mismatch, printer not found, default printer changed.
bool IsPrinterChangeError(DWORD error) {
    return error == 0x1009 || error == 0x100B || error == 0x100C;
}

const int kTextControls[kPageTextCount] = {IDC_PS_HEADER_LEFT,  IDC_PS_HEADER_MIDDLE,
                                           IDC_PS_HEADER_RIGHT, IDC_PS_FOOTER_LEFT,
                                           IDC_PS_FOOTER_MIDDLE, IDC_PS_FOOTER_RIGHT};

// Longest header or footer text taken from the dialog, terminator included.
constexpr int kPageTextChars = 256;

// Null before WM_INITDIALOG has stored the property and after WM_DESTROY has removed it; the
// WM_COMMAND branch checks for that.
PAGESETUPHOOKSTATE* HookState(HWND dialog) {
    return reinterpret_cast<PAGESETUPHOOKSTATE*>(GetPropW(dialog, L"VornicPageSetup"));
}

// The stored height is in tenths of a point while the font dialog works in device units at the
// dialog's DPI, so the height is converted on the way in and on the way out; a cancelled font
// dialog leaves both the font and its label untouched.
void ChooseFontFor(HWND dialog, LOGFONTW* font, int label) {
    HDC dc = GetDC(dialog);
    int pixels = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(dialog, dc);
    LOGFONTW device = *font;
    device.lfHeight = FontHeightToDevice(font->lfHeight, pixels);
    CHOOSEFONTW choose = {};
    choose.lStructSize = sizeof(choose);
    choose.hwndOwner = dialog;
    choose.lpLogFont = &device;
    choose.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT;
    if (!ChooseFontW(&choose))
        return;
    device.lfHeight = FontHeightFromDevice(device.lfHeight, pixels);
    *font = device;
    SetDlgItemTextW(dialog, label, FontLabel(*font).c_str());
}

}  // namespace

LONG MarginToDialog(LONG value, bool metric) {
    // Example: 2540 hundredths of a millimetre (one inch) becomes 2540 x 1000 / 2540 = 1000
    // thousandths of an inch; the 64-bit product keeps large values from overflowing before the
    // division.
    return metric ? value : static_cast<LONG>(static_cast<long long>(value) * 1000 / 2540);
}

LONG MarginFromDialog(LONG value, bool metric) {
    return metric ? value : static_cast<LONG>(static_cast<long long>(value) * 2540 / 1000);
}

LONG FontHeightToDevice(LONG tenthsOfPoint, int pixelsPerInch) {
    // The negative result asks for a character height. Example: 120 tenths (12 pt) at 96 pixels
    // per inch gives -(120 x 96 / 720) = -16.
    return static_cast<LONG>(std::lround(-static_cast<double>(tenthsOfPoint) * pixelsPerInch / 720.0));
}

LONG FontHeightFromDevice(LONG deviceHeight, int pixelsPerInch) {
    if (pixelsPerInch <= 0)
        return 0;
    // Inverse of FontHeightToDevice: -16 at 96 pixels per inch gives 16 x 720 / 96 = 120 tenths;
    // integer division truncates.
    return static_cast<LONG>(-static_cast<long long>(deviceHeight) * 720 / pixelsPerInch);
}

std::wstring FontLabel(const LOGFONTW& font) {
    wchar_t text[LF_FACESIZE + 32] = {};
    swprintf(text, sizeof(text) / sizeof(text[0]), L"%lu pt. %ls",
             static_cast<unsigned long>(font.lfHeight / 10), font.lfFaceName);
    return text;
}

bool UserLocaleIsMetric() {
    wchar_t measure[4] = {};
    // A locale that cannot be read counts as metric; otherwise LOCALE_IMEASURE reads 0 for metric
    // and 1 for the US system.
    if (!GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, measure, 4))
        return true;
    return measure[0] == L'0';
}

CPrinterSetup::~CPrinterSetup() {
    ForgetPrinter();
    if (m_printerDc)
        DeleteDC(m_printerDc);
}

void CPrinterSetup::ForgetPrinter() {
    if (m_devMode)
        GlobalFree(m_devMode);
    if (m_devNames)
        GlobalFree(m_devNames);
    // Null blocks make the next dialog start from the default printer.
    m_devMode = m_devNames = nullptr;
}

UINT_PTR CALLBACK CPrinterSetup::PageSetupHook(HWND dialog, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* setup = reinterpret_cast<PAGESETUPDLGW*>(lParam);
            auto* state = reinterpret_cast<PAGESETUPHOOKSTATE*>(setup->lCustData);
            // Stored as a window property so that later messages, which carry no custom data, find
            // the state through HookState.
            SetPropW(dialog, L"VornicPageSetup", state);
            for (int i = 0; i < kPageTextCount; ++i) {
                // One character below the read buffer, so GetDlgItemTextW on OK never cuts a text
                // the edit control accepted.
                SendDlgItemMessageW(dialog, kTextControls[i], EM_LIMITTEXT, kPageTextChars - 1, 0);
                SetDlgItemTextW(dialog, kTextControls[i], state->settings->texts[i].c_str());
            }
            SetDlgItemTextW(dialog, IDC_PS_HEADER_FONT_LABEL,
                            FontLabel(state->headerFont).c_str());
            SetDlgItemTextW(dialog, IDC_PS_BODY_FONT_LABEL, FontLabel(state->bodyFont).c_str());
            return FALSE;
        }
        case WM_COMMAND: {
            PAGESETUPHOOKSTATE* state = HookState(dialog);
            if (!state || HIWORD(wParam) != BN_CLICKED)
                break;
            switch (LOWORD(wParam)) {
                case IDC_PS_HEADER_FONT:
                    ChooseFontFor(dialog, &state->headerFont, IDC_PS_HEADER_FONT_LABEL);
                    return TRUE;
                case IDC_PS_BODY_FONT:
                    ChooseFontFor(dialog, &state->bodyFont, IDC_PS_BODY_FONT_LABEL);
                    return TRUE;
                // Copies the edit texts and chosen fonts into the hook's settings, which is
                // RunPageSetup's copy; the caller's settings change only after the dialog itself
                // returns success.
                case IDOK:
                    for (int i = 0; i < kPageTextCount; ++i) {
                        wchar_t text[kPageTextChars] = {};
                        GetDlgItemTextW(dialog, kTextControls[i], text, kPageTextChars);
                        state->settings->texts[i] = text;
                    }
                    state->settings->headerFont = state->headerFont;
                    state->settings->bodyFont = state->bodyFont;
                    break;  // the dialog goes on with its own OK
            }
            break;
        }
        case WM_DESTROY:
            RemovePropW(dialog, L"VornicPageSetup");
            break;
    }
    return FALSE;
}

bool CPrinterSetup::RunPageSetup(HWND owner) {
    const bool inMetric = metric();
    // The texts and fonts change only on OK: the hook works on copies.
    PRINTSETTINGS edited = *m_settings;
    PAGESETUPHOOKSTATE state = {&edited, edited.headerFont, edited.bodyFont};
    // Each pass rebuilds the dialog structure from the printer blocks kept so far; a pass either
    // returns or, after a printer-change error, drops the printer and loops.
    for (;;) {
        PAGESETUPDLGW setup = {};
        setup.lStructSize = sizeof(setup);
        setup.hwndOwner = owner;
        setup.hDevMode = m_devMode;
        setup.hDevNames = m_devNames;
        setup.Flags = PSD_MARGINS | PSD_ENABLEPAGESETUPHOOK | PSD_ENABLEPAGESETUPTEMPLATE |
                      (inMetric ? PSD_INHUNDREDTHSOFMILLIMETERS : PSD_INTHOUSANDTHSOFINCHES);
        // Margins are stored in hundredths of a millimetre and converted to the unit chosen in
        // Flags.
        setup.rtMargin = {MarginToDialog(m_settings->margins.left, inMetric),
                          MarginToDialog(m_settings->margins.top, inMetric),
                          MarginToDialog(m_settings->margins.right, inMetric),
                          MarginToDialog(m_settings->margins.bottom, inMetric)};
        setup.hInstance = GetModuleHandleW(nullptr);
        setup.lpPageSetupTemplateName = MAKEINTRESOURCEW(IDD_PAGE_SETUP);
        setup.lpfnPageSetupHook = PageSetupHook;
        setup.lCustData = reinterpret_cast<LPARAM>(&state);
        BOOL ok = pageSetupDialog(&setup);
        // The dialog may have replaced the printer's blocks: keep whatever it hands back.
        m_devMode = setup.hDevMode;
        m_devNames = setup.hDevNames;
        if (ok) {
            edited.margins = {MarginFromDialog(setup.rtMargin.left, inMetric),
                              MarginFromDialog(setup.rtMargin.top, inMetric),
                              MarginFromDialog(setup.rtMargin.right, inMetric),
                              MarginFromDialog(setup.rtMargin.bottom, inMetric)};
            *m_settings = edited;
            return true;
        }
        // A cancelled dialog reports no extended error, which is not a printer-change error, so it
        // returns false.
        DWORD error = dialogError();
        if (!IsPrinterChangeError(error))
            return false;
        // Retry against the default printer after dropping the blocks that no longer match.
        ForgetPrinter();
    }
}

HRESULT CPrinterSetup::Print(HWND owner, VORNICPRINTSETTINGS* record) {
    if (!record)
        return E_FAIL;
    for (;;) {
        PRINTDLGW print = {};
        print.lStructSize = sizeof(print);
        print.hwndOwner = owner;
        print.hDevMode = m_devMode;
        print.hDevNames = m_devNames;
        print.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE | PD_USEDEVMODECOPIESANDCOLLATE |
                      (record->selection ? PD_SELECTION : PD_NOSELECTION);
        // Offered but not chosen: the selection radio button starts unselected.
        if (record->selection)
            print.Flags &= ~static_cast<DWORD>(PD_SELECTION);
        print.nCopies = 1;
        BOOL ok = printDialog(&print);
        m_devMode = print.hDevMode;
        m_devNames = print.hDevNames;
        if (ok) {
            // Only one printer DC is kept: the previous one is deleted when a new one arrives, so
            // record->printer stays usable until the next successful Print or this object's
            // destruction.
            if (m_printerDc)
                DeleteDC(m_printerDc);
            m_printerDc = print.hDC;
            record->printer = print.hDC;
            // The record points into the settings this object was built with rather than copying
            // them, so those settings must outlive the module's use of the record.
            record->margins = &m_settings->margins;
            record->headerFont = &m_settings->headerFont;
            record->bodyFont = &m_settings->bodyFont;
            record->headerLeft = m_settings->texts[kHeaderLeft].c_str();
            record->headerMiddle = m_settings->texts[kHeaderMiddle].c_str();
            record->headerRight = m_settings->texts[kHeaderRight].c_str();
            record->footerLeft = m_settings->texts[kFooterLeft].c_str();
            record->footerMiddle = m_settings->texts[kFooterMiddle].c_str();
            record->footerRight = m_settings->texts[kFooterRight].c_str();
            // PD_SELECTION comes back set only when the user picked the selection range.
            record->selection = (print.Flags & PD_SELECTION) != 0;
            return S_OK;
        }
        if (!IsPrinterChangeError(dialogError()))
            return E_FAIL;
        ForgetPrinter();
    }
}
