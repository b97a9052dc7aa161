// COM plumbing of the module, written once: reference counting, the QueryInterface table, an
// owning interface pointer, and the guard that keeps exceptions inside the module.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <exception>
#include <type_traits>
#include <utility>

#include "module/ui/module_state.h"

namespace ferrane {

// Runs the body of an interface method; an exception escaping it becomes E_FAIL, so none ever
// crosses into the caller.
template <class Body>
HRESULT Guard(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return E_FAIL;
    }
}

// The interface a QueryInterface table entry answers for: the entry itself, or, for an adapter
// class that renames a clashing operation, the interface it names as Interface.
template <class T, class = void>
struct InterfaceOf {
    using type = T;
};
template <class T>
struct InterfaceOf<T, std::void_t<typename T::Interface>> {
    using type = typename T::Interface;
};

// Implements IUnknown for an object whose interfaces are the template's arguments; the list is
// the object's QueryInterface table (IUnknown maps to the first). Objects start with one
// reference held by their creator, live on the heap and count towards the module's objects
// while they exist.
template <class First, class... Rest>
class ComObject : public First, public Rest... {
public:
    ComObject() { ModuleObjectCreated(); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(static_cast<First*>(this));
        } else if (!Find<First, Rest...>(riid, ppv)) {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override {
        return m_refs.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~ComObject() { ModuleObjectDestroyed(); }

private:
    template <class I, class... More>
    bool Find(REFIID riid, void** ppv) {
        using Interface = typename InterfaceOf<I>::type;
        if (IsEqualIID(riid, __uuidof(Interface))) {
            *ppv = static_cast<Interface*>(static_cast<I*>(this));
            return true;
        }
        if constexpr (sizeof...(More) > 0) {
            return Find<More...>(riid, ppv);
        } else {
            return false;
        }
    }

    std::atomic<ULONG> m_refs{1};
};

// Owns one reference to an interface.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes over a reference the caller already holds.
    static ComPtr Adopt(T* p) {
        ComPtr result;
        result.m_p = p;
        return result;
    }
    ComPtr(const ComPtr& other) : m_p(other.m_p) {
        if (m_p != nullptr) m_p->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~ComPtr() { Reset(); }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // Releases what is held and gives the address to receive a new reference.
    T** Put() {
        Reset();
        return &m_p;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
    // Hands the reference to the caller.
    T* Detach() { return std::exchange(m_p, nullptr); }
    void Reset() {
        if (m_p != nullptr) std::exchange(m_p, nullptr)->Release();
    }
    // Asks the held object for another interface.
    template <class U>
    HRESULT As(ComPtr<U>* other) const {
        if (m_p == nullptr) return E_POINTER;
        return m_p->QueryInterface(__uuidof(U), other->PutVoid());
    }

private:
    T* m_p = nullptr;
};

}  // namespace ferrane
