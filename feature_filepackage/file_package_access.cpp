/*
 * Finds the *.fpl manifests in a folder and returns a collection with one loaded package for each.
 * GetFilePackages checks its arguments and hands out the result, while LoadFilePackages searches
 * and loads. The latest collection is also kept in packages_, which is replaced under lock_ at the
 * start of each load; the search itself runs without the lock.
 */
#include "feature_filepackage/file_package_access.h"

#include <memory>

#include "feature_filepackage/file_package.h"
#include "feature_filepackage/file_package_hresults.h"
#include "feature_filepackage/file_packages.h"
#include "feature_filepackage/package_services.h"
#include "ke_common/log/function_trace.h"
#include "ke_common/errors/method_boundary.h"
#include "ke_common/objects/broker_framework.h"
#include "ke_common/objects/new_object.h"
#include "platform/com/owner.h"
#include "platform/win32/codepage.h"
#include "platform/win32/file_find.h"

namespace ke::filepackage {
namespace {

using FindHandle = ke::Owner<win32::KernelObject, win32::FindClose>;

}  // namespace

CFilePackageAccess::CFilePackageAccess() {
    CFunctionTrace trace("CFilePackageAccess::CFilePackageAccess", GetLogWrapper());
}

STDMETHODIMP CFilePackageAccess::GetFilePackages(BSTR folder, IFilePackages** out) try {
    CFunctionTrace trace("CFilePackageAccess::GetFilePackages", GetLogWrapper());
    if (out)
        *out = nullptr;
    if (!out || !folder)
        return Error(KE_E_FP_INVALID_ARGUMENT);
    // LoadFilePackages relies on this test: it calls back() on the folder text, which needs at
    // least one character.
    if (win32::WideToUtf8(folder).empty())
        return Error(KE_E_FP_EMPTY_FOLDER);
    CComPtr<IFilePackages> loaded;
    const HRESULT hr = LoadFilePackages(folder, loaded);
    if (FAILED(hr))
        return hr;
    return loaded->QueryInterface(IID_IFilePackages, reinterpret_cast<void**>(out));
}
KE_CATCH_RETURN()

HRESULT CFilePackageAccess::LoadFilePackages(const std::wstring& folder,
                                             CComPtr<IFilePackages>& loaded) try {
    CFunctionTrace trace("CFilePackageAccess::LoadFilePackages", GetLogWrapper());
    {
        std::lock_guard lock(lock_);
        // The earlier collection is dropped first, so it does not outlive the start of a new load,
        // whatever the outcome.
        packages_.Release();
    }
    ISubsystemAccess* broker = GetSubsystemAccess();
    CComPtr<IKeConfigurationAccess2> access = BrokerConfigurationAccess<IKeFramework7>(broker);
    CComPtr<CFilePackages> packages = NewChild<CFilePackages, IFilePackages>(broker);
    loaded = static_cast<IFilePackages*>(packages.p);
    {
        std::lock_guard lock(lock_);
        packages_ = loaded;
    }

    std::wstring prefix = folder;
    // "C:\pkg" becomes "C:\pkg\", while "C:/pkg/" stays as it is. The prefix serves both the
    // search pattern and the manifest paths.
    if (prefix.back() != L'\\' && prefix.back() != L'/')
        prefix += L'\\';
    win32::WIN32_FIND_DATAW entry{};
    FindHandle find(win32::FindFirstFileW((prefix + L"*.fpl").c_str(), &entry));
    if (find.get() == win32::INVALID_HANDLE_VALUE) {
        // Detached so that the owner does not pass the invalid value to FindClose. A folder
        // without manifests is a success with an empty collection.
        find.release();
        return S_OK;
    }
    do {
        CComPtr<CFilePackage> package = NewChild<CFilePackage, IFilePackage>(broker);
        // One package that fails to load ends the whole search with its code, and the caller's out
        // pointer stays null. Add follows the load, so only loaded packages enter the collection.
        KE_THROW_IF_FAILED(package->LoadPackage(prefix + entry.cFileName, access));
        packages->Add(package);
    } while (win32::FindNextFileW(find.get(), &entry));
    return S_OK;
}
KE_CATCH_RETURN()

}  // namespace ke::filepackage
