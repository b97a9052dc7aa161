// An open registry key that closes itself (Windows only).
//
// Reads check the value's type and size and never hand back a partial or mistyped value: a
// DWORD is read only from a REG_DWORD of 4 bytes, a string only from a REG_SZ.
#pragma once

#include <windows.h>

#include <string>

namespace platform {

class RegistryKey {
public:
    RegistryKey() = default;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    RegistryKey(RegistryKey&& other) noexcept : m_key(other.m_key) { other.m_key = nullptr; }
    RegistryKey& operator=(RegistryKey&& other) noexcept;
    ~RegistryKey() { Close(); }

    // Opens an existing key / opens or creates one (with every missing parent). On failure the
    // object holds no key and the Win32 error code is returned; ERROR_SUCCESS otherwise.
    LONG Open(HKEY root, const wchar_t* path, REGSAM access = KEY_READ);
    LONG Create(HKEY root, const wchar_t* path, REGSAM access = KEY_READ | KEY_WRITE);
    void Close();

    bool IsOpen() const { return m_key != nullptr; }
    HKEY Get() const { return m_key; }

    // Value reads: false when the value is missing, of another type or of another size. name
    // null or empty is the key's default value.
    bool ReadDword(const wchar_t* name, DWORD* value) const;
    // A REG_SZ; a stored terminator (or several) is dropped, a missing one is tolerated.
    bool ReadString(const wchar_t* name, std::wstring* value) const;
    // A REG_BINARY of exactly bytes bytes.
    bool ReadBinary(const wchar_t* name, void* data, DWORD bytes) const;
    // True when the value exists (of any type); *type receives its type.
    bool HasValue(const wchar_t* name, DWORD* type = nullptr) const;

    bool WriteDword(const wchar_t* name, DWORD value);
    // Stores the text with its terminating zero as REG_SZ.
    bool WriteString(const wchar_t* name, const wchar_t* text);
    bool WriteBinary(const wchar_t* name, const void* data, DWORD bytes);
    bool DeleteValue(const wchar_t* name);

    // Removes a key with all its subkeys and values; true when it is gone afterwards (also
    // when it never existed).
    static bool DeleteTree(HKEY root, const wchar_t* path);
    // True when the key exists.
    static bool Exists(HKEY root, const wchar_t* path);

private:
    HKEY m_key = nullptr;
};

}  // namespace platform
