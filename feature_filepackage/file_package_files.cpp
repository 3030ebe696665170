/*
 * Keeps the configuration element of a file collection. Both methods hold lock_ only to copy or
 * replace the pointer.
 */
#include "feature_filepackage/file_package_files.h"

#include "feature_filepackage/file_package_hresults.h"
#include "feature_filepackage/hand_out.h"
#include "ke_common/errors/exception_mapping.h"
#include "ke_common/errors/method_boundary.h"

namespace ke::filepackage {

STDMETHODIMP CFilePackageFiles::get_Configuration(IKeConfiguration** out) try {
    CComPtr<IKeConfiguration> node;
    {
        std::lock_guard lock(lock_);
        // The copy keeps the element alive if SetConfiguration replaces it meanwhile, and the
        // QueryInterface in HandOutMember runs outside the lock.
        node = node_;
    }
    return HandOutMember(*this, node, out);
}
KE_CATCH_RETURN()

HRESULT CFilePackageFiles::SetConfiguration(IKeConfiguration* node) try {
    if (!node)
        return Error(KE_E_FP_INVALID_ARGUMENT);
    CComPtr<IKeConfiguration> typed;
    // A failed query leaves the former element in place.
    const HRESULT hr =
        node->QueryInterface(IID_IKeConfiguration, reinterpret_cast<void**>(&typed.p));
    if (FAILED(hr))
        return hr;
    std::lock_guard lock(lock_);
    node_ = typed;
    return S_OK;
}
KE_CATCH_RETURN()

}  // namespace ke::filepackage
