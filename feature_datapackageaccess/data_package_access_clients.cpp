// CDataPackageAccess and its two outside clients: the product-detection events and the
// connection client of its feature base.
#include "feature_datapackageaccess/data_package_access.h"
#include "feature_datapackageaccess/global_connection.h"
#include "ke_common/errors/exception_mapping.h"
#include "ke_common/log/function_trace.h"

namespace ke::datapackage {

void CDataPackageAccess::OnFeatureInitialize() {
    const CComPtr<IUnknown> self = HoldSelf();
    CFunctionTrace trace("CDataPackageAccess::OnFeatureInitialize", GetLogWrapper());
    try {
        AdviseProductDetection();
        // The search path is still empty: this first selection looks in the module's folder.
        StartSelectingDataPackage();
    } catch (...) {
        HrFromCurrentException(GetLogWrapper());
    }
}

void CDataPackageAccess::FinalRelease() {
    CFunctionTrace trace("CDataPackageAccess::FinalRelease", GetLogWrapper());
    // ReleaseAllStreams, and no connection is fetched or event delivered afterwards.
    CloseConnectionClient();
    UnadviseProductDetection();
}

void CDataPackageAccess::OnProductDetectionProductInformationChangeStarted(bool, bool, bool, LONG,
                                                                           LONG) {
    CFunctionTrace trace("CDataPackageAccess::OnProductDetectionProductInformationChangeStarted",
                         GetLogWrapper());
}

std::string CDataPackageAccess::GetGlobalConnection() {
    CFunctionTrace trace("CDataPackageAccess::GetGlobalConnection", GetLogWrapper());
    return ReadGlobalConnectionName(*this, GetLogWrapper());
}

}  // namespace ke::datapackage
