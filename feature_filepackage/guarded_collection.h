// The collections of file packages: IInterfaceCollectionImpl with the vector behind the
// object's own lock, so items appended while loading and Item, Count and _NewEnum called by
// clients never meet unguarded. The enumerator walks the live vector; items are appended only
// while the owner loads, before the collection is handed out.
//
// Owner is the collection class itself, whose error handler and log report what Add refuses.
#pragma once

#include <mutex>

#include "feature_filepackage/file_package_hresults.h"
#include "ke_common/collections/interface_collection.h"
#include "ke_common/errors/method_boundary.h"

namespace ke::filepackage {

template <class Owner, class TCollection, class TItem>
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

    // Appends the item; 0x840E2000 for a null one.
    HRESULT Add(TItem* item) try {
        if (!item)
            return owner().Error(KE_E_FP_INVALID_ARGUMENT);
        return Append(item);
    }
    KE_CATCH_RETURN_LOG(owner().GetLogWrapper())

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
    Owner& owner() { return static_cast<Owner&>(*this); }

    std::mutex itemsLock_;
};

}  // namespace ke::filepackage
