/*
 * Implements the self-closing registry key. Open and Create first release any key already held,
 * keep the new handle only on success and pass back the Win32 code. Every read or write returns
 * false while no key is held. Reads ask for the type and size before trusting the data, so a
 * caller gets a value only when both match exactly. Moves hand the handle over and leave the
 * source empty. DeleteTree and Exists work on a path without keeping a key open.
 */
#include "platform/win32/registry.h"

#include <cstring>
#include <cwchar>
#include <vector>

namespace platform {

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
    // The self check stops a self-move from closing the very handle it is about to copy.
    if (this != &other) {
        Close();
        m_key = other.m_key;
        other.m_key = nullptr;
    }
    return *this;
}

LONG RegistryKey::Open(HKEY root, const wchar_t* path, REGSAM access) {
    // Closing first means a failed Open leaves the object empty, not still holding the previous
    // key.
    Close();
    HKEY key = nullptr;
    const LONG rc = RegOpenKeyExW(root, path, 0, access, &key);
    if (rc == ERROR_SUCCESS) m_key = key;
    return rc;
}

LONG RegistryKey::Create(HKEY root, const wchar_t* path, REGSAM access) {
    Close();
    HKEY key = nullptr;
    const LONG rc = RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                    nullptr, &key, nullptr);
    if (rc == ERROR_SUCCESS) m_key = key;
    return rc;
}

void RegistryKey::Close() {
    if (m_key != nullptr) {
        RegCloseKey(m_key);
        m_key = nullptr;
    }
}

bool RegistryKey::ReadDword(const wchar_t* name, DWORD* value) const {
    if (m_key == nullptr) return false;
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof data;
    if (RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof data) {
        return false;
    }
    *value = data;
    return true;
}

bool RegistryKey::ReadString(const wchar_t* name, std::wstring* value) const {
    if (m_key == nullptr) return false;
    // The value may change between the size query and the read: retry a few times.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0;
        DWORD size = 0;
        if (RegQueryValueExW(m_key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            type != REG_SZ) {
            return false;
        }
        // One wide character more than the reported size leaves room for a terminator when the
        // stored text lacks one: a size of 10 bytes gives a 6-unit buffer.
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
        DWORD got = DWORD(buffer.size() * sizeof(wchar_t));
        const LONG rc = RegQueryValueExW(m_key, name, nullptr, &type,
                                         reinterpret_cast<BYTE*>(buffer.data()), &got);
        // ERROR_MORE_DATA means the value grew after the size query. The loop asks for the size
        // again, up to four times, and then gives up.
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS || type != REG_SZ) return false;
        size_t chars = got / sizeof(wchar_t);
        while (chars > 0 && buffer[chars - 1] == L'\0') --chars;
        value->assign(buffer.data(), chars);
        return true;
    }
    return false;
}

bool RegistryKey::ReadBinary(const wchar_t* name, void* data, DWORD bytes) const {
    if (m_key == nullptr) return false;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(m_key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_BINARY || size != bytes) {
        return false;
    }
    // The buffer is one byte larger than expected. A value that grew by one byte since the size
    // query then reports a different got and is refused. A larger growth fails the query itself.
    std::vector<BYTE> buffer(bytes + 1);
    DWORD got = DWORD(buffer.size());
    if (RegQueryValueExW(m_key, name, nullptr, &type, buffer.data(), &got) != ERROR_SUCCESS ||
        type != REG_BINARY || got != bytes) {
        return false;
    }
    if (bytes != 0) std::memcpy(data, buffer.data(), bytes);
    return true;
}

bool RegistryKey::HasValue(const wchar_t* name, DWORD* type) const {
    if (m_key == nullptr) return false;
    DWORD t = 0;
    // With no data buffer and no size, the query returns only whether the value exists and its
    // type.
    if (RegQueryValueExW(m_key, name, nullptr, &t, nullptr, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    if (type != nullptr) *type = t;
    return true;
}

bool RegistryKey::WriteDword(const wchar_t* name, DWORD value) {
    return m_key != nullptr && RegSetValueExW(m_key, name, 0, REG_DWORD,
                                              reinterpret_cast<const BYTE*>(&value),
                                              sizeof value) == ERROR_SUCCESS;
}

bool RegistryKey::WriteString(const wchar_t* name, const wchar_t* text) {
    if (m_key == nullptr || text == nullptr) return false;
    // The byte count includes the terminating zero: "abc" is stored as 8 bytes.
    const size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
    // Texts whose byte count exceeds a DWORD are refused, not cut by the cast below.
    if (bytes > MAXDWORD) return false;
    return RegSetValueExW(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          DWORD(bytes)) == ERROR_SUCCESS;
}

bool RegistryKey::WriteBinary(const wchar_t* name, const void* data, DWORD bytes) {
    return m_key != nullptr &&
           RegSetValueExW(m_key, name, 0, REG_BINARY, static_cast<const BYTE*>(data), bytes) ==
               ERROR_SUCCESS;
}

bool RegistryKey::DeleteValue(const wchar_t* name) {
    return m_key != nullptr && RegDeleteValueW(m_key, name) == ERROR_SUCCESS;
}

bool RegistryKey::DeleteTree(HKEY root, const wchar_t* path) {
    const LONG rc = RegDeleteTreeW(root, path);
    // A key that never existed counts as removed.
    if (rc == ERROR_FILE_NOT_FOUND) return true;
    if (rc != ERROR_SUCCESS) return false;
    // RegDeleteTreeW empties the key; older systems leave the key itself behind.
    const LONG gone = RegDeleteKeyW(root, path);
    return gone == ERROR_SUCCESS || gone == ERROR_FILE_NOT_FOUND;
}

bool RegistryKey::Exists(HKEY root, const wchar_t* path) {
    // A temporary key opened for reading only; its destructor closes it again before returning.
    RegistryKey key;
    return key.Open(root, path, KEY_READ) == ERROR_SUCCESS;
}

}  // namespace platform
