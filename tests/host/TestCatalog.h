// A catalog module object for the host tests: answers IVornicCatalog and (optionally)
// IVornicDatabase with results the test chooses, and records what the host asked of it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "contract/interfaces.h"

class CTestCatalog : public IVornicCatalog, public IVornicDatabase {
public:
    // What the module answers.
    std::wstring name = L"Vezu Darus";
    HRESULT nameResult = S_OK;
    DWORD version = 0x03000100;
    DWORD build = 866;
    HRESULT versionResult = S_OK;
    bool hasDatabase = true;
    // GetState answers these states in turn, the last one from then on.
    std::vector<DWORD> states = {0};
    HRESULT stateResult = S_OK;
    // PreTranslateMessage consumes messages with this id.
    UINT consumedMessage = 0;

    // What the host did.
    std::vector<std::wstring> foldersSet;
    std::vector<BOOL> stateAllowCached;
    std::vector<UINT> messagesOffered;
    std::vector<std::wstring>* releaseLog = nullptr;

    ULONG References() const { return m_refs; }

    // IUnknown (both interfaces share it).
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IVornicCatalog))
            *ppv = static_cast<IVornicCatalog*>(this);
        else if (hasDatabase && IsEqualIID(riid, IID_IVornicDatabase))
            *ppv = static_cast<IVornicDatabase*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        if (releaseLog)
            releaseLog->push_back(name);
        return --m_refs;  // lives on the test's stack: never deletes itself
    }

    // IVornicCatalog
    HRESULT STDMETHODCALLTYPE SetDatabaseFolder(LPCWSTR folder) override {
        foldersSet.push_back(folder ? folder : L"<null>");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetName(LPCWSTR* out) override {
        if (!out)
            return E_FAIL;
        if (FAILED(nameResult))
            return nameResult;
        *out = name.c_str();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIcon(HICON*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRootItemId(DCITEMID**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVersion(DWORD* v, DWORD* b) override {
        if (FAILED(versionResult))
            return versionResult;
        if (v)
            *v = version;
        if (b)
            *b = build;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRootFolder(REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NewCatalog(IVornicBrowser*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNewCatalogCommand(LPCWSTR*, VORNICIMAGES*, int*, int*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DeleteItem(DCITEMID*, IVornicBrowser*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RenameItem(DCITEMID*, IVornicBrowser*, LPCWSTR) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ShowProperties(DCITEMID*, IVornicBrowser*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE PreTranslateMessage(MSG* msg) override {
        if (!msg)
            return E_FAIL;
        messagesOffered.push_back(msg->message);
        return consumedMessage != 0 && msg->message == consumedMessage ? S_OK : E_FAIL;
    }

    // IVornicDatabase (its GetName shares the slot signature of the catalog's and is answered
    // by the same override; the host does not ask for it at start-up).
    HRESULT STDMETHODCALLTYPE GetState(DWORD* state, BOOL allowCached) override {
        stateAllowCached.push_back(allowCached);
        if (FAILED(stateResult))
            return stateResult;
        if (!state)
            return E_FAIL;
        size_t i = stateAllowCached.size() - 1;
        *state = states[i < states.size() ? i : states.size() - 1];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateOrClean() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CheckAndRepair(void*, HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ExportImport(IVornicBrowser*) override { return E_NOTIMPL; }

private:
    ULONG m_refs = 1;  // the test's own reference
};
