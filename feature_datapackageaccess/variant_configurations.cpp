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
    ISubsystemAccess* broker = GetSubsystemAccess();
    CComPtr<IKeVariantConfiguration> holder;
    CComPtr<IKeVariantConfiguration> configuration;
    KE_THROW_IF_FAILED((get_NewObject<CKeVariantConfiguration, IKeVariantConfiguration>(
        &configuration.p, holder, broker)));
    static_cast<CKeVariantConfiguration*>(configuration.p)->SetPackingListPath(path);
    m_coll.push_back(configuration);
    return S_OK;
}
KE_CATCH_RETURN()

}  // namespace ke::datapackage
