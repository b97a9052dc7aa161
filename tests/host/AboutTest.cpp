// The About box: its version line and the list of installed catalog modules.
#include <gtest/gtest.h>

#include "host/AboutDlg.h"
#include "host/resource.h"
#include "tests/host/TestCatalog.h"

namespace {

// Returns a control's text, cut to 255 characters.
std::wstring ControlText(HWND dialog, int id) {
    wchar_t text[256] = {};
    GetDlgItemTextW(dialog, id, text, 256);
    return text;
}

std::vector<std::wstring> ListLines(HWND list) {
    std::vector<std::wstring> lines;
    LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // LB_GETTEXTLEN excludes the terminator, which LB_GETTEXT writes into the string's own
        // terminating slot.
        std::wstring line(SendMessageW(list, LB_GETTEXTLEN, i, 0), L'\0');
        SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
        lines.push_back(line);
    }
    return lines;
}

TEST(About, ProgramVersionLine) {
    EXPECT_EQ(FormatProgramVersion(), L"Version 3.0.1 (Build 874)");
}

TEST(About, ModuleLinesLeaveOutModulesThatDoNotAnswer) {
    CTestCatalog vezu;
    CTestCatalog noVersion;
    noVersion.name = L"No Version";
    noVersion.versionResult = E_NOTIMPL;
    CTestCatalog noName;
    noName.name = L"No Name";
    noName.nameResult = E_FAIL;
    CTestCatalog wide;
    wide.name = L"Wide";
    wide.version = 0xFFFEFDFC;  // the lowest byte is not part of the shown version
    wide.build = 0;

    // No modules give no lines.
    EXPECT_EQ(FormatModuleLines({}), std::vector<std::wstring>{});
    EXPECT_EQ(FormatModuleLines({&vezu}),
              std::vector<std::wstring>{L"Vezu Darus    Version 3.0.1 (Build 866)"});
    // Modules whose name or version call fails are dropped. The rest keep their order, each line
    // being the name, four spaces and the version text.
    EXPECT_EQ(FormatModuleLines({&noVersion, &wide, &noName, &vezu}),
              (std::vector<std::wstring>{L"Wide    Version 255.254.253 (Build 0)",
                                         L"Vezu Darus    Version 3.0.1 (Build 866)"}));
}

TEST(About, DialogShowsTitleVersionAndModuleList) {
    CTestCatalog vezu;
    CTestCatalog noVersion;
    noVersion.name = L"Broken";
    noVersion.versionResult = E_FAIL;
    std::vector<IVornicCatalog*> modules = {&noVersion, &vezu};
    CAboutDlg about(modules);
    // Create returns the dialog window at once, so its controls can be read before it is closed.
    HWND dialog = about.Create(nullptr);
    ASSERT_NE(dialog, nullptr);

    wchar_t title[64] = {};
    GetWindowTextW(dialog, title, 64);
    EXPECT_STREQ(title, L"About Vornic 2006");
    EXPECT_EQ(ControlText(dialog, IDC_ABOUT_VERSION), L"Version 3.0.1 (Build 874)");
    // The module whose version call fails is left out here, just as FormatModuleLines drops it.
    EXPECT_EQ(ListLines(GetDlgItem(dialog, IDC_ABOUT_MODULES)),
              std::vector<std::wstring>{L"Vezu Darus    Version 3.0.1 (Build 866)"});

    // The caption of the list, found among the dialog's static texts.
    bool captionFound = false;
    // The caption is looked for by its text among all child windows.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t text[64] = {};
        GetWindowTextW(child, text, 64);
        captionFound |= std::wstring(text) == L"Installed databases:";
    }
    EXPECT_TRUE(captionFound);

    // IDOK must destroy the dialog, not merely hide it.
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(IsWindow(dialog));
}

}  // namespace
