/*
 * Hands out a variant's name and, on first request, turns its stored packing list paths into a
 * configuration collection. Initialize has to come before that request for its paths to count.
 */
#include "feature_datapackageaccess/variant.h"

#include "feature_datapackageaccess/variant_configurations.h"
#include "ke_common/log/function_trace.h"
#include "ke_common/errors/method_boundary.h"
#include "ke_common/objects/new_object.h"
#include "ke_common/errors/throw.h"
#include "platform/atl/com_bstr.h"
#include "platform/win32/codepage.h"

namespace ke::datapackage {

void CKeVariant::OnFeatureInitialize() {
    CFunctionTrace trace("CKeVariant::OnFeatureInitialize", GetLogWrapper());
}

void CKeVariant::Initialize(const std::string& name,
                            const std::vector<std::wstring>& packingLists) {
    std::lock_guard lock(lock_);
    name_ = name;
    packingLists_ = packingLists;
}

STDMETHODIMP CKeVariant::get_Name(BSTR* name) try {
    if (!name)
        return MakeHr(E_POINTER);
    *name = nullptr;
    std::lock_guard lock(lock_);
    return CComBSTR(win32::Utf8ToWide(name_)).CopyTo(name);
}
KE_CATCH_RETURN()

STDMETHODIMP CKeVariant::get_VariantConfigurations(IKeVariantConfigurations** configurations) try {
    if (configurations)
        *configurations = nullptr;
    // Held during the whole build, so a second caller waits and then finds the finished
    // collection.
    std::lock_guard lock(lock_);
    if (!configurations_) {
        CComPtr<CKeVariantConfigurations> collection =
            NewChild<CKeVariantConfigurations, IKeVariantConfigurations>(GetSubsystemAccess());
        // A path whose configuration cannot be made is left out; its failure is in the log.
        for (const std::wstring& path : packingLists_)
            collection->AddPackingList(path);
        // Stored only after the paths were added: an exception before this leaves the member
        // empty, and the next call builds anew.
        configurations_ = collection.Get();
    }
    // Tested after the build, so a null argument still creates the collection before E_POINTER is
    // returned.
    if (!configurations)
        return MakeHr(E_POINTER);
    return configurations_.CopyTo(configurations);
}
KE_CATCH_RETURN()

}  // namespace ke::datapackage
