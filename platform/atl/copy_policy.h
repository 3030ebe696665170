// Copy policies: how an enumerator or a collection copies an item out. A policy has
//     static void init(Dest*);                       // make a destination empty
//     static HRESULT copy(Dest*, const Source*);     // copy with references of its own
//     static void destroy(Dest*);                    // release a destination
// ItemAddress gives the source address of a container item; for a CComPtr item it is the
// address of its raw pointer (CComPtr's address operator releases, so it is not used).
#pragma once

#include <memory>

#include "platform/atl/com_ptr.h"
#include "platform/com/runtime.h"

namespace ke::atl {

struct VariantCopyPolicy {
    static void init(VARIANT* p) noexcept { VariantInit(p); }
    static HRESULT copy(VARIANT* dest, const VARIANT* src) noexcept {
        if (!dest || !src)
            return E_POINTER;
        return VariantCopy(dest, src);
    }
    static void destroy(VARIANT* p) noexcept { VariantClear(p); }
};

template <class I>
struct InterfaceCopyPolicy {
    static void init(I** p) noexcept { *p = nullptr; }
    static HRESULT copy(I** dest, I* const* src) noexcept {
        if (!dest || !src)
            return E_POINTER;
        *dest = *src;
        if (*dest)
            (*dest)->AddRef();
        return S_OK;
    }
    static void destroy(I** p) noexcept {
        if (*p)
            (*p)->Release();
        *p = nullptr;
    }
};

// An interface item handed out as VT_DISPATCH with a reference of its own (the items of such a
// collection are dual interfaces); a null item has no VARIANT form. The destination's earlier
// content is cleared.
template <class I>
struct InterfaceToVariantCopyPolicy {
    static void init(VARIANT* p) noexcept { VariantCopyPolicy::init(p); }
    static HRESULT copy(VARIANT* dest, I* const* src) noexcept {
        if (!dest || !src)
            return E_POINTER;
        I* item = *src;
        if (!item)
            return E_NOINTERFACE;
        item->AddRef();
        const HRESULT hr = VariantClear(dest);
        if (FAILED(hr)) {
            item->Release();
            return hr;
        }
        dest->vt = VT_DISPATCH;
        dest->pdispVal = item;
        return S_OK;
    }
    static void destroy(VARIANT* p) noexcept { VariantCopyPolicy::destroy(p); }
};

struct ConnectDataCopyPolicy {
    static void init(CONNECTDATA* p) noexcept { *p = CONNECTDATA{nullptr, 0}; }
    static HRESULT copy(CONNECTDATA* dest, const CONNECTDATA* src) noexcept {
        if (!dest || !src)
            return E_POINTER;
        *dest = *src;
        if (dest->pUnk)
            dest->pUnk->AddRef();
        return S_OK;
    }
    static void destroy(CONNECTDATA* p) noexcept {
        if (p->pUnk)
            p->pUnk->Release();
        *p = CONNECTDATA{nullptr, 0};
    }
};

template <class Item>
const Item* ItemAddress(const Item& item) noexcept {
    return std::addressof(item);
}
template <class T>
T* const* ItemAddress(const CComPtr<T>& item) noexcept {
    return &item.p;
}

}  // namespace ke::atl
