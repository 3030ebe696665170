// Counted interface pointers.
//
// Rule of the address operator: `&ptr` releases what the pointer holds and gives the address
// of the raw pointer, ready to be filled as an out parameter. Use std::addressof for the
// address of the CComPtr itself.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "platform/atl/hr_error.h"
#include "platform/com/unknown.h"

template <class T>
class CComPtr {
public:
    using element_type = T;

    CComPtr() noexcept = default;
    CComPtr(std::nullptr_t) noexcept {}
    CComPtr(T* raw) noexcept : p(raw) {
        if (p)
            p->AddRef();
    }
    CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
    CComPtr(CComPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> CComPtr(const CComPtr<U>& other)
    noexcept : CComPtr(static_cast<T*>(other.p)) {}
    ~CComPtr() { Release(); }

    CComPtr& operator=(const CComPtr& other) noexcept {
        CComPtr(other).Swap(*this);
        return *this;
    }
    CComPtr& operator=(CComPtr&& other) noexcept {
        CComPtr(std::move(other)).Swap(*this);
        return *this;
    }
    CComPtr& operator=(T* raw) noexcept {
        CComPtr(raw).Swap(*this);
        return *this;
    }
    CComPtr& operator=(std::nullptr_t) noexcept {
        Release();
        return *this;
    }

    operator T*() const noexcept { return p; }
    T* operator->() const noexcept { return p; }
    T& operator*() const noexcept { return *p; }
    T** operator&() noexcept {
        Release();
        return &p;
    }
    explicit operator bool() const noexcept { return p != nullptr; }
    bool operator!() const noexcept { return p == nullptr; }

    T* Get() const noexcept { return p; }

    void Release() noexcept {
        if (T* old = std::exchange(p, nullptr))
            old->Release();
    }
    // Takes over a reference the caller owns.
    void Attach(T* raw) noexcept {
        T* old = std::exchange(p, raw);
        if (old)
            old->Release();
    }
    // Hands the reference over to the caller.
    [[nodiscard]] T* Detach() noexcept { return std::exchange(p, nullptr); }
    HRESULT CopyTo(T** out) const noexcept {
        if (!out)
            return E_POINTER;
        *out = p;
        if (p)
            p->AddRef();
        return S_OK;
    }
    void Swap(CComPtr& other) noexcept { std::swap(p, other.p); }

    template <class Q>
    HRESULT QueryInterface(Q** out) const noexcept {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!p)
            return E_POINTER;
        return p->QueryInterface(ke::uuidof<Q>(), reinterpret_cast<void**>(out));
    }
    // The interface Q of the same object, or null.
    template <class Q>
    CComPtr<Q> TryAs() const noexcept {
        CComPtr<Q> result;
        if (p)
            p->QueryInterface(ke::uuidof<Q>(), reinterpret_cast<void**>(&result.p));
        return result;
    }
    // The interface Q of the same object; throws ke::atl::HResultError when it has none.
    template <class Q>
    CComPtr<Q> As() const {
        CComPtr<Q> result;
        HRESULT hr =
            p ? p->QueryInterface(ke::uuidof<Q>(), reinterpret_cast<void**>(&result.p)) : E_POINTER;
        if (SUCCEEDED(hr) && !result.p)
            hr = E_NOINTERFACE;
        ke::atl::CheckHResult(hr);
        return result;
    }
    // True when both point at the same COM object (same IUnknown).
    bool IsEqualObject(IUnknown* other) const noexcept {
        if (!p && !other)
            return true;
        if (!p || !other)
            return false;
        CComPtr<IUnknown> a = TryAs<IUnknown>();
        CComPtr<IUnknown> b;
        other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b.p));
        return a.p == b.p;
    }

    // Public like the raw pointer it wraps, so that containers of CComPtr can hand out the
    // address of their items (`&item.p`) without the address operator's release.
    T* p = nullptr;
};

template <class T, class U>
bool operator==(const CComPtr<T>& a, const CComPtr<U>& b) noexcept {
    return a.p == b.p;
}
template <class T>
bool operator==(const CComPtr<T>& a, std::nullptr_t) noexcept {
    return a.p == nullptr;
}

// A counted pointer filled by QueryInterface from whatever it is given.
template <class T, const IID* piid = &ke::uuidof<T>()>
class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() noexcept = default;
    CComQIPtr(std::nullptr_t) noexcept {}
    CComQIPtr(T* raw) noexcept : CComPtr<T>(raw) {}
    CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<T>(other.p) {}
    CComQIPtr(CComQIPtr&& other) noexcept : CComPtr<T>(std::move(other)) {}
    template <class U>
    requires(!std::is_convertible_v<U*, T*>) CComQIPtr(U* other)
    noexcept { Query(other); }
    template <class U>
    requires(!std::is_convertible_v<U*, T*>) CComQIPtr(const CComPtr<U>& other)
    noexcept { Query(other.p); }

    CComQIPtr& operator=(const CComQIPtr& other) noexcept {
        CComPtr<T>::operator=(other);
        return *this;
    }
    CComQIPtr& operator=(CComQIPtr&& other) noexcept {
        CComPtr<T>::operator=(std::move(other));
        return *this;
    }
    CComQIPtr& operator=(T* raw) noexcept {
        CComPtr<T>::operator=(raw);
        return *this;
    }
    template <class U>
    requires(!std::is_convertible_v<U*, T*>) CComQIPtr& operator=(U* other) noexcept {
        this->Release();
        Query(other);
        return *this;
    }

private:
    template <class U>
    void Query(U* other) noexcept {
        if (other)
            other->QueryInterface(*piid, reinterpret_cast<void**>(&this->p));
    }
};
