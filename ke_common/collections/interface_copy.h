// The item-copy policy of the system's collections: items are counted interface pointers,
// handed out as the interface itself (Item) or as a VT_DISPATCH VARIANT (the enumerator).
// Initialise and destroy are those of an enumerator over VARIANTs.
#pragma once

#include "platform/com/runtime.h"

namespace ke {

template <class T>
class CInterfaceCopy {
public:
    static void init(T** p) noexcept { *p = nullptr; }
    static void init(VARIANT* p) noexcept { VariantInit(p); }
    static void destroy(T** p) noexcept {
        if (*p)
            (*p)->Release();
        *p = nullptr;
    }
    static void destroy(VARIANT* p) noexcept { VariantClear(p); }

    // The item with a reference added. The destination's earlier content is not read.
    static HRESULT copy(T** destination, T* const* source) noexcept {
        if (!destination || !source)
            return E_POINTER;
        *destination = *source;
        if (*destination)
            (*destination)->AddRef();
        return S_OK;
    }

    // The item as VT_DISPATCH with a reference of its own (every item interface is dual).
    static HRESULT copy(VARIANT* destination, T* const* source) noexcept {
        if (!destination || !source)
            return E_POINTER;
        T* item = *source;
        if (!item)
            return E_NOINTERFACE;
        item->AddRef();
        const HRESULT hr = VariantClear(destination);
        if (FAILED(hr)) {
            item->Release();
            return hr;
        }
        destination->vt = VT_DISPATCH;
        destination->pdispVal = item;
        return S_OK;
    }
};

}  // namespace ke

using ke::CInterfaceCopy;
