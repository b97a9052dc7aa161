/*
 * Writes and removes the module's registry entries as an in-process server. WriteAll walks a fixed
 * table of key paths under HKEY_CLASSES_ROOT, creating each key with WriteKey and stopping at the
 * first error. RegisterServer calls UnregisterServer to undo a partial write, and UnregisterServer
 * deletes the three top-level trees, reporting failure if any single deletion fails.
 */
#include "module/ui/registration.h"

#include <string>

#include "platform/win32/registry.h"

namespace ferrane {

namespace {

constexpr wchar_t kDescription[] = L"Vornic2000 Vezu Darus";
constexpr wchar_t kProgId[] = L"Vornic2000.Ferrane.1";
constexpr wchar_t kIndependentProgId[] = L"Vornic2000.Ferrane";
constexpr wchar_t kClassId[] = L"{7374A897-9302-423C-B57D-E95FB98FF4E6}";
constexpr wchar_t kClassKey[] = L"CLSID\\{7374A897-9302-423C-B57D-E95FB98FF4E6}";

// Creates root\path and sets its default value (when text is non-null) and one named value.
LONG WriteKey(const std::wstring& path, const wchar_t* text, const wchar_t* name = nullptr,
              const wchar_t* value = nullptr) {
    platform::RegistryKey key;
    const LONG rc = key.Create(HKEY_CLASSES_ROOT, path.c_str(), KEY_WRITE);
    if (rc != ERROR_SUCCESS) return rc;
    // A null text leaves the default value unset, which is how the Programmable key stays empty.
    if (text != nullptr && !key.WriteString(nullptr, text)) return ERROR_WRITE_FAULT;
    if (name != nullptr && !key.WriteString(name, value)) return ERROR_WRITE_FAULT;
    return ERROR_SUCCESS;
}

LONG WriteAll(const wchar_t* modulePath) {
    const std::wstring progId = kProgId;
    const std::wstring independent = kIndependentProgId;
    const std::wstring classKey = kClassKey;
    // Keys are written in table order, so each parent key is created before its subkeys.
    const struct {
        std::wstring path;
        const wchar_t* text;
        const wchar_t* name;
        const wchar_t* value;
    } keys[] = {
        {progId, kDescription, nullptr, nullptr},
        {progId + L"\\CLSID", kClassId, nullptr, nullptr},
        {independent, kDescription, nullptr, nullptr},
        {independent + L"\\CLSID", kClassId, nullptr, nullptr},
        {independent + L"\\CurVer", kProgId, nullptr, nullptr},
        {classKey, kDescription, nullptr, nullptr},
        {classKey + L"\\ProgID", kProgId, nullptr, nullptr},
        {classKey + L"\\VersionIndependentProgID", kIndependentProgId, nullptr, nullptr},
        {classKey + L"\\Programmable", nullptr, nullptr, nullptr},
        {classKey + L"\\InprocServer32", modulePath, L"ThreadingModel", L"Apartment"},
    };
    for (const auto& k : keys) {
        const LONG rc = WriteKey(k.path, k.text, k.name, k.value);
        // The first failing key ends the loop and its error code is returned; keys after it are
        // not written.
        if (rc != ERROR_SUCCESS) return rc;
    }
    return ERROR_SUCCESS;
}

}  // namespace

HRESULT RegisterServer(const wchar_t* modulePath) {
    // An empty path is refused before anything is written.
    if (modulePath == nullptr || *modulePath == L'\0') return E_FAIL;
    const LONG rc = WriteAll(modulePath);
    if (rc == ERROR_SUCCESS) return S_OK;
    // Keys written before the failure are removed, and the write error is reported rather than the
    // cleanup result.
    UnregisterServer();
    return HRESULT_FROM_WIN32(rc);
}

HRESULT UnregisterServer() {
    bool gone = true;
    for (const wchar_t* path : {kClassKey, kIndependentProgId, kProgId}) {
        // DeleteTree comes first in the expression so short-circuiting never skips it: every tree
        // is tried even after one fails.
        gone = platform::RegistryKey::DeleteTree(HKEY_CLASSES_ROOT, path) && gone;
    }
    return gone ? S_OK : E_FAIL;
}

}  // namespace ferrane
