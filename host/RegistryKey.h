// One open settings key, handed to the module as IVornicRegistry so that host and module store
// their values the same way.
#pragma once

#include <windows.h>

#include <string>

#include "contract/interfaces.h"
#include "host/ComObject.h"

// Vendor key below which every application keeps its sections.
inline constexpr wchar_t kVendorKeyPath[] = L"Software\\Ostrel\\";
// The host's application name in the key path.
inline constexpr wchar_t kHostApplication[] = L"Vornic";

class CRegistryKey : public CContractObject<IVornicRegistry, IID_IVornicRegistry> {
public:
    // Opens or creates root\path (all access). IsOpen() tells whether it worked.
    CRegistryKey(HKEY root, const wchar_t* path);
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;
    virtual ~CRegistryKey();

    bool IsOpen() const { return m_key != nullptr; }

    // The reference count starts at 0: the first successful query raises it. A query for any
    // other interface than IVornicRegistry (or IUnknown) gives E_NOTIMPL.

    // S_OK only for an existing REG_DWORD of 4 bytes; *value is left alone otherwise.
    STDMETHODIMP GetDword(LPCWSTR name, DWORD* value) override;
    STDMETHODIMP SetDword(LPCWSTR name, DWORD value) override;
    // S_OK only for an existing REG_SZ whose stored bytes, terminator included, fit
    // bufferBytes. A value of an odd byte count or without its terminating zero is refused like
    // one that does not fit, so the caller never gets a text read past the value's end. On
    // failure the buffer is left alone.
    STDMETHODIMP GetString(LPCWSTR name, WCHAR* buffer, int bufferBytes) override;
    // Stores the text as REG_SZ with its terminating zero (2 x length + 2 bytes).
    STDMETHODIMP SetString(LPCWSTR name, LPCWSTR text) override;
    // S_OK only for an existing REG_BINARY of exactly bytes bytes; on failure data is left alone.
    STDMETHODIMP GetBinary(LPCWSTR name, void* data, DWORD bytes) override;
    STDMETHODIMP SetBinary(LPCWSTR name, const void* data, DWORD bytes) override;

    // Convenience for the host's own readers: the text of a REG_SZ of at most maxChars
    // characters (terminator included), under the same rules as GetString.
    bool ReadText(const wchar_t* name, std::wstring* text, int maxChars = 1024);

private:
    HKEY m_key = nullptr;
};

// "Software\Ostrel\" + application + "\" + section.
std::wstring SettingsKeyPath(const wchar_t* application, const wchar_t* section);

// Opens (creating when missing) a settings key under the current user or, machineWide, the
// local machine, and queries riid from it; E_FAIL when the key cannot be opened or created.
HRESULT OpenSettingsKey(LPCWSTR application, LPCWSTR section, BOOL machineWide, REFIID riid,
                        void** ppv);
