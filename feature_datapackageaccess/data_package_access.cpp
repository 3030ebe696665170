#include "feature_datapackageaccess/data_package_access.h"

#include "ke_common/log/function_trace.h"

namespace ke {

CDataPackageAccess::CDataPackageAccess() {
    // No log is attached yet, so these lines are dropped; the trace keeps the pair complete.
    CFunctionTrace trace("CDataPackageAccess::CDataPackageAccess", GetLogWrapper());
}

CDataPackageAccess::~CDataPackageAccess() = default;

}  // namespace ke
