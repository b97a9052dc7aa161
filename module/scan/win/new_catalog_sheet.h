// The new-catalog wizard: four wizard pages that fill a SCANOPTIONS, remember the choices in
// the "WizDefaults" settings, run the scan with a progress display and show the new catalog
// selected in the host's folder tree.
//
// The sheet owns the options and the scan's thread block; every way the sheet can end (Finish,
// Cancel on the scan page, Alt+F4, the window destroyed from outside) waits until the scan
// thread has let go of both.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <cstdint>
#include <string>

#include "contract/interfaces.h"
#include "module/scan/scan_options.h"
#include "module/scan/win/scan_thread.h"

class CCatalogDatabase;
class CNewCatalogSheet;

// The module's icon table as the wizard's combo boxes show it: the icon at an index of the
// 17-entry table (root, closed and open folder, catalog kind, archive, disk types 1 to 12).
using TableIconSource = HICON (*)(int index, bool large);

// What the pages share: the dialog procedure, the sheet and the page's window.
class CWizardPage {
public:
    CWizardPage(CNewCatalogSheet& sheet, UINT dialog, const wchar_t* subtitle);
    virtual ~CWizardPage() = default;
    CWizardPage(const CWizardPage&) = delete;
    CWizardPage& operator=(const CWizardPage&) = delete;

    HPROPSHEETPAGE Create();
    HWND Window() const { return m_window; }

protected:
    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void OnCommand(WORD, WORD, HWND) {}
    // PSN_ notifications; the return is the page's DWLP_MSGRESULT.
    virtual LRESULT OnSetActive();
    virtual LRESULT OnWizNext() { return 0; }
    virtual bool OnQueryCancel() { return false; }
    virtual LRESULT OnNotify(NMHDR*, bool* handled) {
        *handled = false;
        return 0;
    }
    virtual INT_PTR OnMessage(UINT, WPARAM, LPARAM, bool* handled) {
        *handled = false;
        return 0;
    }
    // Shows an error box over the sheet and keeps the page.
    void Refuse(const wchar_t* text);
    HWND Item(int id) const { return GetDlgItem(m_window, id); }
    bool Checked(int id) const { return IsDlgButtonChecked(m_window, id) == BST_CHECKED; }
    void Check(int id, bool on) { CheckDlgButton(m_window, id, on ? BST_CHECKED : BST_UNCHECKED); }
    std::wstring Text(int id) const;

    CNewCatalogSheet& m_sheet;
    HWND m_window = nullptr;

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    UINT m_dialog;
    const wchar_t* m_subtitle;
};

// Page 1: the source, the group, the name and the disk type.
class CWelcomePage : public CWizardPage {
public:
    explicit CWelcomePage(CNewCatalogSheet& sheet);
    ~CWelcomePage() override;

    // A shell display name without its trailing " (X:)" drive tag.
    static std::wstring StripDriveTag(const std::wstring& name);
    // Why a source cannot be catalogued, or empty when it is a folder that can be listed.
    static std::wstring CheckSource(const std::wstring& source);

protected:
    BOOL OnInitDialog() override;
    void OnCommand(WORD id, WORD code, HWND control) override;
    LRESULT OnSetActive() override;
    LRESULT OnWizNext() override;

private:
    void FillGroups(uint32_t select);
    void FillTypes(uint32_t select);
    void UpdateButtons();
    void Browse();
    HIMAGELIST m_images = nullptr;
};

// Page 2: masks, the date and the size filters.
class COptionsPage : public CWizardPage {
public:
    explicit COptionsPage(CNewCatalogSheet& sheet);

protected:
    BOOL OnInitDialog() override;
    void OnCommand(WORD id, WORD code, HWND control) override;
    LRESULT OnSetActive() override;
    LRESULT OnWizNext() override;

private:
    void FollowChecks();
};

// Page 3: archives, and the extraction options that are kept but never shown.
class COptions2Page : public CWizardPage {
public:
    explicit COptions2Page(CNewCatalogSheet& sheet);

protected:
    BOOL OnInitDialog() override;
    LRESULT OnSetActive() override;
    LRESULT OnWizNext() override;
};

// Page 4: runs the scan.
class CScanPage : public CWizardPage {
public:
    explicit CScanPage(CNewCatalogSheet& sheet);

    // text cut from its end, with "..." after it, until it fits width in dc (never below one
    // character); text itself when it fits.
    static std::wstring ShortenToWidth(HDC dc, const std::wstring& text, int width);

protected:
    BOOL OnInitDialog() override;
    LRESULT OnSetActive() override;
    bool OnQueryCancel() override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) override;

private:
    void StoreDefaults();
    void OnScanMessage(WPARAM code, LPARAM value);
    // Shows what the scan reported since the last time.
    void Flush();
    void Finish(uint32_t diskId);
    void AnnounceDisk(uint32_t diskId);

    std::wstring m_folder;
    bool m_folderDirty = false;
    uint32_t m_files = 0;
    bool m_filesDirty = false;
    int m_position = 0;
    bool m_started = false;
    bool m_ended = false;
};

class CNewCatalogSheet {
public:
    // presetGroup: the group selected on the first page (0: the stored default). icons may be
    // null (the combo boxes then show no pictures); database: null for the module's own.
    CNewCatalogSheet(HWND parent, IVornicBrowser* browser, uint32_t presetGroup,
                     TableIconSource icons = nullptr, CCatalogDatabase* database = nullptr);
    ~CNewCatalogSheet();
    CNewCatalogSheet(const CNewCatalogSheet&) = delete;
    CNewCatalogSheet& operator=(const CNewCatalogSheet&) = delete;

    // Shows the wizard modally: ID_WIZFINISH after a scan, 0 after Cancel, -1 on failure.
    INT_PTR DoModal();
    // The same sheet without a modal loop, for a caller that runs its own (null on failure);
    // the caller pumps with PropSheet_IsDialogMessage and calls EndModeless once
    // PropSheet_GetCurrentPageHwnd gives null.
    HWND CreateModeless();
    // Waits for the scan thread, destroys the window and gives the sheet's result.
    INT_PTR EndModeless();

    SCANOPTIONS& Options() { return m_options; }
    IVornicBrowser* Browser() const { return m_browser; }
    uint32_t PresetGroup() const { return m_presetGroup; }
    TableIconSource Icons() const { return m_icons; }
    CCatalogDatabase& Database() const { return *m_database; }
    SCANTHREADBLOCK& ThreadBlock() { return m_thread; }
    HWND Window() const { return m_window; }
    // The scan page ended the wizard through Finish.
    void MarkFinished() { m_finished = true; }

    // "WizDefaults" of the module's settings: false when the section cannot be opened or the
    // value is missing.
    bool ReadDefault(const wchar_t* name, DWORD* value);
    void WriteDefault(const wchar_t* name, DWORD value);

    // Blocks until no scan thread runs, handling the messages it sends meanwhile and painting.
    static void WaitForScan();
    // Raises the scan's cancel flag when a scan runs, then waits for it.
    static void StopScan();

private:
    bool Build(PROPSHEETHEADERW* header, HPROPSHEETPAGE* pages, bool modeless);
    IVornicRegistry* Settings();

    SCANOPTIONS m_options;
    HBITMAP m_header = nullptr;
    CWelcomePage m_welcome;
    COptionsPage m_options1;
    COptions2Page m_options2;
    CScanPage m_scan;
    IVornicBrowser* m_browser;  // not reference-counted: it outlives the modal wizard
    HWND m_parent;
    uint32_t m_presetGroup;
    TableIconSource m_icons;
    CCatalogDatabase* m_database;
    SCANTHREADBLOCK m_thread;
    HWND m_window = nullptr;
    IVornicRegistry* m_settings = nullptr;
    bool m_settingsTried = false;
    bool m_finished = false;
};

// Runs the wizard for the host (IVornicCatalog::NewCatalog, command 32769 of the root and of a
// group with presetGroup): the browser's view window is the parent. S_OK only when the wizard
// ended with IDOK, else E_FAIL (the scan page's automatic Finish gives ID_WIZFINISH).
HRESULT RunNewCatalogWizard(IVornicBrowser* browser, uint32_t presetGroup, TableIconSource icons);

// The module instance that holds the wizard's resources (Ferrane.dll, or a test program that
// links them itself).
HINSTANCE WizardResourceInstance();
