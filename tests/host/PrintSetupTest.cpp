// Page setup and printing: margin units, the retry after a changed printer, cancelling, the
// hook's fields and fonts, the print settings record, and the Options sheet.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include "host/OptionsDlg.h"
#include "host/PageSetup.h"
#include "host/resource.h"
#include "tests/host/TestApp.h"

namespace {

// Margins are stored in hundredths of a millimetre. The metric dialog shows them as they are, and
// the imperial one shows thousandths of an inch. For example, 1905 shows as 750 and comes back as
// 1905. But 1000 shows as 393 (1000 / 2.54 = 393.7, cut down) and comes back as 998 (393 × 2.54 =
// 998.2), so a round trip can lose a little.
TEST(PageSetup, MarginUnits) {
    struct Case {
        LONG stored;
        bool metric;
        LONG shown;
        LONG back;
    } cases[] = {
        {1905, true, 1905, 1905}, {1905, false, 750, 1905}, {2540, false, 1000, 2540},
        {0, false, 0, 0},         {1000, false, 393, 998},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MarginToDialog(c.stored, c.metric), c.shown) << c.stored << " " << c.metric;
        EXPECT_EQ(MarginFromDialog(c.shown, c.metric), c.back) << c.stored << " " << c.metric;
    }
}

// Heights here are in tenths of a point and become negative device heights, rounded: 80 at 96 dpi
// is 8 × 96 / 72 = 10.67, so -11. Going back, 13 pixels at 120 dpi is 13 × 72 / 120 = 7.8 points,
// so 78. The label drops the tenths, so 85 reads as 8 pt.
TEST(PageSetup, FontHeightsAndLabels) {
    EXPECT_EQ(FontHeightToDevice(80, 96), -11);
    EXPECT_EQ(FontHeightToDevice(100, 120), -17);
    EXPECT_EQ(FontHeightFromDevice(-16, 96), 120);
    EXPECT_EQ(FontHeightFromDevice(-13, 120), 78);
    LOGFONTW font = {};
    font.lfHeight = 85;
    lstrcpyW(font.lfFaceName, L"Tahoma");
    EXPECT_EQ(FontLabel(font), L"8 pt. Tahoma");
}

// Routes CPrinterSetup's dialog calls to the test. Each page setup dialog is recorded, and the
// extended error after a failed dialog is taken from errors, oldest first.
struct PageSetupTest : ::testing::Test {
    PRINTSETTINGS settings;
    CPrinterSetup printer{&settings};
    std::vector<PAGESETUPDLGW> calls;
    std::vector<DWORD> errors;  // answered in turn after each failed dialog

    void Answer(std::function<BOOL(PAGESETUPDLGW*)> dialog) {
        printer.pageSetupDialog = [this, dialog](PAGESETUPDLGW* setup) {
            // The copy is taken before the answer runs, so calls shows what RunPageSetup passed
            // in, not what the answer wrote back.
            calls.push_back(*setup);
            return dialog(setup);
        };
        printer.dialogError = [this] {
            // An empty queue answers 0, and then RunPageSetup shows no further dialog, so a test
            // that sets no errors sees a single dialog.
            DWORD error = errors.empty() ? 0 : errors.front();
            if (!errors.empty())
                errors.erase(errors.begin());
            return error;
        };
    }
};

// In each locale the dialog gets the stored 1905 in that locale's unit, with the matching unit
// flag and the custom template. On cancel, the margins written into the structure are dropped and
// the stored ones stay at 1905.
TEST_F(PageSetupTest, CancellingChangesNothingInEitherLocale) {
    for (bool metric : {true, false}) {
        printer.metric = [metric] { return metric; };
        calls.clear();
        Answer([](PAGESETUPDLGW* setup) {
            setup->rtMargin = {1, 2, 3, 4};
            return FALSE;
        });
        EXPECT_FALSE(printer.RunPageSetup(nullptr));
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].rtMargin.left, metric ? 1905 : 750);
        EXPECT_NE(calls[0].Flags & (metric ? PSD_INHUNDREDTHSOFMILLIMETERS
                                           : PSD_INTHOUSANDTHSOFINCHES),
                  0u);
        EXPECT_EQ(calls[0].lpPageSetupTemplateName, MAKEINTRESOURCEW(IDD_PAGE_SETUP));
        EXPECT_EQ(settings.margins.left, 1905);
        EXPECT_EQ(settings.margins.bottom, 1905);
    }
}

// An imperial OK converts each side back: 1000 thousandths of an inch is 2540, 500 is 1270, 750 is
// 1905 and 0 stays 0.
TEST_F(PageSetupTest, ChosenMarginsAreStoredInHundredthsOfAMillimetre) {
    printer.metric = [] { return false; };
    Answer([](PAGESETUPDLGW* setup) {
        setup->rtMargin = {1000, 500, 750, 0};
        return TRUE;
    });
    EXPECT_TRUE(printer.RunPageSetup(nullptr));
    EXPECT_EQ(settings.margins.left, 2540);
    EXPECT_EQ(settings.margins.top, 1270);
    EXPECT_EQ(settings.margins.right, 1905);
    EXPECT_EQ(settings.margins.bottom, 0);
}

// Three of these error codes after a failed dialog make RunPageSetup show the dialog again with no
// device mode. The other code and 0 end after one dialog and keep the returned device mode handle
// in the printer.
TEST_F(PageSetupTest, APrinterChangeShowsTheDialogAgainWithoutTheKeptPrinter) {
    struct Case {
        DWORD error;
        size_t dialogs;
    } cases[] = {{0x1009, 2}, {0x100B, 2}, {0x100C, 2}, {0x1008, 1}, {0, 1}};
    for (const Case& c : cases) {
        calls.clear();
        errors = {c.error};
        int shown = 0;
        // The first answer hands back a new device mode handle and fails, as after a printer
        // change. The second cancels, so at most two dialogs are shown.
        Answer([&shown](PAGESETUPDLGW* setup) {
            if (shown++ == 0) {
                setup->hDevMode = GlobalAlloc(GMEM_MOVEABLE, 16);
                return FALSE;
            }
            return FALSE;  // the user cancels the second time
        });
        // The result is not checked; only the number of dialogs and the device mode passed to the
        // second one matter.
        printer.RunPageSetup(nullptr);
        EXPECT_EQ(calls.size(), c.dialogs) << std::hex << c.error;
        if (calls.size() == 2)
            EXPECT_EQ(calls[1].hDevMode, nullptr) << std::hex << c.error;
        else
            EXPECT_NE(printer.DevMode(), nullptr) << "kept for the next time";
    }
}

// The hook runs as a modeless dialog on the real template. Its init parameter is the
// PAGESETUPDLGW, whose lCustData points at the hook state holding the settings and the header and
// body fonts to show.
TEST(PageSetupHook, FillsTheFieldsAndTakesThemBackOnOk) {
    PRINTSETTINGS settings;
    settings.texts[kHeaderLeft] = L"Vornic catalogs";
    settings.texts[kFooterMiddle] = L"Disk 3";
    settings.bodyFont.lfHeight = 120;
    PAGESETUPHOOKSTATE state = {&settings, settings.headerFont, settings.bodyFont};
    PAGESETUPDLGW setup = {};
    setup.lStructSize = sizeof(setup);
    setup.lCustData = reinterpret_cast<LPARAM>(&state);
    HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PAGE_SETUP),
                                     nullptr, reinterpret_cast<DLGPROC>(CPrinterSetup::PageSetupHook),
                                     reinterpret_cast<LPARAM>(&setup));
    ASSERT_NE(dialog, nullptr);
    auto text = [dialog](int id) {
        wchar_t buffer[300] = {};
        GetDlgItemTextW(dialog, id, buffer, 300);
        return std::wstring(buffer);
    };
    // Unset texts show empty, except the right footer, which shows the default [Page #]. The
    // header font's default of 80 tenths labels as 8 pt., and the body's 120 as 12 pt.
    struct Case {
        int id;
        const wchar_t* text;
    } cases[] = {
        {IDC_PS_HEADER_LEFT, L"Vornic catalogs"}, {IDC_PS_HEADER_MIDDLE, L""},
        {IDC_PS_HEADER_RIGHT, L""},               {IDC_PS_FOOTER_LEFT, L""},
        {IDC_PS_FOOTER_MIDDLE, L"Disk 3"},        {IDC_PS_FOOTER_RIGHT, L"[Page #]"},
        {IDC_PS_HEADER_FONT_LABEL, L"8 pt. Tahoma"}, {IDC_PS_BODY_FONT_LABEL, L"12 pt. Tahoma"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.id), c.text) << c.id;
    // Editing a field leaves the settings alone. Pressing OK copies the fields back, so the
    // untouched left header keeps its text.
    SetDlgItemTextW(dialog, IDC_PS_HEADER_RIGHT, L"2006");
    EXPECT_EQ(settings.texts[kHeaderRight], L"") << "nothing changes before OK";
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(settings.texts[kHeaderRight], L"2006");
    EXPECT_EQ(settings.texts[kHeaderLeft], L"Vornic catalogs");
    DestroyWindow(dialog);
}

// Print hides page numbers and print to file, and hides the selection choice when the record
// offers none. It then fills the record from the chosen printer and the settings.
TEST(PrintDialog, FillsTheRecordFromThePrinterAndTheSettings) {
    PRINTSETTINGS settings;
    settings.texts[kHeaderMiddle] = L"Catalog list";
    CPrinterSetup printer(&settings);
    std::vector<DWORD> flags;
    BOOL confirm = TRUE;
    bool chooseSelection = false;
    // The answer records the flags Print passed, then either cancels or returns a memory DC as the
    // printer, adding PD_SELECTION when the case chooses it.
    printer.printDialog = [&](PRINTDLGW* print) {
        flags.push_back(print->Flags);
        if (!confirm)
            return FALSE;
        print->hDC = CreateCompatibleDC(nullptr);
        if (chooseSelection)
            print->Flags |= PD_SELECTION;
        return TRUE;
    };
    printer.dialogError = [] { return DWORD(0); };
    struct Case {
        const char* what;
        BOOL offerSelection;
        bool choose;
        BOOL confirm;
        HRESULT result;
        BOOL selection;
    } cases[] = {
        {"no selection", FALSE, false, TRUE, S_OK, FALSE},
        {"selection offered, all printed", TRUE, false, TRUE, S_OK, FALSE},
        {"selection chosen", TRUE, true, TRUE, S_OK, TRUE},
        {"cancelled", TRUE, false, FALSE, E_FAIL, TRUE},
    };
    for (const Case& c : cases) {
        flags.clear();
        confirm = c.confirm;
        chooseSelection = c.choose;
        VORNICPRINTSETTINGS record = {};
        record.selection = c.offerSelection;
        EXPECT_EQ(printer.Print(nullptr, &record), c.result) << c.what;
        ASSERT_EQ(flags.size(), 1u) << c.what;
        EXPECT_EQ((flags[0] & PD_NOSELECTION) != 0, !c.offerSelection) << c.what;
        EXPECT_NE(flags[0] & PD_NOPAGENUMS, 0u) << c.what;
        EXPECT_NE(flags[0] & PD_HIDEPRINTTOFILE, 0u) << c.what;
        // selection comes back TRUE only when the user chose it. A cancelled print returns E_FAIL
        // and leaves the field as it was passed.
        EXPECT_EQ(record.selection, c.selection) << c.what;
        // On success, margins points at the settings' own margins (1905), and the header font and
        // texts carry the settings' values, including the default right footer.
        if (c.result == S_OK) {
            EXPECT_NE(record.printer, nullptr) << c.what;
            EXPECT_EQ(record.margins, &settings.margins) << c.what;
            EXPECT_EQ(record.margins->left, 1905) << c.what;
            EXPECT_EQ(record.headerFont->lfHeight, 80) << c.what;
            EXPECT_STREQ(record.headerMiddle, L"Catalog list") << c.what;
            EXPECT_STREQ(record.footerRight, L"[Page #]") << c.what;
        }
    }
}

// The sheet is modeless so the test can read its page. Here doubleClickProp 1 checks the
// open-and-properties button and clears the open-folders one.
TEST(OptionsSheet, ShowsTheValuesAndHandsBackTheChangedOnes) {
    OPTIONSSHEETSTATE state;
    state.values.showGrid = 0;
    state.values.doubleClickProp = 1;
    state.values.checkVersion = 1;
    HWND sheet = CreateOptionsSheet(nullptr, &state);
    ASSERT_NE(sheet, nullptr);
    wchar_t title[64] = {};
    GetWindowTextW(sheet, title, 64);
    EXPECT_STREQ(title, L"Options");
    HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    ASSERT_NE(page, nullptr);
    struct Case {
        int id;
        const wchar_t* text;
        UINT checked;
    } cases[] = {
        {IDC_OPT_SHOW_GRID, L"Show &grid in folder views", BST_UNCHECKED},
        {IDC_OPT_OPEN_FOLDERS, L"Double-click to open &folders", BST_UNCHECKED},
        {IDC_OPT_OPEN_AND_PROPERTIES, L"Double-click to open folders and show &properties",
         BST_CHECKED},
        {IDC_OPT_CHECK_VERSION, L"Automatically &check for new program version", BST_CHECKED},
    };
    for (const Case& c : cases) {
        wchar_t text[128] = {};
        GetDlgItemTextW(page, c.id, text, 128);
        EXPECT_STREQ(text, c.text) << c.id;
        EXPECT_EQ(IsDlgButtonChecked(page, c.id), c.checked) << c.id;
    }
    // Clicking the grid box and the open-folders button should give showGrid 1 and doubleClickProp
    // 0, while checkVersion stays 1.
    SendDlgItemMessageW(page, IDC_OPT_SHOW_GRID, BM_CLICK, 0, 0);
    SendDlgItemMessageW(page, IDC_OPT_OPEN_FOLDERS, BM_CLICK, 0, 0);
    EXPECT_FALSE(state.changed);
    SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    // Pumping lets the sheet finish handling OK before the state is read; before that, changed is
    // still false.
    PumpMessages();
    EXPECT_TRUE(state.changed);
    EXPECT_EQ(state.values.showGrid, 1u);
    EXPECT_EQ(state.values.doubleClickProp, 0u);
    EXPECT_EQ(state.values.checkVersion, 1u);
    // Handling OK may already have destroyed the sheet, so it is destroyed here only if it still
    // exists.
    if (IsWindow(sheet))
        DestroyWindow(sheet);
}

// A default state has checkVersion 1. The click changes only the button, and Cancel hands nothing
// back, so changed stays false.
TEST(OptionsSheet, CancelKeepsTheValues) {
    OPTIONSSHEETSTATE state;
    HWND sheet = CreateOptionsSheet(nullptr, &state);
    ASSERT_NE(sheet, nullptr);
    HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    SendDlgItemMessageW(page, IDC_OPT_CHECK_VERSION, BM_CLICK, 0, 0);
    SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    PumpMessages();
    EXPECT_FALSE(state.changed);
    EXPECT_EQ(state.values.checkVersion, 1u);
    if (IsWindow(sheet))
        DestroyWindow(sheet);
}

}  // namespace
