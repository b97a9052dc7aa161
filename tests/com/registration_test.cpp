// DllRegisterServer / DllUnregisterServer of the built module, read back through the registry.
#include <windows.h>
#include <objbase.h>

#include <string>

#include <gtest/gtest.h>

#include "com_test_support.h"
#include "platform/win32/registry.h"

namespace {

using comtest::RegisteredModule;
using platform::RegistryKey;

// kClassKey is kClassId under CLSID. Both are written out by hand, so a change of the class GUID
// must change them together.
constexpr wchar_t kClassKey[] = L"CLSID\\{7374A897-9302-423C-B57D-E95FB98FF4E6}";
constexpr wchar_t kClassId[] = L"{7374A897-9302-423C-B57D-E95FB98FF4E6}";
// Registration writes these three trees at the top of HKEY_CLASSES_ROOT: the two ProgIDs and the
// class key. Unregistering must remove all of them.
const wchar_t* const kTrees[] = {L"Vornic2000.Ferrane.1", L"Vornic2000.Ferrane", kClassKey};

// On failure this returns a marker in angle brackets instead of failing, so a missing key or an
// unreadable value appears in the EXPECT_EQ message beside the expected text. A null name reads
// the key's default value.
std::wstring ReadText(const std::wstring& path, const wchar_t* name = nullptr) {
    RegistryKey key;
    if (key.Open(HKEY_CLASSES_ROOT, path.c_str()) != ERROR_SUCCESS) return L"<no key>";
    std::wstring text;
    if (!key.ReadString(name, &text)) return L"<no string value>";
    return text;
}

TEST(Registration, WritesTheProgIdsAndTheClassKey) {
    // The destructor unregisters and unloads even when an assertion below returns early.
    RegisteredModule module;
    ASSERT_NE(module.Module(), nullptr) << "cannot load " << FERRANE_DLL_PATH;
    ASSERT_EQ(module.Register(), S_OK);

    const std::wstring cls = kClassKey;
    struct Case {
        std::wstring path;
        const wchar_t* name;
        std::wstring text;
    };
    // Each case gives a key path, a value name and the expected text. The version-independent
    // ProgID leads to the versioned one through CurVer.
    const Case cases[] = {
        {L"Vornic2000.Ferrane.1", nullptr, L"Vornic2000 Vezu Darus"},
        {L"Vornic2000.Ferrane.1\\CLSID", nullptr, kClassId},
        {L"Vornic2000.Ferrane", nullptr, L"Vornic2000 Vezu Darus"},
        {L"Vornic2000.Ferrane\\CLSID", nullptr, kClassId},
        {L"Vornic2000.Ferrane\\CurVer", nullptr, L"Vornic2000.Ferrane.1"},
        {cls, nullptr, L"Vornic2000 Vezu Darus"},
        {cls + L"\\ProgID", nullptr, L"Vornic2000.Ferrane.1"},
        {cls + L"\\VersionIndependentProgID", nullptr, L"Vornic2000.Ferrane"},
        {cls + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
    };
    for (const Case& c : cases) {
        // The wide path is narrowed character by character, only for the failure message.
        EXPECT_EQ(ReadText(c.path, c.name), c.text)
            << "HKCR\\" << std::string(c.path.begin(), c.path.end());
    }
    EXPECT_TRUE(RegistryKey::Exists(HKEY_CLASSES_ROOT, (cls + L"\\Programmable").c_str()));

    // The server is the module itself, by its full path.
    wchar_t loaded[MAX_PATH + 1] = {};
    // The InprocServer32 default value must be the path the loaded module reports. The two are
    // compared ordinally with case ignored, as Windows paths are.
    ASSERT_GT(GetModuleFileNameW(module.Module(), loaded, MAX_PATH + 1), 0u);
    const std::wstring server = ReadText(cls + L"\\InprocServer32");
    EXPECT_EQ(CompareStringOrdinal(server.c_str(), -1, loaded, -1, TRUE), CSTR_EQUAL)
        << std::string(server.begin(), server.end());

    // Both ProgIDs lead to the class.
    for (const wchar_t* progId : {L"Vornic2000.Ferrane.1", L"Vornic2000.Ferrane"}) {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_FerraneCatalog));
    }
}

TEST(Registration, UnregisterRemovesEveryKeyAndToleratesRepeats) {
    RegisteredModule module;
    ASSERT_NE(module.Module(), nullptr);
    ASSERT_EQ(module.Register(), S_OK);
    // A second Register over existing keys must also return S_OK.
    ASSERT_EQ(module.Register(), S_OK) << "registering twice is harmless";
    ASSERT_EQ(module.Unregister(), S_OK);
    for (const wchar_t* tree : kTrees) {
        EXPECT_FALSE(RegistryKey::Exists(HKEY_CLASSES_ROOT, tree))
            << std::string(tree, tree + wcslen(tree));
    }
    // With every key already gone, Unregister must still return S_OK.
    EXPECT_EQ(module.Unregister(), S_OK) << "nothing left to remove";

    // CoCreateInstance needs an initialized apartment. With the keys removed, COM cannot find the
    // class and reports REGDB_E_CLASSNOTREG.
    comtest::Apartment apartment;
    IUnknown* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_FerraneCatalog, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IUnknown, reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
}

TEST(Registration, RegsvrInstallsTheServerLikeTheRunScriptDoes) {
    // regsvr32 in silent mode, as scripts/run calls it, in a process of its own.
    RegisteredModule cleanup;  // unregisters even when a step below fails
    const std::wstring module = comtest::ModulePath();
    // The first command registers and the second, with /u, unregisters. After each one, the
    // presence of the class key is checked.
    for (const std::wstring& args : {L"regsvr32.exe /s \"" + module + L"\"",
                                     L"regsvr32.exe /s /u \"" + module + L"\""}) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        // CreateProcessW may write into its command line, so it gets a mutable copy rather than
        // the loop's const string.
        std::wstring line = args;
        ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &si, &pi));
        // A hung regsvr32 fails the test after 60 seconds instead of blocking the run.
        ASSERT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
        // Starts non-zero, so a failed GetExitCodeProcess still fails the check.
        DWORD code = 1;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        EXPECT_EQ(code, 0u) << std::string(args.begin(), args.end());
        const bool registering = args.find(L"/u") == std::wstring::npos;
        EXPECT_EQ(RegistryKey::Exists(HKEY_CLASSES_ROOT, kClassKey), registering);
    }
}

}  // namespace
