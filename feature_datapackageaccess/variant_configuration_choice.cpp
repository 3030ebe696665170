// The client's own choice of the current package: a packing list named by its path, or a
// package and one of its variant configurations that the system listed. Both verify the
// packing list's signatures before anything changes, tell the product-detection control the
// product now in use, switch automatic selection off and fire DISPID 1.
#include "feature_datapackageaccess/data_package.h"
#include "feature_datapackageaccess/data_package_access.h"
#include "feature_datapackageaccess/data_package_hresults.h"
#include "feature_datapackageaccess/own_objects.h"
#include "feature_datapackageaccess/variant_configuration.h"
#include "ke_common/log/function_trace.h"
#include "ke_common/errors/method_boundary.h"
#include "ke_common/objects/new_object.h"
#include "ke_common/errors/throw.h"
#include "platform/win32/codepage.h"
#include "platform/win32/file_ops.h"
#include "platform/win32/path_text.h"
#include "platform/win32/strings.h"
#include "typelib/error_codes.h"

namespace ke::datapackage {

namespace {

// Absolute paths from the root of the packing list. LoadVariantConfiguration reads both values
// from the document itself, while SetVariantConfiguration asks the objects it was given.
constexpr const wchar_t* kProductCodePath =
    L"/VariantPackingList/Variant/VariantIdentification/ProductCode";
constexpr const wchar_t* kTypeDesignatorPath =
    L"/VariantPackingList/Variant/VariantIdentification/TypeDesignator";

}  // namespace

STDMETHODIMP CDataPackageAccess::LoadVariantConfiguration(BSTR packingListPath) {
    return WhileHeld([&] { return LoadPackingListChoice(packingListPath); });
}

HRESULT CDataPackageAccess::LoadPackingListChoice(BSTR packingListPath) {
    CFunctionTrace trace("CDataPackageAccess::LoadVariantConfiguration", GetLogWrapper());
    const std::wstring path = packingListPath
                                  ? std::wstring(packingListPath, SysStringLen(packingListPath))
                                  : std::wstring();
    GetLogWrapper()->Log(3,
                         CLogEntry::FromText("CDataPackageAccess::LoadVariantConfiguration Path<")
                             .Append(win32::WideToUtf8(path))
                             .Append(">"));
    if (!win32::PathFileExistsW(path.c_str()) && !win32::PathIsURLW(path.c_str()))
        return Error(KE_E_STG_PATH_NOT_FOUND, win32::WideToUtf8(path));

    std::lock_guard lock(m_stateLock);
    std::shared_ptr<const Verified> verified;
    const HRESULT checked = PerformSignatureCheck2(path, &verified);
    if (FAILED(checked)) {
        GetLogWrapper()->Log(
            3, CLogEntry::FromText(
                   "CDataPackageAccess::LoadVariantConfiguration hrSignatureCheckResult error ")
                   .AppendLong(checked));
        return ReportSignatureVerdict(checked);
    }
    SwitchOffForChoice();

    // The ProductCode and TypeDesignator come from the bytes that were verified.
    CComPtr<IKeConfiguration> packingList =
        CKeVariantConfiguration::VerifiedDocument(GetConfigurationAccess(), *verified);
    KE_THROW_IF_NO_INTERFACE(packingList.p, IKeConfiguration);
    CComBSTR productCode;
    KE_THROW_IF_FAILED(packingList->GetString(CComBSTR(kProductCodePath), &productCode.m_str));
    CComBSTR typeDesignator;
    KE_THROW_IF_FAILED(
        packingList->GetString(CComBSTR(kTypeDesignatorPath), &typeDesignator.m_str));
    {
        std::string upper = win32::WideToUtf8(typeDesignator.View());
        win32::CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
        CComBSTR text(win32::Utf8ToWide(upper));
        typeDesignator.Swap(text);
    }
    CComPtr<IProductDetectionControl> control = GetProductDetectionControl();
    control->UseProductCode(productCode);
    control->UseTypeDesignator(typeDesignator);
    DropCurrentPackage();

    return AfterDrop([&] {
        ISubsystemAccess* broker = GetSubsystemAccess();
        CComPtr<CKeVariantConfiguration> configuration =
            NewChild<CKeVariantConfiguration, IKeVariantConfiguration>(broker);
        CComPtr<CDataPackage> object = NewChild<CDataPackage, IKeDataPackage>(broker);
        configuration->SetPackingListPath(path);
        configuration->InstallVerified(std::move(verified), packingList);
        object->SetVariantConfiguration(configuration);
        object->SetTypeDesignator(typeDesignator);
        object->SetFormat(CDataPackage::kPackingListFormat);
        object->SetDirectory(GetFolderPart(path));
        SetCurrentPackage(object, object);
        FireDataPackageSelected(object);
    });
}

STDMETHODIMP CDataPackageAccess::SetVariantConfiguration(IKeDataPackage* package,
                                                         IKeVariantConfiguration* configuration) {
    return WhileHeld([&] { return SetConfigurationChoice(package, configuration); });
}

HRESULT CDataPackageAccess::SetConfigurationChoice(IKeDataPackage* package,
                                                   IKeVariantConfiguration* configuration) {
    CFunctionTrace trace("CDataPackageAccess::SetVariantConfiguration", GetLogWrapper());
    KE_THROW_UNHANDLED_IF_FALSE(package != nullptr && configuration != nullptr,
                                KE_E_DP_NO_VARIANT_NAME);
    // Only the library's own objects: a package or configuration made elsewhere has no
    // packing list to verify.
    auto* object = OwnObjectOf<CDataPackage>(package, kDataPackageIdentity);
    auto* own = OwnObjectOf<CKeVariantConfiguration>(configuration, kVariantConfigurationIdentity);
    if (!object || !own)
        return Error(E_INVALIDARG);

    std::lock_guard lock(m_stateLock);
    std::shared_ptr<const Verified> verified;
    const HRESULT checked = PerformSignatureCheck2(own->GetPackingListPath(), &verified);
    if (FAILED(checked))
        return ReportSignatureVerdict(checked);
    SwitchOffForChoice();
    own->InstallVerified(std::move(verified));

    CComBSTR typeDesignator;
    KE_THROW_IF_FAILED(package->get_TypeDesignator(&typeDesignator.m_str));
    CComBSTR productCode;
    KE_THROW_IF_FAILED(configuration->get_ProductCode(&productCode.m_str));
    CComPtr<IProductDetectionControl> control = GetProductDetectionControl();
    KE_THROW_IF_FAILED(control->UseProductCode(productCode));
    KE_THROW_IF_FAILED(control->UseTypeDesignator(typeDesignator));
    DropCurrentPackage();

    return AfterDrop([&] {
        CComPtr<IKeDataPackage> held(package);
        // The configuration chosen now: the product configuration of the one before goes.
        object->ClearConfigurations();
        object->SetVariantConfiguration(own);
        SetCurrentPackage(held, object);
        FireDataPackageSelected(held);
    });
}

void CDataPackageAccess::SwitchOffForChoice() noexcept {
    m_automaticSelection = false;
    ++m_explicitChoices;
}

}  // namespace ke::datapackage
