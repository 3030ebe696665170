// The choice of the variant configuration with the newest software version within the variant
// named after the ProductCode, its signature check, and the comparison of version texts that
// breaks SwVersion ties.
#include <string>
#include <vector>

#include "feature_datapackageaccess/data_package.h"
#include "feature_datapackageaccess/data_package_access.h"
#include "feature_datapackageaccess/data_package_hresults.h"
#include "feature_datapackageaccess/own_objects.h"
#include "feature_datapackageaccess/sw_version.h"
#include "feature_datapackageaccess/variant_configuration.h"
#include "feature_datapackageaccess/variant_hresults.h"
#include "feature_datapackageaccess/version_text_cleaning.h"
#include "ke_common/log/function_trace.h"
#include "ke_common/errors/method_boundary.h"
#include "ke_common/errors/throw.h"
#include "platform/win32/codepage.h"
#include "platform/win32/strings.h"

namespace ke::datapackage {

namespace {

constexpr const wchar_t* kSwVersionPath = L"/VariantPackingList/Variant/SwVersion";

// One candidate of the choice: its 1-based position (0 for none) and its two version texts.
struct VersionCandidate {
    LONG index = 0;
    // Both texts start at "0" so that the first item has something to be compared with; index 0
    // marks the candidate as a placeholder.
    CComBSTR swVersion{L"0"};
    CComBSTR version{L"0"};
};

}  // namespace

void CDataPackageAccess::SelectNewestVariantVersion(const std::string& name,
                                                    IKeVariants* variants) {
    KE_THROW_UNHANDLED_IF_FALSE(variants != nullptr, KE_E_DP_NO_VARIANT_NAME);
    if (name.empty()) {
        m_currentPackageObject->SetVariantConfiguration(nullptr);
        KE_THROW_UNHANDLED_IF_FALSE(false, KE_E_DP_NO_VARIANT_NAME);
    }
    CComPtr<IKeVariant> variant = FindVariantByName(name, variants);
    if (!variant) {
        m_currentPackageObject->SetVariantConfiguration(nullptr);
        KE_THROW_UNHANDLED_IF_FALSE(false, KE_E_DP_VARIANT_NOT_FOUND);
    }
    CComPtr<IKeVariantConfigurations> configurations;
    variant->get_VariantConfigurations(&configurations.p);
    KE_THROW_UNHANDLED_IF_FALSE(configurations != nullptr, KE_E_DP_NO_VARIANTS);

    LONG count = 0;
    KE_THROW_IF_FAILED(configurations->get_Count(&count));
    if (count == 0)
        return;
    VersionCandidate best;
    VersionCandidate fallback;
    std::vector<CComPtr<CKeVariantConfiguration>> candidates(static_cast<std::size_t>(count) + 1);
    for (LONG i = 1; i <= count; ++i) {
        CComPtr<IKeVariantConfiguration> item;
        KE_THROW_IF_FAILED(configurations->get_Item(i, &item.p));
        // A variant's configurations are all made by the library.
        CKeVariantConfiguration* own =
            OwnObjectOf<CKeVariantConfiguration>(item.p, kVariantConfigurationIdentity);
        KE_THROW_IF_NO_INTERFACE(own, IKeVariantConfiguration);
        candidates[static_cast<std::size_t>(i)] = own;
        CComPtr<IKeConfiguration> packingList;
        KE_THROW_IF_FAILED(own->get_PackingList(&packingList.p));
        KE_THROW_IF_NO_INTERFACE(packingList.p, IKeConfiguration);
        CComBSTR swVersion;
        KE_THROW_IF_FAILED(packingList->GetString(CComBSTR(kSwVersionPath), &swVersion.m_str));
        CComBSTR version;
        KE_THROW_IF_FAILED(own->get_VersionString(&version.m_str));

        // On equal SwVersions the greater version text wins, the later one on equality.
        const auto takesOver = [&](const VersionCandidate& held) {
            LONG order = 0;
            return SUCCEEDED(CompareVersions(version, held.version, &order)) && order >= 0;
        };
        try {
            const int r = CompareSwVersions(swVersion, best.swVersion);
            if (r == -1 || (r == 0 && takesOver(best)))
                best = {i, swVersion, version};
        } catch (const CFirstSwVersionInvalidException&) {
            // An invalid SwVersion is chosen only while no valid one was seen.
            if (best.index == 0 && takesOver(fallback))
                fallback = {i, CComBSTR(L""), version};
        } catch (const CSecondSwVersionInvalidException&) {
        }
    }

    const LONG chosen = best.index > 0 ? best.index : fallback.index;
    if (chosen == 0) {
        ReleaseCurrentPackage();
        RecordSelectionResult(KE_E_DP_NO_VARIANT_CONFIGURATION);
        return;
    }
    const CComPtr<CKeVariantConfiguration>& own = candidates[static_cast<std::size_t>(chosen)];
    m_currentPackageObject->ClearConfigurations();
    // Installed only once its signatures are verified: an unverified configuration is never
    // visible through the package.
    std::shared_ptr<const Verified> verified;
    const HRESULT checked = PerformSignatureCheck2(own->GetPackingListPath(), &verified);
    if (FAILED(checked)) {
        CLogEntry line =
            CLogEntry::FromText(
                "CDataPackageAccess::SelectNewestVariantVersion hrSignatureCheckResult error ")
                .AppendLong(checked);
        if (const std::wstring text = GetSignatureErrorText(); !text.empty())
            line.Append(" ").Append(win32::WideToUtf8(text));
        GetLogWrapper()->Log(3, line);
        ReleaseCurrentPackage();
        RecordSelectionResult(checked);
        return;
    }
    // What is installed is what was verified, never a document read for the path before.
    own->InstallVerified(std::move(verified));
    m_currentPackageObject->SetVariantConfiguration(own);
}

// The first match in collection order wins, compared exactly as UTF-8; null means no match. Items
// that cannot be read are passed over rather than reported.
CComPtr<IKeVariant> CDataPackageAccess::FindVariantByName(const std::string& name,
                                                          IKeVariants* variants) {
    LONG count = 0;
    KE_THROW_IF_FAILED(variants->get_Count(&count));
    for (LONG i = 1; i <= count; ++i) {
        CComPtr<IKeVariant> variant;
        if (FAILED(variants->get_Item(i, &variant.p)) || !variant)
            continue;
        CComBSTR variantName;
        // The result is not checked: SelectNewestVariantVersion refuses an empty name beforehand,
        // so a variant whose name stays empty cannot match its search.
        variant->get_Name(&variantName.m_str);
        if (win32::WideToUtf8(variantName.View()) == name)
            return variant;
    }
    return nullptr;
}

// The function-level try turns exceptions into the returned HRESULT, which the tie-break in
// SelectNewestVariantVersion relies on.
STDMETHODIMP CDataPackageAccess::CompareVersions(BSTR first, BSTR second, LONG* result) try {
    return CompareVersionTexts(*this, first, second, result);
}
KE_CATCH_RETURN()

}  // namespace ke::datapackage
