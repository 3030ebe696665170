// The collections of file packages: IInterfaceCollectionImpl with the vector behind the
// object's own lock, so items appended while loading and Item, Count and _NewEnum called by
// clients never meet unguarded. The enumerator walks the live vector; items are appended only
// while the owner loads, before the collection is handed out.
#pragma once

#include <mutex>

#include "ke_common/collections/interface_collection.h"

namespace ke::filepackage {

template <class TCollection, class TItem>
class GuardedCollection : public IInterfaceCollectionImpl<TCollection, TItem> {
    using Base = IInterfaceCollectionImpl<TCollection, TItem>;

public:
    STDMETHODIMP get_Count(LONG* out) override {
        std::lock_guard lock(itemsLock_);
        return Base::get_Count(out);
    }
    STDMETHODIMP get_Item(LONG index, TItem** out) override {
        if (out)
            *out = nullptr;
        std::lock_guard lock(itemsLock_);
        return Base::get_Item(index, out);
    }
    STDMETHODIMP get__NewEnum(IUnknown** out) override {
        std::lock_guard lock(itemsLock_);
        return Base::get__NewEnum(out);
    }

protected:
    // Appends the item queried for TItem (its failure returned).
    HRESULT Append(IUnknown* item) {
        CComPtr<TItem> typed;
        const HRESULT hr =
            item->QueryInterface(uuidof<TItem>(), reinterpret_cast<void**>(&typed.p));
        if (FAILED(hr))
            return hr;
        std::lock_guard lock(itemsLock_);
        this->m_coll.push_back(typed);
        return S_OK;
    }
    void ReleaseItems() noexcept {
        std::lock_guard lock(itemsLock_);
        this->m_coll.clear();
    }

private:
    std::mutex itemsLock_;
};

}  // namespace ke::filepackage
