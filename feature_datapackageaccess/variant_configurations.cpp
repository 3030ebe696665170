/*
 * Fills the collection one packing list at a time, turning each path into a new child
 * configuration that is given nothing but that path.
 */
#include "feature_datapackageaccess/variant_configurations.h"

#include "feature_datapackageaccess/variant_configuration.h"
#include "ke_common/log/function_trace.h"
#include "ke_common/errors/method_boundary.h"
#include "ke_common/objects/new_object.h"
#include "ke_common/errors/throw.h"

namespace ke::datapackage {

void CKeVariantConfigurations::OnFeatureInitialize() {
    CFunctionTrace trace("CKeVariantConfigurations::OnFeatureInitialize", GetLogWrapper());
}

HRESULT CKeVariantConfigurations::AddPackingList(const std::wstring& path) noexcept try {
    CComPtr<CKeVariantConfiguration> configuration =
        NewChild<CKeVariantConfiguration, IKeVariantConfiguration>(GetSubsystemAccess());
    configuration->SetPackingListPath(path);
    // Appending comes last, so an exception while the configuration is made or given its path
    // leaves the collection unchanged.
    m_coll.emplace_back(configuration);
    return S_OK;
}
KE_CATCH_RETURN()

}  // namespace ke::datapackage
