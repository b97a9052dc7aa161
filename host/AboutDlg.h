// The About box (dialog 100): the program's version and one line per installed catalog module.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "contract/interfaces.h"

// The program's own version and build, shown as "Version 3.0.1 (Build 874)".
inline constexpr int kProgramVersion[3] = {3, 0, 1};
inline constexpr int kProgramBuild = 874;

std::wstring FormatProgramVersion();

// "<name>    Version <a>.<b>.<c> (Build <n>)" for every module that answers both GetVersion
// and GetName, in list order; a, b, c are the top three bytes of the packed version.
std::vector<std::wstring> FormatModuleLines(const std::vector<IVornicCatalog*>& modules);

class CAboutDlg {
public:
    explicit CAboutDlg(const std::vector<IVornicCatalog*>& modules) : m_modules(modules) {}

    INT_PTR DoModal(HWND owner);
    // The same dialog without a modal loop, for callers that drive it with messages; the
    // caller destroys the window, and this object must outlive it.
    HWND Create(HWND owner);

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog(HWND dialog);

    const std::vector<IVornicCatalog*>& m_modules;
    bool m_modal = true;
};
