// What the two markup lists share: appending an item (used inside the subsystem only, before
// the list is handed out) and creating a child object that is handed a broker.
#pragma once

#include "feature_omrikdeliverymarkuplanguage/markup_hresults.h"
#include "ke_common/collections/interface_collection.h"
#include "ke_common/errors/throw.h"
#include "platform/atl/com_object.h"
#include "typelib/subsystem_access.h"

namespace ke::markup {

// A null item is 0x840E2000 (reported through the list); an item without interface I gives
// the QueryInterface failure.
template <class I, class List>
HRESULT AppendListItem(List& list, InterfaceVector<I>& items, IUnknown* item) {
    if (!item)
        return list.Error(KE_E_VELM_NULL_ITEM);
    CComPtr<I> typed;
    const HRESULT hr = item->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(&typed));
    if (FAILED(hr))
        return hr;
    items.push_back(std::move(typed));
    return S_OK;
}

// A new object of class T, handed the broker when there is one (a null broker hands nothing,
// so the object stays without a log).
template <class T>
CComPtr<CComObject<T>> NewMarkupObject(ISubsystemAccess* broker) {
    CComPtr<CComObject<T>> object;
    KE_THROW_IF_FAILED(atl::CreateObject<T>(object));
    if (broker)
        KE_THROW_IF_FAILED(object->SetSubsystemAccess(broker));
    return object;
}

}  // namespace ke::markup
