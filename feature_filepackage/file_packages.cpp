/*
 * Adds a package to the collection, refusing null first because Append calls QueryInterface
 * through the pointer.
 */
#include "feature_filepackage/file_packages.h"

#include "feature_filepackage/file_package_hresults.h"
#include "ke_common/errors/method_boundary.h"

namespace ke::filepackage {

HRESULT CFilePackages::Add(IFilePackage* package) try {
    if (!package)
        return Error(KE_E_FP_INVALID_ARGUMENT);
    return Append(package);
}
KE_CATCH_RETURN()

}  // namespace ke::filepackage
