// IVornicDatabase of the real module: state, create, and check and repair reporting to a
// window with WM_USER+2, as the host's start-up and database wizard use them.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "contract/interfaces.h"
#include "platform/file.h"

namespace {

std::wstring ModulePath() {
    const std::string unixPath = FERRANE_DLL_PATH;
    std::wstring path = L"Z:";
    // Each slash becomes a backslash after the Z: prefix, and each byte is widened on its own, so
    // only ASCII paths come through intact.
    for (char c : unixPath) path += c == '/' ? L'\\' : wchar_t(static_cast<unsigned char>(c));
    return path;
}

// A catalog object of the module loaded straight from its file (no registration needed).
class CatalogObject : public ::testing::Test {
protected:
    void SetUp() override {
        // COM is initialised for each test and balanced by CoUninitialize in TearDown.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        m_module = LoadLibraryW(ModulePath().c_str());
        ASSERT_NE(m_module, nullptr);
        using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
        // Calling DllGetClassObject of the loaded file directly needs no registration; the cast
        // passes through a plain function pointer type to convert what GetProcAddress returns.
        auto entry = reinterpret_cast<GetClassObject>(
            reinterpret_cast<void (*)()>(GetProcAddress(m_module, "DllGetClassObject")));
        ASSERT_NE(entry, nullptr);
        IClassFactory* factory = nullptr;
        ASSERT_EQ(entry(CLSID_FerraneCatalog, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
                  S_OK);
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IVornicCatalog,
                                          reinterpret_cast<void**>(&m_catalog)),
                  S_OK);
        // The factory is only needed to create the catalog, so it is released at once.
        factory->Release();
        // The database interface is queried from the same object, and both pointers are released
        // in TearDown.
        ASSERT_EQ(m_catalog->QueryInterface(IID_IVornicDatabase,
                                            reinterpret_cast<void**>(&m_database)),
                  S_OK);

        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_folder = std::wstring(temp) + L"vornic-com-" + std::to_wstring(GetCurrentProcessId());
        // A folder left by an earlier run with the same process id is removed first. The wide
        // string is copied into UTF-16 unit by unit, which works on Windows, where wchar_t is 16
        // bits.
        platform::RemoveDirectoryTree(std::u16string(m_folder.begin(), m_folder.end()));
    }
    void TearDown() override {
        if (m_database) m_database->Release();
        if (m_catalog) m_catalog->Release();
        platform::RemoveDirectoryTree(std::u16string(m_folder.begin(), m_folder.end()));
        CoUninitialize();
    }

    HMODULE m_module = nullptr;
    IVornicCatalog* m_catalog = nullptr;
    IVornicDatabase* m_database = nullptr;
    std::wstring m_folder;
};

TEST_F(CatalogObject, StateOfMissingAndFreshDatabases) {
    // The host's start-up: missing tables need the wizard (2); once created the state is 0,
    // also for a folder given with a trailing backslash.
    for (const std::wstring& path : {m_folder, m_folder + L"\\"}) {
        // Each pass starts without the folder, so the first GetState sees missing tables.
        platform::RemoveDirectoryTree(std::u16string(m_folder.begin(), m_folder.end()));
        ASSERT_EQ(m_catalog->SetDatabaseFolder(path.c_str()), S_OK);
        DWORD state = 99;
        ASSERT_EQ(m_database->GetState(&state, FALSE), S_OK);
        EXPECT_EQ(state, 2u);
        ASSERT_EQ(m_database->CreateOrClean(), S_OK);
        // With TRUE the state computed by the earlier call is returned, so it still reads 2 until
        // a call with FALSE works it out again.
        ASSERT_EQ(m_database->GetState(&state, TRUE), S_OK);
        EXPECT_EQ(state, 2u);  // cached
        ASSERT_EQ(m_database->GetState(&state, FALSE), S_OK);
        EXPECT_EQ(state, 0u);
        EXPECT_NE(GetFileAttributesW((m_folder + L"\\Ferranes\\data_groups.tbl").c_str()),
                  INVALID_FILE_ATTRIBUTES);
    }
    // A null out pointer is refused with E_FAIL.
    EXPECT_EQ(m_database->GetState(nullptr, FALSE), E_FAIL);
}

// Records the WM_USER+2 messages sent to it.
struct PROGRESSLOG {
    std::vector<std::wstring> texts;
    std::vector<LPARAM> positions;
};

LRESULT CALLBACK ProgressWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // wParam 0 carries a text pointer and wParam 1 a position; any other wParam is ignored but
    // still answered with 0.
    if (message == WM_USER + 2) {
        // The log pointer is stored right after the window is created, before CheckAndRepair can
        // send anything.
        auto* log = reinterpret_cast<PROGRESSLOG*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (wParam == 0) log->texts.emplace_back(reinterpret_cast<const wchar_t*>(lParam));
        if (wParam == 1) log->positions.push_back(lParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(CatalogObject, CheckAndRepairReportsToTheWindowAndNeedsAContext) {
    ASSERT_EQ(m_catalog->SetDatabaseFolder(m_folder.c_str()), S_OK);
    ASSERT_EQ(m_database->CreateOrClean(), S_OK);

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ProgressWindow;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VornicProgressLog";
    RegisterClassW(&windowClass);
    // HWND_MESSAGE makes a message-only window, so nothing is shown on screen.
    HWND window = CreateWindowW(L"VornicProgressLog", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    PROGRESSLOG log;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&log));

    // Without a context pointer CheckAndRepair fails before reporting anything.
    EXPECT_EQ(m_database->CheckAndRepair(nullptr, window), E_FAIL);
    EXPECT_TRUE(log.texts.empty());

    int context = 0;
    EXPECT_EQ(m_database->CheckAndRepair(&context, window), S_OK);
    EXPECT_EQ(log.texts, (std::vector<std::wstring>{L"Checking and repairing group table...",
                                                    L"Checking and repairing disk table..."}));
    // Two positions arrive, 100 and 200, matching the two texts.
    EXPECT_EQ(log.positions, (std::vector<LPARAM>{100, 200}));
    DestroyWindow(window);
}

}  // namespace
