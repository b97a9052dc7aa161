#include "host/VornicApp.h"

#include <winsock2.h>
#include <ole2.h>

#include <clocale>

#include "host/AboutDlg.h"
#include "host/MainFrame.h"
#include "host/resource.h"
#include "platform/process.h"
#include "platform/win32/registry.h"

CVornicApp::CVornicApp() : m_hostSettingsPath(HostSettingsPath()) {}

CVornicApp::~CVornicApp() {
    ExitInstance();
}

HWND CVornicApp::MainWindow() const {
    return m_mainFrame ? m_mainFrame->Window() : nullptr;
}

BOOL CVornicApp::InitInstance() {
    m_instanceMutex = CreateMutexW(nullptr, TRUE, m_mutexName.c_str());
    if (m_instanceMutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        ActivateRunningInstance();
        return FALSE;
    }

    if (!StartSockets()) {
        wchar_t text[128] = {};
        if (LoadStringW(GetModuleHandleW(nullptr), IDS_SOCKETS_FAILED, text, 128) <= 0)
            lstrcpynW(text, kMsgSocketsFailed, 128);
        ShowMessage(text);
        return FALSE;
    }
    if (!StartCom()) {
        ShowMessage(kMsgComFailed);
        return FALSE;
    }
    if (!StartOle()) {
        ShowMessage(kMsgOleFailed);
        return FALSE;
    }

    setlocale(LC_ALL, "");

    m_programFolder = FindProgramFolder();
    if (m_programFolder.empty()) {
        ShowMessage(kMsgNoProgramLocation);
        m_databaseFolder.clear();
    } else {
        m_databaseFolder = m_programFolder + kDefaultDatabaseSubfolder;
    }
    std::wstring configured;
    if (ReadDatabasePath(&configured))
        m_databaseFolder = configured;

    IVornicCatalog* catalog = nullptr;
    if (FAILED(CreateCatalog(&catalog)) || !catalog) {
        ShowMessage(kMsgModuleFailed);
        return FALSE;
    }
    catalog->SetDatabaseFolder(m_databaseFolder.c_str());
    m_modules.push_back(catalog);

    if (DatabaseNeedsAttention()) {
        RunDatabaseWizard();
        if (DatabaseNeedsAttention()) {
            ShowMessage(kMsgDatabaseUnusable);
            return FALSE;
        }
    }

    if (!CreateMainFrame())
        return FALSE;
    return TRUE;
}

bool CVornicApp::ReadDatabasePath(std::wstring* folder) const {
    platform::RegistryKey key;
    // The key is created when missing, as every settings section is; without the rights to
    // create it under the local machine it may still be readable.
    if (key.Create(m_machineSettingsRoot, m_optionsKeyPath.c_str(), KEY_ALL_ACCESS) !=
            ERROR_SUCCESS &&
        key.Open(m_machineSettingsRoot, m_optionsKeyPath.c_str(), KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return false;
    // Only a string is a folder name: a value of another type is ignored. An empty text names
    // no folder, and one that does not fit the path buffer would be cut: the default stays.
    std::wstring text;
    if (!key.ReadString(kDatabasePathValue, &text))
        return false;
    text.resize(wcsnlen(text.c_str(), text.size()));
    if (text.empty() || text.size() >= kPathBufferChars)
        return false;
    *folder = text;
    return true;
}

bool CVornicApp::DatabaseNeedsAttention() const {
    bool attention = false;
    for (IVornicCatalog* module : m_modules) {
        IVornicDatabase* database = nullptr;
        if (FAILED(
                module->QueryInterface(IID_IVornicDatabase, reinterpret_cast<void**>(&database))) ||
            !database)
            continue;
        DWORD state = 0;
        // A module that cannot tell its state yet is taken as usable: the check and repair
        // behind a non-zero state needs the database object's answer.
        if (SUCCEEDED(database->GetState(&state, FALSE)) && state != 0)
            attention = true;
        database->Release();
    }
    return attention;
}

int CVornicApp::ExitInstance() {
    if (m_mainFrame) {
        // The window goes first so that nothing reaches the module after its release.
        if (HWND window = m_mainFrame->Window())
            DestroyWindow(window);
        m_mainFrame->Release();
        m_mainFrame = nullptr;
    }
    for (IVornicCatalog* module : m_modules)
        module->Release();
    m_modules.clear();
    if (m_instanceMutex) {
        CloseHandle(m_instanceMutex);
        m_instanceMutex = nullptr;
    }
    if (m_oleStarted)
        OleUninitialize();
    if (m_comStarted)
        CoUninitialize();
    if (m_socketsStarted)
        WSACleanup();
    m_oleStarted = m_comStarted = m_socketsStarted = false;
    return 0;
}

int CVornicApp::Run() {
    MSG msg = {};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (PreTranslateMessage(&msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

bool CVornicApp::PreTranslateMessage(MSG* msg) {
    if (m_mainFrame && m_mainFrame->TranslateAccelerators(msg))
        return true;
    return !m_modules.empty() && m_modules[0]->PreTranslateMessage(msg) == S_OK;
}

void CVornicApp::ShowAbout(HWND owner) {
    CAboutDlg dialog(m_modules);
    dialog.DoModal(owner);
}

void CVornicApp::ShowMessage(const wchar_t* text) {
    MessageBoxW(MainWindow(), text, kAppTitle, MB_OK);
}

bool CVornicApp::StartSockets() {
    WSADATA data;
    m_socketsStarted = WSAStartup(MAKEWORD(1, 1), &data) == 0;
    return m_socketsStarted;
}

bool CVornicApp::StartCom() {
    m_comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    return m_comStarted;
}

bool CVornicApp::StartOle() {
    m_oleStarted = SUCCEEDED(OleInitialize(nullptr));
    return m_oleStarted;
}

std::wstring CVornicApp::FindProgramFolder() {
    std::u16string folder = platform::GetProgramFolder();
    return std::wstring(folder.begin(), folder.end());
}

HRESULT CVornicApp::CreateCatalog(IVornicCatalog** catalog) {
    return CoCreateInstance(CLSID_FerraneCatalog, nullptr, CLSCTX_INPROC_SERVER, IID_IVornicCatalog,
                            reinterpret_cast<void**>(catalog));
}

void CVornicApp::RunDatabaseWizard() {}

bool CVornicApp::CreateMainFrame() {
    m_mainFrame = new CMainFrame(this, m_hostSettingsPath);
    if (m_mainFrame->Create()) {
        m_mainFrame->Show();
        return true;
    }
    m_mainFrame->Release();
    m_mainFrame = nullptr;
    return false;
}

void CVornicApp::ActivateRunningInstance() {
    // The frame's class names it even when its title changes; the title is the fallback for a
    // window made by another build.
    HWND window = FindWindowW(kMainFrameClass, nullptr);
    if (!window)
        window = FindWindowW(nullptr, kAppTitle);
    if (!window)
        return;
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
}
