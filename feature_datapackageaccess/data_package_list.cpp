// The list of every data package of the search path, and the candidates of one TypeDesignator
// among them.
#include "feature_datapackageaccess/data_package.h"
#include "feature_datapackageaccess/data_package_access.h"
#include "feature_datapackageaccess/data_package_hresults.h"
#include "feature_datapackageaccess/data_packages.h"
#include "ke_common/log/function_trace.h"
#include "ke_common/errors/method_boundary.h"
#include "ke_common/errors/throw.h"
#include "platform/atl/com_object.h"
#include "platform/win32/codepage.h"
#include "platform/win32/strings.h"

#include <utility>

namespace ke::datapackage {

STDMETHODIMP CDataPackageAccess::GetListOfDataPackages(IKeDataPackages** packages) try {
    CFunctionTrace trace("CDataPackageAccess::GetListOfDataPackages", GetLogWrapper());
    if (packages)
        *packages = nullptr;
    std::lock_guard lock(m_stateLock);
    // Unlike the selection, the list never falls back to the module's folder.
    if (m_searchPath.Length() == 0)
        return Error(KE_E_DP_NO_SEARCH_PATH);
    if (!packages)
        return MakeHr(E_POINTER);

    CComPtr<CComObject<CKeDataPackages>> list;
    KE_THROW_IF_FAILED(atl::CreateObject(list));
    PathList folders = ListPackageFolders(m_dirReader, m_searchPath.View());
    list->Reserve(folders.size());
    for (std::wstring& folder : folders) {
        // Made directly, without broker: the packages of the list write no log lines.
        CComPtr<CComObject<CDataPackage>> package;
        KE_THROW_IF_FAILED(atl::CreateObject(package));
        // The folder's own name, upper-cased by the package.
        package->SetTypeDesignator(FolderNameOf(folder));
        const PackageFiles files = ListPackageFilesBelow(m_dirReader, folder);
        if (!files.hasPackingList) {
            package->SetFormat(CDataPackage::kPlainXmlFormat);
            BuildXmlPackageFor(*package, files.xmlFiles);
        } else {
            package->SetFormat(CDataPackage::kPackingListFormat);
            BuildVariants(*package, folder);
        }
        // Last, as the package takes the text: nothing before reads the package's folder.
        package->SetDirectory(std::move(folder));
        list->Add(package);
    }
    list->SortByTypeDesignator();
    return list->QueryInterface(IID_IKeDataPackages, reinterpret_cast<void**>(packages));
}
KE_CATCH_RETURN()

CComPtr<IKeDataPackages> CDataPackageAccess::FilterDataPackagesByTypeDesignator(
    BSTR typeDesignator, IKeDataPackages* list) {
    // Holds references to the same package objects, not copies, in the order of the source list.
    // Without a match the result is an empty list, not null.
    CComPtr<CComObject<CKeDataPackages>> matching;
    KE_THROW_IF_FAILED(atl::CreateObject(matching));
    const std::string wanted =
        typeDesignator
            ? win32::WideToUtf8(std::wstring_view(typeDesignator, SysStringLen(typeDesignator)))
            : std::string();
    LONG count = 0;
    KE_THROW_IF_FAILED(list->get_Count(&count));
    // Item counts from 1, so the last index is count itself: three packages are read as 1, 2 and
    // 3.
    for (LONG i = 1; i <= count; ++i) {
        CComPtr<IKeDataPackage> package;
        KE_THROW_IF_FAILED(list->get_Item(i, &package.p));
        CComBSTR name;
        package->get_TypeDesignator(&name.m_str);
        const std::string narrow = win32::WideToUtf8(name.View());
        // The comparison ignores case and stops at the first null character of either text.
        if (win32::_mbsicmp(reinterpret_cast<const unsigned char*>(narrow.c_str()),
                            reinterpret_cast<const unsigned char*>(wanted.c_str())) == 0)
            matching->Add(package);
    }
    return CComPtr<IKeDataPackages>(matching);
}

}  // namespace ke::datapackage
