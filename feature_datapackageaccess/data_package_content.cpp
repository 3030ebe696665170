// The content of a data package: a plain XML package gets the merge of its ProductConfiguration
// documents; a packing-list package gets its variants, the delivery markup list of its folder
// and the newest variant configuration for the ProductCode. The current package is loaded
// strictly (every failure of a document is thrown); the packages of the list tolerantly (a
// document that cannot be opened or merged is passed over, keeping what was merged before).
#include "feature_datapackageaccess/data_package.h"
#include "feature_datapackageaccess/data_package_access.h"
#include "feature_datapackageaccess/variant.h"
#include "feature_datapackageaccess/variants.h"
#include "feature_omrikdeliverymarkuplanguage/velm_access.h"
#include "ke_common/objects/new_object.h"
#include "ke_common/errors/throw.h"
#include "platform/atl/com_object.h"
#include "platform/win32/codepage.h"

using ke::markup::CVelmAccess;

namespace ke::datapackage {

namespace {

constexpr const wchar_t* kProductConfigurationRoot = L"ProductConfiguration";

}  // namespace

void CDataPackageAccess::BuildXmlPackage(const PathList& files) {
    m_currentPackageObject->ClearConfigurations();
    m_currentPackageObject->SetProductConfiguration(LoadProductConfiguration(files, false));
}

void CDataPackageAccess::BuildXmlPackageFor(PackageObject& package, const PathList& files) {
    package.SetProductConfiguration(LoadProductConfiguration(files, true));
}

CComPtr<IKeConfiguration> CDataPackageAccess::LoadProductConfiguration(const PathList& files,
                                                                       bool tolerant) {
    if (files.empty())
        return nullptr;
    const std::vector<ProductConfigurationFile> kept =
        SelectProductConfigurationFiles(files, tolerant);
    if (kept.empty())
        return nullptr;
    CComPtr<IKeConfigurationAccess2> access = GetConfigurationAccess();
    // The first document is the one opened to look at its root: the same file, read once.
    CComPtr<IKeConfiguration> current = kept.front().document;
    for (std::size_t i = 1; i < kept.size(); ++i) {
        CComPtr<IKeConfiguration> next;
        const HRESULT hr = access->MergeFile(current, CComBSTR(kept[i].path), &next.p);
        if (!tolerant) {
            KE_THROW_IF_FAILED(hr);
            KE_THROW_IF_NO_INTERFACE(next.p, IKeConfiguration);
        }
        // A file that fails is passed over: the documents merged so far stay, and a merge
        // never starts from nothing.
        if (SUCCEEDED(hr) && next)
            current = next;
    }
    return current;
}

std::vector<CDataPackageAccess::ProductConfigurationFile>
CDataPackageAccess::SelectProductConfigurationFiles(const PathList& files, bool tolerant) {
    CComPtr<IKeConfigurationAccess2> access = GetConfigurationAccess();
    const CComBSTR root(kProductConfigurationRoot);
    std::vector<ProductConfigurationFile> kept;
    for (const std::wstring& path : files) {
        CComPtr<IKeConfiguration> document;
        const HRESULT hr = access->GetConfiguration(CComBSTR(path), &document.p);
        if (!tolerant)
            KE_THROW_IF_FAILED(hr);
        CComPtr<IKeConfiguration2> named;
        if (SUCCEEDED(hr) && document)
            document->QueryInterface(IID_IKeConfiguration2, reinterpret_cast<void**>(&named.p));
        if (!named)
            continue;
        CComBSTR name;
        if (SUCCEEDED(named->GetNodeName(&name.m_str)) &&
            VarBstrCmp(name, root, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ)
            kept.push_back({path, document});
    }
    return kept;
}

void CDataPackageAccess::BuildPackingListPackage(BSTR typeDesignator, BSTR productCode) {
    CComPtr<IKeVariants> variants = BuildVariants(*m_currentPackageObject, m_packageFolder);
    AttachDeliveryMarkup(*m_currentPackageObject, m_packageFolder, typeDesignator);
    const std::string name =
        productCode ? win32::WideToUtf8(std::wstring_view(productCode, SysStringLen(productCode)))
                    : std::string();
    SelectNewestVariantVersion(name, variants);
}

CComPtr<IKeVariants> CDataPackageAccess::BuildVariants(PackageObject& package,
                                                       const std::wstring& folder) {
    CComPtr<CComObject<CKeVariants>> variants;
    KE_THROW_IF_FAILED(atl::CreateObject(variants));
    const PathList packingLists = ListPackingListsBelow(m_dirReader, folder);
    for (const std::string& name : GetVariantNames(packingLists)) {
        CComPtr<CKeVariant> variant = NewChild<CKeVariant, IKeVariant>(GetSubsystemAccess());
        variant->Initialize(name, SelectPackingListsOfVariant(name, packingLists));
        variants->Add(variant);
    }
    package.SetVariants(variants);
    return CComPtr<IKeVariants>(variants);
}

void CDataPackageAccess::AttachDeliveryMarkup(PackageObject& package, const std::wstring& folder,
                                              BSTR typeDesignator) {
    CComPtr<CVelmAccess> search = NewChild<CVelmAccess, IKeVelmAccess2>(GetSubsystemAccess());
    CComPtr<IKeVelmList> list;
    const HRESULT hr = search->GetVelmList2(CComBSTR(folder), typeDesignator, &list.p);
    if (FAILED(hr)) {
        // Half a list would pass for the whole one: the package gets none.
        GetLogWrapper()->Log(
            1, CLogEntry::FromText("CDataPackageAccess::BuildPackingListPackage: no delivery "
                                   "markup list, error = ")
                   .AppendLong(hr));
        list.Release();
    }
    package.SetDeliveryMarkup(list);
}

}  // namespace ke::datapackage
