// The application object of Vornic.exe: start-up, the module list, the message loop's
// pre-translation and the About box.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "contract/interfaces.h"

// Caption of every error and information box of the program, the frame's title and the name of
// the single-instance mutex.
inline constexpr wchar_t kAppTitle[] = L"Vornic 2006";

inline constexpr wchar_t kMsgSocketsFailed[] = L"Windows sockets initialization failed.";
inline constexpr wchar_t kMsgComFailed[] = L"COM initialization failed.";
inline constexpr wchar_t kMsgOleFailed[] = L"OLE initialization failed.";
inline constexpr wchar_t kMsgNoProgramLocation[] =
    L"Failed to get program location information. Make sure program is correctly\n"
    L"installed, reinstall if needed.";
inline constexpr wchar_t kMsgModuleFailed[] =
    L"Failed to initialize Ferrane database. Make sure program is correctly\n"
    L"installed, reinstall if needed.";
inline constexpr wchar_t kMsgDatabaseUnusable[] =
    L"Cannot find database objects or they are corrupted. Program will now exit.";

// The machine-wide settings key of section "Options" and the value that moves the database.
inline constexpr wchar_t kOptionsKeyPath[] = L"Software\\Ostrel\\Vornic\\Options";
inline constexpr wchar_t kDatabasePathValue[] = L"DatabasePath";
// Folder below the program folder that holds the database unless the setting moves it.
inline constexpr wchar_t kDefaultDatabaseSubfolder[] = L"\\Catalogs";
// Size of the buffers the program folder and the database folder are read into, in
// characters, terminator included: a longer path is treated as unknown rather than cut.
inline constexpr DWORD kPathBufferChars = 259;

class CMainFrame;

class CVornicApp {
public:
    CVornicApp();
    CVornicApp(const CVornicApp&) = delete;
    CVornicApp& operator=(const CVornicApp&) = delete;
    virtual ~CVornicApp();

    // The start-up sequence; FALSE means the process ends at once (after ExitInstance).
    BOOL InitInstance();
    // Releases every module in list order, closes the instance mutex and shuts the runtimes
    // that InitInstance brought up. Safe to call more than once.
    int ExitInstance();
    // The message loop, until WM_QUIT; returns the quit code.
    int Run();
    // True when the message was consumed: first by the frame's accelerators, else by the first
    // module's PreTranslateMessage answering S_OK.
    bool PreTranslateMessage(MSG* msg);
    // Shows the About box modally.
    void ShowAbout(HWND owner);

    const std::wstring& ProgramFolder() const { return m_programFolder; }
    const std::wstring& DatabaseFolder() const { return m_databaseFolder; }
    // One reference each, released by ExitInstance; index 0 is asked first where only one is.
    const std::vector<IVornicCatalog*>& Modules() const { return m_modules; }
    HWND MainWindow() const;
    CMainFrame* MainFrame() const { return m_mainFrame; }

protected:
    // Seams of the start-up sequence, replaced by the tests. Defaults: the real system calls.
    virtual void ShowMessage(const wchar_t* text);
    virtual bool StartSockets();
    virtual bool StartCom();
    virtual bool StartOle();
    // Folder of the executable without trailing backslash; empty when unknown.
    virtual std::wstring FindProgramFolder();
    virtual HRESULT CreateCatalog(IVornicCatalog** catalog);
    // Runs the database management wizard in its start-up mode. The wizard does not exist yet:
    // the default does nothing, so an unusable database ends the program with its message.
    virtual void RunDatabaseWizard();
    virtual bool CreateMainFrame();
    // Brings the window of the instance that owns the mutex to the front.
    virtual void ActivateRunningInstance();

    // Where the single-instance mutex and the machine-wide settings are looked for; tests point
    // them somewhere private so that they can run side by side.
    std::wstring m_mutexName = kAppTitle;
    HKEY m_machineSettingsRoot = HKEY_LOCAL_MACHINE;
    std::wstring m_optionsKeyPath = kOptionsKeyPath;
    // The current user's key that holds the frame's sections "Position", "Options", "Printer".
    std::wstring m_hostSettingsPath;

private:
    bool ReadDatabasePath(std::wstring* folder) const;
    bool DatabaseNeedsAttention() const;

    HANDLE m_instanceMutex = nullptr;
    bool m_socketsStarted = false;
    bool m_comStarted = false;
    bool m_oleStarted = false;
    std::wstring m_programFolder;
    std::wstring m_databaseFolder;
    std::vector<IVornicCatalog*> m_modules;
    CMainFrame* m_mainFrame = nullptr;  // one reference, released by ExitInstance
};
