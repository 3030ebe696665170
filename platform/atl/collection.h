// Item, Count and _NewEnum of an automation collection over a container of items.
//
// get_Item takes a 1-based index: E_INVALIDARG below 1, E_FAIL above Count; the item is
// copied out with CopyItem. get__NewEnum hands out an enumerator (EnumType, e.g.
// CComEnumOnSTL<IEnumVARIANT, ...>) over the live container that holds a reference to this
// collection. Neither takes a lock: the container must not change while they read it.
#pragma once

#include "platform/atl/com_object.h"
#include "platform/atl/copy_policy.h"
#include "platform/atl/enumerator.h"

template <class Base, class Collection, class ItemType, class CopyItem, class EnumType>
class ICollectionOnSTLImpl : public Base {
public:
    STDMETHODIMP get_Count(LONG* out) override {
        if (!out)
            return E_POINTER;
        *out = static_cast<LONG>(m_coll.size());
        return S_OK;
    }
    STDMETHODIMP get_Item(LONG index, ItemType* out) override {
        if (!out)
            return E_POINTER;
        if (index < 1)
            return E_INVALIDARG;
        if (static_cast<std::size_t>(index) > m_coll.size())
            return E_FAIL;
        return CopyItem::copy(out,
                              ke::atl::ItemAddress(m_coll[static_cast<std::size_t>(index - 1)]));
    }
    STDMETHODIMP get__NewEnum(IUnknown** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        CComPtr<CComObject<EnumType>> e;
        const HRESULT hr =
            ke::atl::NewEnumerator(static_cast<IUnknown*>(static_cast<Base*>(this)), m_coll, e);
        if (FAILED(hr))
            return hr;
        return e->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
    }

    Collection m_coll;
};
