#include "feature_datapackageaccess/file_storage.h"
#include "ke_common/errors/error_info.h"

namespace ke::datapackage {

namespace {

template <class I>
HRESULT HandOut(const CComPtr<I>& member, I** out) {
    if (!out)
        return MakeHr(E_POINTER);
    *out = member;
    if (*out)
        (*out)->AddRef();
    return S_OK;
}

}  // namespace

STDMETHODIMP CKeFileStorage::get_Node(IKeConfiguration** node) {
    std::lock_guard lock(lock_);
    return HandOut(node_, node);
}

STDMETHODIMP CKeFileStorage::get_Storage(IStorage** storage) {
    std::lock_guard lock(lock_);
    return HandOut(storage_, storage);
}

void CKeFileStorage::SetNodeAndStorage(IKeConfiguration* node, IStorage* storage) {
    CComPtr<IKeConfiguration> newNode(node);
    CComPtr<IStorage> newStorage(storage);
    {
        std::lock_guard lock(lock_);
        node_.Swap(newNode);
        storage_.Swap(newStorage);
    }
    // The former members are released here, outside the lock: the node, then the storage.
    newNode.Release();
    newStorage.Release();
}

}  // namespace ke::datapackage
