/*
 * Runs the Options property sheet with its single General page, modally or modelessly, over an
 * OPTIONSSHEETSTATE the caller provides. RunSheet passes the state through the page's lParam. The
 * page procedure stores it on WM_INITDIALOG and fills the three controls from it. On Apply or OK
 * it writes all three control states back and sets changed. ShowOptionsSheet works on a copy and
 * copies it back only when changed was set.
 */
#include "host/OptionsDlg.h"

#include <commctrl.h>
#include <prsht.h>

#include "host/resource.h"

namespace {

INT_PTR CALLBACK GeneralPageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* sheetPage = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
            auto* state = reinterpret_cast<OPTIONSSHEETSTATE*>(sheetPage->lParam);
            // Kept in DWLP_USER because later messages carry no pointer to the state; the
            // PSN_APPLY branch reads it back from there.
            SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
            CheckDlgButton(page, IDC_OPT_SHOW_GRID,
                           state->values.showGrid ? BST_CHECKED : BST_UNCHECKED);
            CheckRadioButton(page, IDC_OPT_OPEN_FOLDERS, IDC_OPT_OPEN_AND_PROPERTIES,
                             state->values.doubleClickProp ? IDC_OPT_OPEN_AND_PROPERTIES
                                                           : IDC_OPT_OPEN_FOLDERS);
            CheckDlgButton(page, IDC_OPT_CHECK_VERSION,
                           state->values.checkVersion ? BST_CHECKED : BST_UNCHECKED);
            return TRUE;
        }
        case WM_COMMAND:
            // Any click on a control can change a value: offer Apply.
            SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
            return TRUE;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header->code != PSN_APPLY)
                break;
            auto* state =
                reinterpret_cast<OPTIONSSHEETSTATE*>(GetWindowLongPtrW(page, DWLP_USER));
            // Built fresh from the controls so every field reflects the page as it stands, not the
            // values it opened with.
            OPTIONSETTINGS values;
            values.showGrid = IsDlgButtonChecked(page, IDC_OPT_SHOW_GRID) == BST_CHECKED;
            values.doubleClickProp =
                IsDlgButtonChecked(page, IDC_OPT_OPEN_AND_PROPERTIES) == BST_CHECKED;
            values.checkVersion = IsDlgButtonChecked(page, IDC_OPT_CHECK_VERSION) == BST_CHECKED;
            state->values = values;
            state->changed = true;
            SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        }
    }
    return FALSE;
}

// A modal sheet returns PropertySheetW's result; with modeless set, the same call returns the
// sheet's window handle, which CreateOptionsSheet casts back.
INT_PTR RunSheet(HWND owner, OPTIONSSHEETSTATE* state, bool modeless) {
    PROPSHEETPAGEW page = {};
    page.dwSize = sizeof(page);
    page.hInstance = GetModuleHandleW(nullptr);
    page.pszTemplate = MAKEINTRESOURCEW(IDD_OPTIONS_GENERAL);
    page.pfnDlgProc = GeneralPageProc;
    page.lParam = reinterpret_cast<LPARAM>(state);
    PROPSHEETHEADERW header = {};
    header.dwSize = sizeof(header);
    header.dwFlags = PSH_PROPSHEETPAGE | (modeless ? PSH_MODELESS : 0);
    header.hwndParent = owner;
    header.hInstance = page.hInstance;
    header.pszCaption = L"Options";
    header.nPages = 1;
    header.ppsp = &page;
    return PropertySheetW(&header);
}

}  // namespace

bool ShowOptionsSheet(HWND owner, OPTIONSETTINGS* options) {
    OPTIONSSHEETSTATE state;
    state.values = *options;
    // The return value is ignored and the outcome comes from changed alone: once Apply has run it
    // stays true, so Apply followed by Cancel still reports the applied values.
    RunSheet(owner, &state, false);
    if (!state.changed)
        return false;
    *options = state.values;
    return true;
}

HWND CreateOptionsSheet(HWND owner, OPTIONSSHEETSTATE* state) {
    return reinterpret_cast<HWND>(RunSheet(owner, state, true));
}
