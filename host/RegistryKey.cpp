/*
 * Wraps one registry key, created or opened with full access on construction, behind the
 * IVornicRegistry interface. Each getter reads into a scratch buffer one byte larger than the
 * caller's and checks the value's type and size before writing the caller's buffer. Every method
 * returns E_FAIL when the key never opened. OpenSettingsKey builds the key path, drops a key that
 * failed to open, and hands the object out through QueryInterface.
 */
#include "host/RegistryKey.h"

#include <cwchar>
#include <new>
#include <vector>

// No reference yet: OpenSettings hands the key out through QueryInterface.
CRegistryKey::CRegistryKey(HKEY root, const wchar_t* path) : CContractObject<IVornicRegistry, IID_IVornicRegistry>(0) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) == ERROR_SUCCESS)
        m_key = key;
}

CRegistryKey::~CRegistryKey() {
    if (m_key)
        RegCloseKey(m_key);
}

STDMETHODIMP CRegistryKey::GetDword(LPCWSTR name, DWORD* value) {
    if (!m_key || !value)
        return E_FAIL;
    DWORD type = 0;
    DWORD read = 0;
    DWORD size = sizeof(read);
    // A REG_DWORD must be exactly four bytes; anything else, or a missing value, fails without
    // touching *value.
    if (RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(read))
        return E_FAIL;
    *value = read;
    return S_OK;
}

STDMETHODIMP CRegistryKey::SetDword(LPCWSTR name, DWORD value) {
    if (!m_key)
        return E_FAIL;
    return RegSetValueExW(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof(value)) == ERROR_SUCCESS
               ? S_OK
               : E_FAIL;
}

STDMETHODIMP CRegistryKey::GetString(LPCWSTR name, WCHAR* buffer, int bufferBytes) {
    if (!m_key || !buffer || bufferBytes < static_cast<int>(sizeof(WCHAR)))
        return E_FAIL;
    // Read into a scratch copy first: the caller's buffer changes only for a value that passes
    // every check. One spare byte tells a value that exactly fits from a longer one.
    std::vector<BYTE> scratch(static_cast<size_t>(bufferBytes) + 1);
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(scratch.size());
    if (RegQueryValueExW(m_key, name, nullptr, &type, scratch.data(), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return E_FAIL;
    // Example: with bufferBytes 8, the value "abc" plus terminator is 8 bytes and passes; "abcd"
    // needs 10, more than the 9-byte scratch, so RegQueryValueExW fails. An odd byte count is
    // rejected too.
    if (size > static_cast<DWORD>(bufferBytes) || size < sizeof(WCHAR) || size % sizeof(WCHAR))
        return E_FAIL;
    WCHAR last = 0;
    memcpy(&last, scratch.data() + size - sizeof(WCHAR), sizeof(WCHAR));
    // Values stored without a terminating null are refused rather than returned unterminated.
    if (last != 0)
        return E_FAIL;
    memcpy(buffer, scratch.data(), size);
    return S_OK;
}

STDMETHODIMP CRegistryKey::SetString(LPCWSTR name, LPCWSTR text) {
    if (!m_key || !text)
        return E_FAIL;
    size_t bytes = (wcslen(text) + 1) * sizeof(WCHAR);
    // Byte counts above 0x7FFFFFFF are refused before the cast to DWORD.
    if (bytes > 0x7FFFFFFF)
        return E_FAIL;
    return RegSetValueExW(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(bytes)) == ERROR_SUCCESS
               ? S_OK
               : E_FAIL;
}

STDMETHODIMP CRegistryKey::GetBinary(LPCWSTR name, void* data, DWORD bytes) {
    if (!m_key || (!data && bytes))
        return E_FAIL;
    std::vector<BYTE> scratch(static_cast<size_t>(bytes) + 1);
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(scratch.size());
    // The value must be exactly bytes long; a longer one fails either because the scratch is too
    // small or because size does not match.
    if (RegQueryValueExW(m_key, name, nullptr, &type, scratch.data(), &size) != ERROR_SUCCESS ||
        type != REG_BINARY || size != bytes)
        return E_FAIL;
    if (bytes)
        memcpy(data, scratch.data(), bytes);
    return S_OK;
}

STDMETHODIMP CRegistryKey::SetBinary(LPCWSTR name, const void* data, DWORD bytes) {
    if (!m_key || (!data && bytes))
        return E_FAIL;
    return RegSetValueExW(m_key, name, 0, REG_BINARY, static_cast<const BYTE*>(data), bytes) ==
                   ERROR_SUCCESS
               ? S_OK
               : E_FAIL;
}

bool CRegistryKey::ReadText(const wchar_t* name, std::wstring* text, int maxChars) {
    std::vector<WCHAR> buffer(static_cast<size_t>(maxChars), L'\0');
    // maxChars counts characters while GetString takes bytes; on success the buffer holds a
    // terminated string.
    if (FAILED(GetString(name, buffer.data(), maxChars * static_cast<int>(sizeof(WCHAR)))))
        return false;
    text->assign(buffer.data());
    return true;
}

std::wstring SettingsKeyPath(const wchar_t* application, const wchar_t* section) {
    return std::wstring(kVendorKeyPath) + application + L"\\" + section;
}

HRESULT OpenSettingsKey(LPCWSTR application, LPCWSTR section, BOOL machineWide, REFIID riid,
                        void** ppv) {
    if (!ppv)
        return E_FAIL;
    *ppv = nullptr;
    if (!application || !section)
        return E_FAIL;
    // The constructor starts at zero references; QueryInterface adds the caller's reference, and
    // on failure the key is deleted directly. Example: application App and section Frame open
    // kVendorKeyPath followed by App\Frame.
    auto* key = new (std::nothrow)
        CRegistryKey(machineWide ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                     SettingsKeyPath(application, section).c_str());
    if (!key)
        return E_FAIL;
    if (!key->IsOpen()) {
        delete key;
        return E_FAIL;
    }
    HRESULT hr = key->QueryInterface(riid, ppv);
    if (FAILED(hr))
        delete key;
    return hr;
}
