// CVornicApp with its start-up seams replaced: message boxes are recorded instead of shown,
// the module comes from the test, single steps can be made to fail, and the mutex and the
// machine-wide settings key are private to the test so that tests can run side by side.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "host/VornicApp.h"
#include "platform/win32/registry.h"
#include "tests/host/TestCatalog.h"

enum class FailStep { None, Sockets, Com, Ole };

// A settings key of its own under the current user, removed again at the end.
class CScratchKey {
public:
    CScratchKey() {
        static std::atomic<int> counter{0};
        m_path = L"Software\\VornicTests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(counter++);
        platform::RegistryKey::DeleteTree(HKEY_CURRENT_USER, m_path.c_str());
    }
    ~CScratchKey() { platform::RegistryKey::DeleteTree(HKEY_CURRENT_USER, m_path.c_str()); }
    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
};

class CTestApp : public CVornicApp {
public:
    explicit CTestApp(const std::wstring& mutexName, const CScratchKey& settings) {
        m_mutexName = mutexName;
        m_machineSettingsRoot = HKEY_CURRENT_USER;
        m_optionsKeyPath = settings.Path();
        m_hostSettingsPath = settings.Path() + L"\\Host";
    }

    // Choices of the test.
    FailStep fail = FailStep::None;
    std::wstring programFolder = L"C:\\Program Files\\Vornic";
    CTestCatalog* catalog = nullptr;  // null: use the real CoCreateInstance
    HRESULT createResult = S_OK;
    bool createFrame = true;
    std::function<void()> wizard;

    // What the app did.
    std::vector<std::wstring> messages;
    int catalogsCreated = 0;
    int wizardRuns = 0;
    int activations = 0;

protected:
    void ShowMessage(const wchar_t* text) override { messages.push_back(text); }
    bool StartSockets() override { return fail != FailStep::Sockets && CVornicApp::StartSockets(); }
    bool StartCom() override { return fail != FailStep::Com && CVornicApp::StartCom(); }
    bool StartOle() override { return fail != FailStep::Ole && CVornicApp::StartOle(); }
    std::wstring FindProgramFolder() override { return programFolder; }
    HRESULT CreateCatalog(IVornicCatalog** out) override {
        ++catalogsCreated;
        if (!catalog)
            return CVornicApp::CreateCatalog(out);
        if (FAILED(createResult))
            return createResult;
        catalog->AddRef();
        *out = catalog;
        return S_OK;
    }
    void RunDatabaseWizard() override {
        ++wizardRuns;
        if (wizard)
            wizard();
    }
    bool CreateMainFrame() override { return createFrame ? CVornicApp::CreateMainFrame() : true; }
    void ActivateRunningInstance() override {
        ++activations;
        CVornicApp::ActivateRunningInstance();
    }
};

// A mutex name no other test uses.
inline std::wstring UniqueMutexName() {
    static std::atomic<int> counter{0};
    return L"Vornic 2006 test " + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(counter++);
}

// Dispatches the messages waiting for this thread.
inline void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

inline std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}
