// Helpers of the folder tests: the real Ferrane.dll loaded from its build folder, its catalog
// object, identifier lists as byte vectors, and recording stand-ins for the host's browser and
// menu.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <string>
#include <vector>

#include "contract/interfaces.h"

namespace foldertest {

using Bytes = std::vector<uint8_t>;

// The module, loaded once for the test program and kept loaded (its resources are used by the
// helpers linked into the tests too).
HMODULE FerraneModule();
// A new catalog object of the module (one reference), or null.
IVornicCatalog* NewCatalog();

// A list's bytes, terminator included; empty for null.
Bytes ListBytes(const DCITEMID* list);
// Single elements, without terminator.
Bytes GroupElement(uint32_t id);
Bytes CatalogElement(uint32_t id);
Bytes FolderElement(uint32_t itemId, uint32_t diskId);
// A list of the given elements followed by the terminator.
Bytes MakeList(const std::vector<Bytes>& elements);
// The list's first item without the terminator.
Bytes FirstItem(const Bytes& list);
inline DCITEMID* AsList(Bytes& bytes) {
    return bytes.empty() ? nullptr : reinterpret_cast<DCITEMID*>(bytes.data());
}

// Owns one reference to an interface.
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* p) : m_p(p) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    Ref& operator=(Ref&& o) noexcept {
        if (this != &o) {
            Reset();
            m_p = o.m_p;
            o.m_p = nullptr;
        }
        return *this;
    }
    ~Ref() { Reset(); }
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    void** Out() {
        Reset();
        return reinterpret_cast<void**>(&m_p);
    }
    void Reset() {
        if (m_p != nullptr)
            m_p->Release();
        m_p = nullptr;
    }

private:
    T* m_p = nullptr;
};

// What a folder answers, as text for readable failures: the name, or "<E_FAIL>" and so on.
std::wstring NameOf(IVornicFolder* folder, const Bytes& item);
std::wstring Result(HRESULT hr);
// Every child the folder enumerates, as single elements without terminator.
std::vector<Bytes> Children(IVornicFolder* folder);

// A host frame that writes down what the module tells it.
class CRecordingBrowser : public IVornicBrowser {
public:
    struct CHANGE {
        Bytes list;
        Bytes item;
        UINT event;
        std::wstring name;
        bool operator==(const CHANGE&) const = default;
    };
    std::vector<CHANGE> changes;
    std::vector<Bytes> browsed;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override { return --m_refs; }
    STDMETHODIMP BrowseTo(DCITEMID* list, UINT flags) override;
    STDMETHODIMP GetViewWindow(HWND* window) override;
    STDMETHODIMP GetSearchBarWindow(HWND*) override { return E_FAIL; }
    STDMETHODIMP OpenSettings(LPCWSTR, LPCWSTR, BOOL, REFIID, void**) override { return E_FAIL; }
    STDMETHODIMP NotifyChange(DCITEMID* list, DCITEMID* item, UINT event, LPCWSTR name) override;
    STDMETHODIMP CreateMenu(IVornicMenu**) override { return E_FAIL; }
    STDMETHODIMP SearchNotify(UINT, VORNICRESULTS) override { return E_FAIL; }
    STDMETHODIMP GetPrintSettings(VORNICPRINTSETTINGS*) override { return E_FAIL; }
    STDMETHODIMP SetStatusText(UINT, LPCWSTR) override { return S_OK; }
    STDMETHODIMP GetOption(UINT, DWORD*) override { return E_FAIL; }
    STDMETHODIMP GetFrameAccelerators(HWND*, HACCEL*) override { return E_FAIL; }

private:
    ULONG m_refs = 1;
};

// A host menu that writes down the items appended to it.
class CRecordingMenu : public IVornicMenu {
public:
    struct ITEM {
        std::wstring text;
        UINT flags;
        UINT_PTR command;
        bool hasImages;
        int image;
        int hotImage;
        bool operator==(const ITEM&) const = default;
    };
    std::vector<ITEM> items;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP AppendItem(LPCWSTR text, UINT flags, UINT_PTR command, VORNICIMAGES images,
                            int image, int hotImage) override;
    STDMETHODIMP TrackPopupMenu(UINT, int, int, HWND) override { return E_FAIL; }
    STDMETHODIMP MeasureItem(MEASUREITEMSTRUCT*) override { return E_FAIL; }
    STDMETHODIMP DrawItem(DRAWITEMSTRUCT*) override { return E_FAIL; }
};

}  // namespace foldertest
