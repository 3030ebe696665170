#include "feature_datapackageaccess/file_storages.h"

#include <utility>

#include "feature_datapackageaccess/file_storage.h"
#include "ke_common/log/function_trace.h"
#include "ke_common/collections/interface_copy.h"
#include "ke_common/errors/method_boundary.h"
#include "ke_common/objects/new_object.h"
#include "ke_common/errors/throw.h"
#include "platform/atl/copy_policy.h"
#include "platform/atl/enumerator.h"

namespace ke::datapackage {

STDMETHODIMP CKeFileStorages::get_Item(LONG index, IKeFileStorage** item) try {
    CFunctionTrace trace("CKeFileStorages::get_Item", GetLogWrapper());
    if (!item)
        return MakeHr(E_POINTER);
    *item = nullptr;
    if (index < 1)
        return MakeHr(E_INVALIDARG);
    std::lock_guard lock(lock_);
    if (static_cast<std::size_t>(index) > items_.size())
        return MakeHr(E_FAIL);
    return items_[static_cast<std::size_t>(index - 1)].CopyTo(item);
}
KE_CATCH_RETURN()

STDMETHODIMP CKeFileStorages::get_Count(LONG* count) try {
    CFunctionTrace trace("CKeFileStorages::get_Count", GetLogWrapper());
    if (!count)
        return MakeHr(E_POINTER);
    std::lock_guard lock(lock_);
    *count = static_cast<LONG>(items_.size());
    return S_OK;
}
KE_CATCH_RETURN()

STDMETHODIMP CKeFileStorages::get__NewEnum(IUnknown** enumerator) try {
    CFunctionTrace trace("CKeFileStorages::get__NewEnum", GetLogWrapper());
    if (!enumerator)
        return MakeHr(E_POINTER);
    *enumerator = nullptr;
    std::vector<VARIANT> copies;
    {
        std::lock_guard lock(lock_);
        copies.reserve(items_.size());
        for (const CComPtr<IKeFileStorage>& item : items_) {
            VARIANT v;
            VariantInit(&v);
            KE_THROW_IF_FAILED(CInterfaceCopy<IKeFileStorage>::copy(&v, &item.p));
            copies.push_back(v);
        }
    }
    CComPtr<IEnumVARIANT> result;
    KE_THROW_IF_FAILED((atl::MakeSnapshotEnum<IEnumVARIANT, VARIANT, atl::VariantCopyPolicy>(
        std::move(copies), &result)));
    return result->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(enumerator));
}
KE_CATCH_RETURN()

STDMETHODIMP CKeFileStorages::Add(IStorage* storage, IKeConfiguration* node) try {
    CFunctionTrace trace("CKeFileStorages::Add", GetLogWrapper());
    CComPtr<CKeFileStorage> pair = NewChild<CKeFileStorage, IKeFileStorage>(GetSubsystemAccess());
    pair->SetNodeAndStorage(node, storage);
    // Called without the lock, which AddFileStorage takes itself.
    return AddFileStorage(pair);
}
KE_CATCH_RETURN()

STDMETHODIMP CKeFileStorages::Remove(LONG index) try {
    CFunctionTrace trace("CKeFileStorages::Remove", GetLogWrapper());
    CComPtr<IKeFileStorage> removed;
    {
        std::lock_guard lock(lock_);
        if (index >= 1 && static_cast<std::size_t>(index) <= items_.size()) {
            // Erasing closes the gap, so each later entry moves down by one: after Remove(1), the
            // former item 2 is item 1.
            const auto at = items_.begin() + (index - 1);
            removed = std::move(*at);
            items_.erase(at);
            return S_OK;
        }
    }
    return Error(E_INVALIDARG,
                 "CKeFileStorages::Remove: Index that was requested to be removed is invalid.");
}
KE_CATCH_RETURN()

STDMETHODIMP CKeFileStorages::Clear() try {
    CFunctionTrace trace("CKeFileStorages::Clear", GetLogWrapper());
    // Must be declared before the lock: locals are destroyed in reverse order, so the lock is
    // freed first and the entries are released after it.
    std::vector<CComPtr<IKeFileStorage>> released;
    std::lock_guard lock(lock_);
    released.swap(items_);
    return S_OK;
}
KE_CATCH_RETURN()

HRESULT CKeFileStorages::AddFileStorage(IKeFileStorage* storage) {
    std::lock_guard lock(lock_);
    // Neither null nor a duplicate is refused; an object added twice holds two positions, and
    // Remove takes out just one.
    items_.emplace_back(storage);
    return S_OK;
}

}  // namespace ke::datapackage
