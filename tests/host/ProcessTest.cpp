// Vornic.exe as a real process, and the start-up against the real registry and the real
// module: the first and second instance, the failure box of an unregistered module, databases
// made by the module (none, fresh, a folder spelt with a final backslash), the machine-wide
// "DatabasePath" setting, and Ferrane.dll's line in the About box.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "host/AboutDlg.h"
#include "host/MainFrame.h"
#include "tests/host/TestApp.h"

namespace {

constexpr wchar_t kFerraneClassKey[] = L"CLSID\\{7374A897-9302-423C-B57D-E95FB98FF4E6}";
constexpr DWORD kStartTimeoutMs = 30000;

// A path of the build tree as Windows sees it: Wine maps the Unix root to drive Z:.
std::wstring WindowsPath(const char* path) {
    std::wstring out;
    if (path[0] == '/')
        out = L"Z:";
    for (const char* p = path; *p; ++p)
        out += *p == '/' ? L'\\' : wchar_t(*p);
    return out;
}

bool WaitFor(const std::function<bool()>& done, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!done()) {
        if (GetTickCount64() > end)
            return false;
        PumpMessages();
        Sleep(50);
    }
    return true;
}

std::vector<HWND> TopWindows(DWORD pid, const wchar_t* className) {
    struct Search {
        DWORD pid;
        const wchar_t* className;
        std::vector<HWND> found;
    } search{pid, className, {}};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if ((s->pid == 0 || owner == s->pid) && lstrcmpW(name, s->className) == 0)
                s->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring WindowText(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

// The program's message box: a dialog of the process captioned "Vornic 2006".
HWND FindMessageBox(DWORD pid) {
    for (HWND box : TopWindows(pid, L"#32770"))
        if (WindowText(box) == kAppTitle)
            return box;
    return nullptr;
}

// The text of a message box: its static control with id 0xFFFF.
std::wstring MessageBoxText(HWND box) {
    HWND text = GetDlgItem(box, 0xFFFF);
    return text ? WindowText(text) : L"";
}

class CProcess {
public:
    explicit CProcess(const std::wstring& exe) {
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        std::wstring commandLine = L"\"" + exe + L"\"";
        std::wstring folder = exe.substr(0, exe.rfind(L'\\'));
        m_started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, folder.c_str(), &si, &m_info);
    }
    ~CProcess() {
        if (!m_started)
            return;
        if (WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(m_info.hProcess, 99);
        CloseHandle(m_info.hThread);
        CloseHandle(m_info.hProcess);
    }
    bool Started() const { return m_started; }
    DWORD Id() const { return m_info.dwProcessId; }
    // True when the process ended within the time; *code receives its exit code.
    bool WaitExit(DWORD timeoutMs, DWORD* code) {
        if (!WaitFor([&] { return WaitForSingleObject(m_info.hProcess, 0) == WAIT_OBJECT_0; },
                     timeoutMs))
            return false;
        GetExitCodeProcess(m_info.hProcess, code);
        return true;
    }

private:
    bool m_started = false;
    PROCESS_INFORMATION m_info = {};
};

// Registers Ferrane.dll for the test's lifetime as its own registration entry points do.
class CFerraneRegistration {
public:
    CFerraneRegistration() : m_dll(WindowsPath(FERRANE_DLL_PATH)) {
        m_ok = Call("DllRegisterServer");
    }
    ~CFerraneRegistration() { Call("DllUnregisterServer"); }
    bool Ok() const { return m_ok; }

private:
    bool Call(const char* entry) {
        HMODULE module = LoadLibraryW(m_dll.c_str());
        if (!module)
            return false;
        auto fn = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
            reinterpret_cast<void*>(GetProcAddress(module, entry)));
        bool ok = fn && SUCCEEDED(fn());
        FreeLibrary(module);
        return ok;
    }

    std::wstring m_dll;
    bool m_ok = false;
};

const std::wstring& VornicExe() {
    static const std::wstring path = WindowsPath(VORNIC_EXE_PATH);
    return path;
}

// The machine-wide "DatabasePath" as it was before the test, put back at the end.
class CSavedDatabasePath {
public:
    CSavedDatabasePath() {
        m_key.Create(HKEY_LOCAL_MACHINE, kOptionsKeyPath);
        m_hadValue = m_key.HasValue(kDatabasePathValue, &m_oldType);
        if (m_hadValue) {
            DWORD bytes = 0;
            RegQueryValueExW(m_key.Get(), kDatabasePathValue, nullptr, nullptr, nullptr, &bytes);
            m_oldData.resize(bytes);
            RegQueryValueExW(m_key.Get(), kDatabasePathValue, nullptr, nullptr, m_oldData.data(),
                             &bytes);
        }
    }
    ~CSavedDatabasePath() {
        if (m_hadValue)
            RegSetValueExW(m_key.Get(), kDatabasePathValue, 0, m_oldType, m_oldData.data(),
                           DWORD(m_oldData.size()));
        else
            m_key.DeleteValue(kDatabasePathValue);
    }
    platform::RegistryKey& Key() { return m_key; }

private:
    platform::RegistryKey m_key;
    bool m_hadValue = false;
    DWORD m_oldType = 0;
    std::vector<BYTE> m_oldData;
};

// A database folder named by the machine-wide "DatabasePath" while it lives, with empty tables
// made by the registered module itself (as the database wizard does on first start) unless
// the test wants none. The module and the setting may each be given the folder with a
// trailing backslash.
class CTestDatabase {
public:
    enum Tables { kWithTables, kWithoutTables };

    explicit CTestDatabase(Tables tables = kWithTables, const wchar_t* moduleSuffix = L"",
                           const wchar_t* settingSuffix = L"") {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        static int counter = 0;
        m_folder = std::wstring(temp) + L"VornicHostTest-" +
                   std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        std::filesystem::create_directories(m_folder, ignored);
        m_ok = tables == kWithoutTables || CreateTables(m_folder + moduleSuffix);
        m_ok = m_ok &&
               m_path.Key().WriteString(kDatabasePathValue, (m_folder + settingSuffix).c_str());
    }
    ~CTestDatabase() {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    bool Ok() const { return m_ok; }
    const std::wstring& Folder() const { return m_folder; }

    // The names below the folder, one level deep, sorted, subfolders with a final backslash.
    std::vector<std::wstring> Contents(const std::wstring& below = L"") const {
        std::vector<std::wstring> names;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator(m_folder + L"\\" + below, error))
            names.push_back(entry.path().filename().wstring() +
                            (entry.is_directory() ? L"\\" : L""));
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    static bool CreateTables(const std::wstring& path) {
        if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
            return false;
        bool ok = false;
        IVornicCatalog* catalog = nullptr;
        IVornicDatabase* database = nullptr;
        if (SUCCEEDED(CoCreateInstance(CLSID_FerraneCatalog, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IVornicCatalog, reinterpret_cast<void**>(&catalog)))) {
            catalog->SetDatabaseFolder(path.c_str());
            if (SUCCEEDED(catalog->QueryInterface(IID_IVornicDatabase,
                                                  reinterpret_cast<void**>(&database)))) {
                DWORD state = 99;
                ok = SUCCEEDED(database->CreateOrClean()) &&
                     SUCCEEDED(database->GetState(&state, FALSE)) && state == 0;
                database->Release();
            }
            catalog->Release();
        }
        CoUninitialize();
        return ok;
    }

    CSavedDatabasePath m_path;
    std::wstring m_folder;
    bool m_ok = false;
};

// Waits until the process shows its frame or a message box; the visible frame or null.
HWND WaitForFrameOrMessage(const CProcess& process) {
    HWND frame = nullptr;
    WaitFor(
        [&] {
            auto frames = TopWindows(process.Id(), kMainFrameClass);
            if (!frames.empty() && IsWindowVisible(frames[0]))
                frame = frames[0];
            return frame != nullptr || FindMessageBox(process.Id()) != nullptr;
        },
        kStartTimeoutMs);
    return frame;
}

// Checks that the process ends its start-up with exactly this message and no frame, dismisses
// the message and checks that the process then ends with code 0 and leaves no frame behind.
void ExpectEndsWithMessage(CProcess& process, const wchar_t* text) {
    HWND box = nullptr;
    ASSERT_TRUE(
        WaitFor([&] { return (box = FindMessageBox(process.Id())) != nullptr; }, kStartTimeoutMs));
    EXPECT_EQ(MessageBoxText(box), text);
    EXPECT_TRUE(TopWindows(process.Id(), kMainFrameClass).empty());

    PostMessageW(box, WM_COMMAND, IDOK, 0);
    DWORD code = 1;
    ASSERT_TRUE(process.WaitExit(10000, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(TopWindows(0, kMainFrameClass).empty());
}

TEST(VornicProcess, UnregisteredModuleShowsExactFailureAndNoFrame) {
    ASSERT_FALSE(platform::RegistryKey::Exists(HKEY_CLASSES_ROOT, kFerraneClassKey))
        << "the module must not be registered for this test";
    CProcess vornic(VornicExe());
    ASSERT_TRUE(vornic.Started());

    ExpectEndsWithMessage(vornic,
                          L"Failed to initialize Ferrane database. Make sure program is correctly\n"
                          L"installed, reinstall if needed.");
}

TEST(VornicProcess, SecondInstanceRestoresTheFirstAndEndsWithoutWindow) {
    CFerraneRegistration registration;
    ASSERT_TRUE(registration.Ok());
    CTestDatabase database;
    ASSERT_TRUE(database.Ok());
    CProcess first(VornicExe());
    ASSERT_TRUE(first.Started());
    HWND frame = WaitForFrameOrMessage(first);
    ASSERT_NE(frame, nullptr) << "instead of its frame the program showed: "
                              << Narrow(MessageBoxText(FindMessageBox(first.Id())));
    EXPECT_EQ(WindowText(frame), L"Vornic 2006");

    ShowWindow(frame, SW_MINIMIZE);
    ASSERT_TRUE(WaitFor([&] { return IsIconic(frame) != FALSE; }, 5000));

    CProcess second(VornicExe());
    ASSERT_TRUE(second.Started());
    DWORD code = 1;
    ASSERT_TRUE(second.WaitExit(kStartTimeoutMs, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(WaitFor([&] { return !IsIconic(frame) && IsWindowVisible(frame); }, 5000));
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == frame; }, 5000));
    // The first copy's frame is the only one; the second left no window and no message.
    EXPECT_EQ(TopWindows(0, kMainFrameClass), std::vector<HWND>{frame});

    PostMessageW(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(first.WaitExit(10000, &code));
    EXPECT_EQ(code, 0u);
}

// With "DatabasePath" at a folder that holds no tables the module reports both fixed tables
// missing; with no database wizard to run, start-up ends with its message and no frame, and
// leaves the folder as it found it.
TEST(VornicProcess, FolderWithoutDatabaseEndsWithTheExitMessage) {
    CFerraneRegistration registration;
    ASSERT_TRUE(registration.Ok());
    CTestDatabase database(CTestDatabase::kWithoutTables);
    ASSERT_TRUE(database.Ok());
    CProcess vornic(VornicExe());
    ASSERT_TRUE(vornic.Started());

    ExpectEndsWithMessage(
        vornic, L"Cannot find database objects or they are corrupted. Program will now exit.");
    EXPECT_TRUE(database.Contents().empty())
        << "start-up created " << Narrow(database.Contents().front());
}

// The module appends "\Ferranes\" to the text it is given, so a folder spelt with a final
// backslash gives a doubled one, which the file system reads as one: tables made for either
// spelling are found at start-up under either spelling.
TEST(VornicProcess, FreshDatabaseOpensTheFrameWhateverTheFinalBackslash) {
    CFerraneRegistration registration;
    ASSERT_TRUE(registration.Ok());
    const struct {
        const wchar_t* madeWith;
        const wchar_t* setting;
    } cases[] = {{L"", L""}, {L"\\", L"\\"}, {L"", L"\\"}, {L"\\", L""}};
    for (const auto& c : cases) {
        const std::string what = std::string("made for X") + (*c.madeWith ? "\\" : "") +
                                 ", started with X" + (*c.setting ? "\\" : "");
        CTestDatabase database(CTestDatabase::kWithTables, c.madeWith, c.setting);
        ASSERT_TRUE(database.Ok()) << what;
        EXPECT_EQ(database.Contents(), std::vector<std::wstring>{L"Ferranes\\"}) << what;
        EXPECT_EQ(database.Contents(L"Ferranes"),
                  (std::vector<std::wstring>{L"data_disks.idx", L"data_disks.tbl",
                                             L"data_groups.idx", L"data_groups.tbl"}))
            << what;

        CProcess vornic(VornicExe());
        ASSERT_TRUE(vornic.Started()) << what;
        HWND frame = WaitForFrameOrMessage(vornic);
        ASSERT_NE(frame, nullptr) << what << ": instead of its frame the program showed: "
                                  << Narrow(MessageBoxText(FindMessageBox(vornic.Id())));
        EXPECT_EQ(WindowText(frame), L"Vornic 2006") << what;
        EXPECT_EQ(FindMessageBox(vornic.Id()), nullptr) << what;

        PostMessageW(frame, WM_CLOSE, 0, 0);
        DWORD code = 1;
        ASSERT_TRUE(vornic.WaitExit(10000, &code)) << what;
        EXPECT_EQ(code, 0u) << what;
        EXPECT_EQ(database.Contents(), std::vector<std::wstring>{L"Ferranes\\"}) << what;
    }
}

TEST(VornicProcess, RegisteredModuleIsBoundAndListedInAbout) {
    CFerraneRegistration registration;
    ASSERT_TRUE(registration.Ok());
    CScratchKey settings;
    CTestApp app(UniqueMutexName(), settings);
    app.createFrame = false;
    // Until the module reports its tables usable the start may end with the database message;
    // the module is bound either way.
    app.InitInstance();
    EXPECT_EQ(app.catalogsCreated, 1);
    for (const std::wstring& message : app.messages)
        EXPECT_EQ(message, kMsgDatabaseUnusable);
    EXPECT_EQ(FormatModuleLines(app.Modules()),
              std::vector<std::wstring>{L"Vezu Darus    Version 3.0.1 (Build 866)"});
    app.ExitInstance();
}

class CMachineApp : public CTestApp {
public:
    using CTestApp::CTestApp;
    void UseMachineSettings() {
        m_machineSettingsRoot = HKEY_LOCAL_MACHINE;
        m_optionsKeyPath = kOptionsKeyPath;
    }
};

// The machine-wide settings key itself, as the program reads it.
TEST(MachineSettings, DatabasePathUnderLocalMachineCountsOnlyAsString) {
    CSavedDatabasePath saved;
    struct Case {
        const char* what;
        bool asString;
        std::wstring expected;
    } cases[] = {
        {"DWORD", false, L"C:\\Vornic\\Catalogs"},
        {"string", true, L"E:\\Shared Catalogs"},
    };
    for (const Case& c : cases) {
        if (c.asString)
            ASSERT_TRUE(saved.Key().WriteString(kDatabasePathValue, L"E:\\Shared Catalogs"));
        else
            ASSERT_TRUE(saved.Key().WriteDword(kDatabasePathValue, 1));
        CScratchKey unused;
        CTestCatalog module;
        CMachineApp app(UniqueMutexName(), unused);
        app.UseMachineSettings();
        app.catalog = &module;
        app.programFolder = L"C:\\Vornic";
        app.createFrame = false;
        ASSERT_TRUE(app.InitInstance()) << c.what;
        EXPECT_EQ(module.foldersSet, std::vector<std::wstring>{c.expected}) << c.what;
        app.ExitInstance();
    }
}

}  // namespace
