/*
 * Serves a list of configurations to automation callers by index, by count or through an
 * enumerator. Add appends to one vector in call order, and the getters only read that vector.
 * Whatever leaves the list carries a reference of its own, so callers can keep an item without
 * keeping the list.
 */
#include "feature_configuration/configuration_nodes.h"

#include "feature_configuration/configuration_hresults.h"
#include "ke_common/errors/method_boundary.h"
#include "platform/atl/copy_policy.h"
#include "platform/atl/enumerator.h"

namespace ke::configuration {

STDMETHODIMP CConfigurationNodes::get_Item(LONG index, IKeConfiguration** item) try {
    if (!item)
        return MakeHr(E_POINTER);
    *item = nullptr;
    // The sign is tested before the cast, because -1 as a size_t would be a huge number. With
    // three items, 0 to 2 pass and 3 is refused.
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size())
        return Error(KE_E_CONFIG_INVALID_ARGUMENT, "Index out of bounds");
    // CopyTo adds the reference that the caller has to release.
    return items_[static_cast<std::size_t>(index)].CopyTo(item);
}
KE_CATCH_RETURN()

STDMETHODIMP CConfigurationNodes::get_Count(LONG* count) {
    if (!count)
        return MakeHr(E_POINTER);
    *count = static_cast<LONG>(items_.size());
    return S_OK;
}

STDMETHODIMP CConfigurationNodes::get__NewEnum(IUnknown** enumerator) try {
    if (!enumerator)
        return MakeHr(E_POINTER);
    *enumerator = nullptr;
    std::vector<VARIANT> copies;
    copies.reserve(items_.size());
    for (const CComPtr<IKeConfiguration>& item : items_) {
        // A VARIANT is a plain struct that counts nothing by itself, so the reference it stands
        // for is added by hand.
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_DISPATCH;
        v.pdispVal = item.p;
        item.p->AddRef();
        copies.push_back(v);
    }
    CComPtr<IEnumVARIANT> result;
    const HRESULT hr = atl::MakeSnapshotEnum<IEnumVARIANT, VARIANT, atl::VariantCopyPolicy>(
        std::move(copies), &result);
    if (FAILED(hr) || !result)
        return Error(KE_E_CONFIG_UNEXPECTED);
    // The query adds the caller's reference; the one held by result goes when the method returns.
    return result->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(enumerator));
}
KE_CATCH_RETURN()

HRESULT CConfigurationNodes::Add(IKeConfiguration* item) {
    if (!item)
        return MakeHr(E_POINTER);
    items_.emplace_back(item);
    return S_OK;
}

}  // namespace ke::configuration
