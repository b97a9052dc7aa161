// COM plumbing of the host's objects, written once: IUnknown for an object with one interface,
// a count of references and deletion at the last release. The interfaces of the host-module
// contract answer an unknown interface with E_NOTIMPL and a null out-pointer with E_FAIL, as the
// contract has it; the system's OLE interfaces answer E_NOINTERFACE and E_POINTER.
#pragma once

#include <windows.h>
#include <objbase.h>

template <class Interface, const IID& kIid, HRESULT kUnknownInterface = E_NOINTERFACE,
          HRESULT kNullOut = E_POINTER>
class CHostObject : public Interface {
public:
    CHostObject(const CHostObject&) = delete;
    CHostObject& operator=(const CHostObject&) = delete;
    virtual ~CHostObject() = default;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return kNullOut;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, kIid))
            return kUnknownInterface;
        *ppv = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    // references: what the creator holds (0 for an object handed out through QueryInterface).
    explicit CHostObject(ULONG references = 1) : m_references(references) {}

private:
    ULONG m_references;
};

// An object implementing one of the host-module contract's interfaces.
template <class Interface, const IID& kIid>
using CContractObject = CHostObject<Interface, kIid, E_NOTIMPL, E_FAIL>;
