/*
 * Fills the About box with the program's version line and one list line per catalog module, and
 * runs the same dialog either modally or modeless through one dialog procedure. DoModal and Create
 * record the mode in m_modal and pass the object as the creation parameter. DialogProc stores that
 * pointer in DWLP_USER at WM_INITDIALOG and reads it back for every later message, so OK or Cancel
 * ends a modal dialog with EndDialog and destroys a modeless one.
 */
#include "host/AboutDlg.h"

#include "host/resource.h"

namespace {

// The four blanks between a module's name and its version are part of the line's layout.
constexpr wchar_t kModuleVersionSeparator[] = L"    ";

// For example, VersionText(3, 0, 1, 874) gives "Version 3.0.1 (Build 874)".
std::wstring VersionText(int major, int minor, int release, int build) {
    return L"Version " + std::to_wstring(major) + L"." + std::to_wstring(minor) + L"." +
           std::to_wstring(release) + L" (Build " + std::to_wstring(build) + L")";
}

}  // namespace

std::wstring FormatProgramVersion() {
    return VersionText(kProgramVersion[0], kProgramVersion[1], kProgramVersion[2], kProgramBuild);
}

std::vector<std::wstring> FormatModuleLines(const std::vector<IVornicCatalog*>& modules) {
    std::vector<std::wstring> lines;
    for (IVornicCatalog* module : modules) {
        DWORD version = 0;
        DWORD build = 0;
        LPCWSTR name = nullptr;
        // A module that fails either query is skipped, and the modules after it still get their
        // lines.
        if (FAILED(module->GetVersion(&version, &build)))
            continue;
        if (FAILED(module->GetName(&name)) || !name)
            continue;
        // The packed version 0x03000100 gives 3.0.1, because bytes are taken from the top down and
        // the lowest byte is not shown.
        lines.push_back(std::wstring(name) + kModuleVersionSeparator +
                        VersionText((version >> 24) & 0xFF, (version >> 16) & 0xFF,
                                    (version >> 8) & 0xFF, static_cast<int>(build)));
    }
    return lines;
}

INT_PTR CAboutDlg::DoModal(HWND owner) {
    m_modal = true;
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ABOUTBOX), owner,
                           DialogProc, reinterpret_cast<LPARAM>(this));
}

HWND CAboutDlg::Create(HWND owner) {
    m_modal = false;
    return CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ABOUTBOX), owner,
                              DialogProc, reinterpret_cast<LPARAM>(this));
}

void CAboutDlg::OnInitDialog(HWND dialog) {
    SetDlgItemTextW(dialog, IDC_ABOUT_VERSION, FormatProgramVersion().c_str());
    HWND list = GetDlgItem(dialog, IDC_ABOUT_MODULES);
    for (const std::wstring& line : FormatModuleLines(m_modules))
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

INT_PTR CALLBACK CAboutDlg::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        reinterpret_cast<CAboutDlg*>(lParam)->OnInitDialog(dialog);
        return TRUE;
    }
    // Messages that arrive before WM_INITDIALOG find DWLP_USER still zero, so self is null and
    // they fall through to FALSE for default handling.
    auto* self = reinterpret_cast<CAboutDlg*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (self && message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        // The mode comes from whichever of DoModal or Create opened the dialog; EndDialog only
        // applies to a dialog run by DialogBoxParamW.
        if (self->m_modal)
            EndDialog(dialog, LOWORD(wParam));
        else
            DestroyWindow(dialog);
        return TRUE;
    }
    return FALSE;
}
