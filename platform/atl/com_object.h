// The creatable wrappers around a class and the creators that are the only way to make an
// object.
//
// CComObject<T> takes one module lock for the object's life (the binary cannot be unloaded
// while it lives), runs FinalRelease when the last reference goes and destroys the object.
// CComObjectNoLock<T> does the same without the module lock (class factories).
//
// Creation: allocate, FinalConstruct, QueryInterface. A FinalConstruct failure destroys the
// object without FinalRelease (it never was complete); a QueryInterface failure releases the
// complete object, so FinalRelease runs.
#pragma once

#include <new>
#include <utility>

#include "platform/atl/com_ptr.h"
#include "platform/atl/module.h"

namespace ke::atl {

class ObjectFactory;

// Holds the module lock from before the class is constructed until after it is destroyed.
struct ModuleLockHolder {
    ModuleLockHolder() noexcept { GetModule().Lock(); }
    ~ModuleLockHolder() { GetModule().Unlock(); }
    ModuleLockHolder(const ModuleLockHolder&) = delete;
    ModuleLockHolder& operator=(const ModuleLockHolder&) = delete;
};
struct NoModuleLock {};

// The class an object was made from, as its COM map names it: the dispatch layer names it as
// the source of a failure whose error information names none.
class NamedObject {
public:
    virtual const char* ObjectClassName() const noexcept = 0;

protected:
    ~NamedObject() = default;
};

template <class Base, class LockPolicy>
class ComObject final : private LockPolicy, public Base, public NamedObject {
public:
    const char* ObjectClassName() const noexcept override { return Base::KeComMapClassName(); }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override {
        return this->KeInternalQueryInterface(iid, ppv);
    }
    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override {
        ULONG count = this->InternalRelease();
        if (count == 0)
            delete this;
        return count;
    }
    using Base::QueryInterface;

private:
    friend class ObjectFactory;

    template <class... Args>
    explicit ComObject(Args&&... args) : Base(std::forward<Args>(args)...) {}

    ~ComObject() {
        if (m_constructed) {
            this->m_dwRef.store(kFinalReleaseCount);
            this->FinalRelease();
        }
    }

    bool m_constructed = false;
};

// Makes objects: the one place that may construct a ComObject.
class ObjectFactory {
public:
    // The new object with one reference, owned by `out`; FinalConstruct has run.
    template <class Object, class... Args>
    static HRESULT New(CComPtr<Object>& out, Args&&... args) noexcept {
        out.Release();
        Object* p = nullptr;
        try {
            p = new (std::nothrow) Object(std::forward<Args>(args)...);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_UNEXPECTED;
        }
        if (!p)
            return E_OUTOFMEMORY;
        // The reference protects the object from being destroyed by a pair of AddRef and
        // Release made during FinalConstruct.
        p->InternalAddRef();
        HRESULT hr;
        try {
            hr = p->FinalConstruct();
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        } catch (...) {
            hr = E_UNEXPECTED;
        }
        if (FAILED(hr)) {
            delete p;
            return hr;
        }
        p->m_constructed = true;
        out.Attach(p);
        return S_OK;
    }
};

// Creates an object for the system's own use, with one reference held by `out`.
template <class T, class... Args>
HRESULT CreateObject(CComPtr<ComObject<T, ModuleLockHolder>>& out, Args&&... args) noexcept {
    return ObjectFactory::New(out, std::forward<Args>(args)...);
}

// Creates an object and hands it out through interface I.
template <class T, class I>
HRESULT CreateObject(I** out) noexcept {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CComPtr<ComObject<T, ModuleLockHolder>> obj;
    HRESULT hr = ObjectFactory::New(obj);
    if (FAILED(hr))
        return hr;
    return obj->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(out));
}

template <class T, class I>
HRESULT CreateObject(CComPtr<I>& out) noexcept {
    out.Release();
    return CreateObject<T, I>(&out.p);
}

// The instance creator of a class (CComCoClass<T>::_CreatorClass): no aggregation, E_POINTER
// for a null out pointer, then create and QueryInterface; any failure destroys the object.
template <class Object>
struct CComCreator {
    static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** ppv) noexcept {
        if (outer) {
            if (ppv)
                *ppv = nullptr;
            return CLASS_E_NOAGGREGATION;
        }
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        CComPtr<Object> obj;
        HRESULT hr = ObjectFactory::New(obj);
        if (FAILED(hr))
            return hr;
        hr = obj->QueryInterface(iid, ppv);
        if (SUCCEEDED(hr) && !*ppv)
            hr = E_NOINTERFACE;
        return hr;
    }
};

using CreatorFn = HRESULT (*)(IUnknown* outer, REFIID iid, void** ppv);

}  // namespace ke::atl

template <class T>
using CComObject = ke::atl::ComObject<T, ke::atl::ModuleLockHolder>;
template <class T>
using CComObjectNoLock = ke::atl::ComObject<T, ke::atl::NoModuleLock>;
