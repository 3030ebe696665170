// What the two markup lists share: appending an item (used inside the subsystem only, before
// the list is handed out).
#pragma once

#include "feature_omrikdeliverymarkuplanguage/markup_hresults.h"
#include "ke_common/collections/interface_collection.h"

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

}  // namespace ke::markup
