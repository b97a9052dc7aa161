// The start-up sequence of CVornicApp, driven in-process through its seams.
#include <gtest/gtest.h>

#include "host/MainFrame.h"
#include "host/resource.h"
#include "tests/host/TestApp.h"

namespace {

// Gives each test a scratch settings key, one catalog module and a mutex name no other test uses,
// so tests can run side by side.
struct StartupFixture : ::testing::Test {
    CScratchKey settings;
    CTestCatalog catalog;
    std::wstring mutexName = UniqueMutexName();

    // With catalog set, the CreateCatalog seam hands out this object with an added reference
    // instead of calling CoCreateInstance.
    void Configure(CTestApp& app) { app.catalog = &catalog; }

    // Writes the database path value with any type and byte count, creating the scratch key first
    // if needed.
    void WriteSetting(DWORD type, const void* data, DWORD bytes) {
        platform::RegistryKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, settings.Path().c_str()), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key.Get(), kDatabasePathValue, 0, type,
                                 static_cast<const BYTE*>(data), bytes),
                  ERROR_SUCCESS);
    }
};

using Startup = StartupFixture;

// Each failing step must end start-up with exactly its own message, before any catalog is created
// or window opened.
TEST_F(Startup, FailingRuntimeStepsShowTheirMessageAndStopBeforeTheModule) {
    struct Case {
        FailStep step;
        const wchar_t* message;
    } cases[] = {
        {FailStep::Sockets, kMsgSocketsFailed},
        {FailStep::Com, kMsgComFailed},
        {FailStep::Ole, kMsgOleFailed},
    };
    for (const Case& c : cases) {
        // A fresh mutex name per case keeps the cases from seeing each other as a running
        // instance.
        CTestApp app(UniqueMutexName(), settings);
        Configure(app);
        app.fail = c.step;
        EXPECT_FALSE(app.InitInstance()) << int(c.step);
        EXPECT_EQ(app.messages, std::vector<std::wstring>{c.message}) << int(c.step);
        EXPECT_EQ(app.catalogsCreated, 0);
        EXPECT_EQ(app.MainWindow(), nullptr);
        // ExitInstance is called even after a failed start and must not release a catalog that was
        // never taken.
        app.ExitInstance();
    }
    // The count of 1 is the test's own reference, so no reference leaked.
    EXPECT_EQ(catalog.References(), 1u);
}

TEST_F(Startup, SocketsMessageComesFromStringResource104) {
    wchar_t text[128] = {};
    // Loads from the test executable itself, so the string table must be linked into it.
    ASSERT_GT(LoadStringW(GetModuleHandleW(nullptr), IDS_SOCKETS_FAILED, text, 128), 0);
    EXPECT_STREQ(text, L"Windows sockets initialization failed.");
}

TEST_F(Startup, ModuleThatCannotBeCreatedEndsStartWithItsMessage) {
    CTestApp app(mutexName, settings);
    Configure(app);
    // The creation seam returns this failure without touching the catalog.
    app.createResult = REGDB_E_CLASSNOTREG;
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.messages, std::vector<std::wstring>{
                                L"Failed to initialize Ferrane database. Make sure program is "
                                L"correctly\ninstalled, reinstall if needed."});
    EXPECT_TRUE(app.Modules().empty());
    EXPECT_EQ(app.MainWindow(), nullptr);
}

TEST_F(Startup, BindsModuleToDefaultFolderAndOpensTitledFrame) {
    CTestApp app(mutexName, settings);
    Configure(app);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_TRUE(app.messages.empty());
    EXPECT_EQ(app.ProgramFolder(), L"C:\\Program Files\\Vornic");
    // The database folder is the program folder with "\\Catalogs" appended.
    EXPECT_EQ(app.DatabaseFolder(), L"C:\\Program Files\\Vornic\\Catalogs");
    EXPECT_EQ(catalog.foldersSet,
              std::vector<std::wstring>{L"C:\\Program Files\\Vornic\\Catalogs"});
    ASSERT_EQ(app.Modules().size(), 1u);
    EXPECT_EQ(app.Modules()[0], static_cast<IVornicCatalog*>(&catalog));
    // Two references: the test's own and the one the app holds in its module list.
    EXPECT_EQ(catalog.References(), 2u);
    // GetState was asked once, and not for a cached state.
    EXPECT_EQ(catalog.stateAllowCached, std::vector<BOOL>{FALSE});

    HWND frame = app.MainWindow();
    ASSERT_NE(frame, nullptr);
    wchar_t text[64] = {};
    GetWindowTextW(frame, text, 64);
    EXPECT_STREQ(text, L"Vornic 2006");
    GetClassNameW(frame, text, 64);
    EXPECT_STREQ(text, kMainFrameClass);
    EXPECT_TRUE(IsWindowVisible(frame));
    EXPECT_EQ(GetWindowLongW(frame, GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
    EXPECT_NE(SendMessageW(frame, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageW(frame, WM_GETICON, ICON_SMALL, 0), 0);
    HMENU menu = GetMenu(frame);
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(GetMenuState(menu, ID_APP_ABOUT, MF_BYCOMMAND), UINT(-1));
    EXPECT_NE(GetMenuState(menu, ID_APP_EXIT, MF_BYCOMMAND), UINT(-1));

    // ExitInstance releases the app's reference, empties the module list and destroys the frame.
    app.ExitInstance();
    EXPECT_EQ(catalog.References(), 1u);
    EXPECT_TRUE(app.Modules().empty());
    EXPECT_FALSE(IsWindow(frame));
}

TEST_F(Startup, ExitCommandClosesTheFrameAndEndsTheLoop) {
    CTestApp app(mutexName, settings);
    Configure(app);
    ASSERT_TRUE(app.InitInstance());
    HWND frame = app.MainWindow();
    // The command is posted before Run, so Run's loop finds it, closes the frame and returns 0.
    PostMessageW(frame, WM_COMMAND, ID_APP_EXIT, 0);
    EXPECT_EQ(app.Run(), 0);
    EXPECT_FALSE(IsWindow(frame));
}

TEST_F(Startup, ExitInstanceReleasesModuleAndMutexSoANewInstanceCanStart) {
    {
        // The first app is destroyed at the end of this block, after ExitInstance; the next start
        // under the same name then succeeds without activating anyone, so the mutex was released.
        CTestApp first(mutexName, settings);
        Configure(first);
        // createFrame false skips the window, which this test does not need.
        first.createFrame = false;
        ASSERT_TRUE(first.InitInstance());
        first.ExitInstance();
    }
    CTestApp next(mutexName, settings);
    Configure(next);
    next.createFrame = false;
    EXPECT_TRUE(next.InitInstance());
    EXPECT_EQ(next.activations, 0);
}

TEST_F(Startup, UnknownProgramLocationIsReportedAndStartGoesOnWithEmptyFolder) {
    CTestApp app(mutexName, settings);
    Configure(app);
    // An empty program folder makes the location step fail; its message is recorded but start-up
    // goes on.
    app.programFolder.clear();
    app.createFrame = false;
    EXPECT_TRUE(app.InitInstance());
    EXPECT_EQ(app.messages, std::vector<std::wstring>{
                                L"Failed to get program location information. Make sure program "
                                L"is correctly\ninstalled, reinstall if needed."});
    // No "\\Catalogs" is appended to an empty folder, so the module gets an empty string.
    EXPECT_EQ(catalog.foldersSet, std::vector<std::wstring>{L""});
}

TEST_F(Startup, DatabasePathSettingMovesTheFolderEvenWithoutProgramLocation) {
    const wchar_t path[] = L"D:\\Shared\\Vornic";
    WriteSetting(REG_SZ, path, sizeof(path));
    CTestApp app(mutexName, settings);
    Configure(app);
    app.programFolder.clear();
    app.createFrame = false;
    EXPECT_TRUE(app.InitInstance());
    // The one message is the location one; the stored path still replaces the folder.
    EXPECT_EQ(app.messages.size(), 1u);
    EXPECT_EQ(catalog.foldersSet, std::vector<std::wstring>{path});
}

TEST_F(Startup, DatabasePathIsUsedOnlyWhenItIsAUsableString) {
    const std::wstring fallback = L"C:\\Program Files\\Vornic\\Catalogs";
    // kPathBufferChars - 1 characters plus the terminator fill the path buffer exactly;
    // kPathBufferChars characters do not fit, so that case falls back.
    const std::wstring longest(kPathBufferChars - 1, L'x');
    const std::wstring tooLong(kPathBufferChars, L'x');
    // Unlike CRegistryKey::GetString, this read takes a REG_SZ without a terminator, and stops at
    // the first zero when data follows it.
    const wchar_t unterminated[] = {L'E', L':', L'\\', L'D', L'b'};
    const wchar_t embeddedNul[] = L"E:\\Db\0junk";
    const DWORD number = 7;
    // Bytes laid out like UTF-16 text but typed REG_BINARY, so they are not taken.
    const BYTE binary[] = {'E', 0, ':', 0, 0, 0};
    const wchar_t multi[] = L"E:\\Db\0\0";
    const wchar_t expand[] = L"%TEMP%\\Db";
    struct Case {
        const char* what;
        DWORD type;
        const void* data;
        DWORD bytes;
        std::wstring expected;
    } cases[] = {
        {"plain string", REG_SZ, L"E:\\Db", sizeof(L"E:\\Db"), L"E:\\Db"},
        {"string without terminator", REG_SZ, unterminated, sizeof(unterminated), L"E:\\Db"},
        {"string with data after a zero", REG_SZ, embeddedNul, sizeof(embeddedNul), L"E:\\Db"},
        {"longest string that fits", REG_SZ, longest.c_str(), DWORD(longest.size() * 2 + 2),
         longest},
        {"string too long for the path buffer", REG_SZ, tooLong.c_str(),
         DWORD(tooLong.size() * 2 + 2), fallback},
        {"empty string", REG_SZ, L"", sizeof(L""), fallback},
        {"DWORD", REG_DWORD, &number, sizeof(number), fallback},
        {"binary", REG_BINARY, binary, sizeof(binary), fallback},
        {"multi-string", REG_MULTI_SZ, multi, sizeof(multi), fallback},
        {"expandable string", REG_EXPAND_SZ, expand, sizeof(expand), fallback},
    };
    // Every case writes over the same value, with its own module and mutex name; the program
    // folder is the default one, so no message is expected.
    for (const Case& c : cases) {
        WriteSetting(c.type, c.data, c.bytes);
        CTestCatalog module;
        CTestApp app(UniqueMutexName(), settings);
        app.catalog = &module;
        app.createFrame = false;
        ASSERT_TRUE(app.InitInstance()) << c.what;
        EXPECT_TRUE(app.messages.empty()) << c.what;
        EXPECT_EQ(module.foldersSet, std::vector<std::wstring>{c.expected}) << c.what;
        app.ExitInstance();
    }
}

TEST_F(Startup, MissingSettingsKeyIsCreatedAndDefaultKept) {
    // CScratchKey removed the key when it was built, so it cannot exist yet.
    ASSERT_FALSE(platform::RegistryKey::Exists(HKEY_CURRENT_USER, settings.Path().c_str()));
    CTestApp app(mutexName, settings);
    Configure(app);
    app.createFrame = false;
    EXPECT_TRUE(app.InitInstance());
    EXPECT_TRUE(platform::RegistryKey::Exists(HKEY_CURRENT_USER, settings.Path().c_str()));
    EXPECT_EQ(app.DatabaseFolder(), L"C:\\Program Files\\Vornic\\Catalogs");
}

TEST_F(Startup, DatabaseStateDecidesBetweenFrameWizardAndExit) {
    struct Case {
        const char* what;
        bool hasDatabase;
        HRESULT stateResult;
        std::vector<DWORD> states;
        int wizardRuns;
        bool started;
    } cases[] = {
        {"usable", true, S_OK, {0}, 0, true},
        {"state not available yet", true, E_NOTIMPL, {0}, 0, true},
        {"module without a database", false, S_OK, {0}, 0, true},
        {"repaired by the wizard", true, S_OK, {2, 0}, 1, true},
        {"still unusable after the wizard", true, S_OK, {1, 1}, 1, false},
        {"not yet checked stays unusable", true, S_OK, {3}, 1, false},
    };
    // The module answers its states in turn: a first state of 2 runs the wizard once and a
    // following 0 lets start-up go on, while 1 twice or a lasting 3 also run the wizard once but
    // end with kMsgDatabaseUnusable; E_NOTIMPL from GetState, or no IVornicDatabase, starts
    // without the wizard.
    for (const Case& c : cases) {
        CTestCatalog module;
        module.hasDatabase = c.hasDatabase;
        module.stateResult = c.stateResult;
        module.states = c.states;
        CTestApp app(UniqueMutexName(), settings);
        app.catalog = &module;
        EXPECT_EQ(app.InitInstance(), c.started ? TRUE : FALSE) << c.what;
        EXPECT_EQ(app.wizardRuns, c.wizardRuns) << c.what;
        EXPECT_EQ(app.MainWindow() != nullptr, c.started) << c.what;
        std::vector<std::wstring> expected;
        if (!c.started)
            expected.push_back(kMsgDatabaseUnusable);
        EXPECT_EQ(app.messages, expected) << c.what;
        for (BOOL allowCached : module.stateAllowCached)
            EXPECT_FALSE(allowCached) << c.what;
        app.ExitInstance();
        // Whatever the outcome, ExitInstance must leave only the test's own reference.
        EXPECT_EQ(module.References(), 1u) << c.what;
    }
}

TEST_F(Startup, SecondInstanceActivatesTheFirstAndEndsWithoutWindowOrMessage) {
    CTestApp first(mutexName, settings);
    Configure(first);
    ASSERT_TRUE(first.InitInstance());
    HWND frame = first.MainWindow();
    // Minimized so that the activation can be seen restoring the frame.
    ShowWindow(frame, SW_MINIMIZE);
    PumpMessages();
    ASSERT_TRUE(IsIconic(frame));

    CTestCatalog other;
    // Same mutex name as the first app, so this start finds it running.
    CTestApp second(mutexName, settings);
    second.catalog = &other;
    EXPECT_FALSE(second.InitInstance());
    // Pumping lets any messages the activation posted reach the frame, which lives on this thread,
    // before the checks.
    PumpMessages();
    EXPECT_EQ(second.activations, 1);
    EXPECT_EQ(second.catalogsCreated, 0);
    EXPECT_TRUE(second.messages.empty());
    EXPECT_EQ(second.MainWindow(), nullptr);
    EXPECT_FALSE(IsIconic(frame));
    EXPECT_TRUE(IsWindowVisible(frame));
}

TEST_F(Startup, MessagesGoToTheFirstModuleOnlyWhenNotConsumedBefore) {
    CTestApp app(mutexName, settings);
    Configure(app);
    // The module consumes key-down messages only.
    catalog.consumedMessage = WM_KEYDOWN;
    ASSERT_TRUE(app.InitInstance());
    MSG key = {app.MainWindow(), WM_KEYDOWN, VK_F11, 0, 0, {0, 0}};  // no frame shortcut
    MSG chr = {app.MainWindow(), WM_CHAR, L'a', 0, 0, {0, 0}};
    // The key-down is consumed by the module and the character is not, yet both are offered to it,
    // in order.
    EXPECT_TRUE(app.PreTranslateMessage(&key));
    EXPECT_FALSE(app.PreTranslateMessage(&chr));
    EXPECT_EQ(catalog.messagesOffered, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR}));
}

TEST_F(Startup, WithoutModulesNothingIsConsumed) {
    CTestApp app(mutexName, settings);
    MSG key = {nullptr, WM_KEYDOWN, VK_F5, 0, 0, {0, 0}};
    // Without InitInstance there are no modules, so nothing can consume the message.
    EXPECT_FALSE(app.PreTranslateMessage(&key));
}

}  // namespace
