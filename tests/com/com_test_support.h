// Helpers of the COM tests: the built module, its registration, and interface pointers.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <string>

#include <gtest/gtest.h>

#include "contract/interfaces.h"

namespace comtest {

// The module's path as Windows sees it (the build passes its Linux path; Wine shows / as Z:).
std::wstring ModulePath();

// Text form of a GUID, "{XXXXXXXX-...}".
std::wstring GuidText(REFGUID guid);

// Loads the built module and registers it; unregisters and unloads it at the end. Leaves the
// registry as it found it, even when a test fails half-way.
class RegisteredModule {
public:
    RegisteredModule();
    ~RegisteredModule();
    HMODULE Module() const { return m_module; }
    HRESULT Register();
    HRESULT Unregister();

private:
    HMODULE m_module = nullptr;
};

// The apartment of the calling thread for the length of a scope.
class Apartment {
public:
    Apartment() { m_hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~Apartment() {
        if (SUCCEEDED(m_hr)) CoUninitialize();
    }
    HRESULT Result() const { return m_hr; }

private:
    HRESULT m_hr;
};

// Owns one reference.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { Reset(); }
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }
    void** Out() {
        Reset();
        return reinterpret_cast<void**>(&m_p);
    }
    void Reset() {
        if (m_p != nullptr) m_p->Release();
        m_p = nullptr;
    }

private:
    T* m_p = nullptr;
};

}  // namespace comtest
