// The selection of the current data package: the product's two texts, the folder named after
// the TypeDesignator in the search path (or the module's own folder), its format and content,
// and the events that tell the outcome; and the product-change handler.
//
// Every step runs under the selection lock; each event is the last thing its step does, fired
// with the lock released, so a handler that calls back into the object finds the state that
// the event describes.
#include "feature_datapackageaccess/data_package.h"
#include "feature_datapackageaccess/data_package_access.h"
#include "feature_datapackageaccess/data_package_hresults.h"
#include "ke_common/errors/exception_mapping.h"
#include "ke_common/errors/exceptions.h"
#include "ke_common/log/function_trace.h"
#include "ke_common/errors/library_lookup.h"
#include "ke_common/objects/new_object.h"
#include "ke_common/errors/throw.h"
#include "platform/win32/codepage.h"
#include "platform/win32/file_ops.h"
#include "platform/win32/strings.h"

namespace ke::datapackage {

namespace {

// The text upper-cased as the system compares TypeDesignators (null stays null).
void UpperCaseInPlace(CComBSTR& text) {
    if (text.Length() == 0)
        return;
    std::string narrow = win32::WideToUtf8(text.View());
    win32::CharUpperBuffA(narrow.data(), static_cast<DWORD>(narrow.size()));
    CComBSTR upper(win32::Utf8ToWide(narrow));
    text.Swap(upper);
}

}  // namespace

void CDataPackageAccess::StartSelectingDataPackage() noexcept {
    CFunctionTrace trace("CDataPackageAccess::StartSelectingDataPackage", GetLogWrapper());
    std::lock_guard lock(m_stateLock);
    if (!m_automaticSelection)
        return;
    // Each selection answers for itself: an older code never stands for this one's outcome.
    m_lastSelectionResult = S_OK;
    try {
        CComBSTR typeDesignator;
        CComBSTR productCode;
        ReadProduct(typeDesignator, productCode);
        if (typeDesignator.Length() == 0) {
            // Released first, so that a handler that loads a package keeps it.
            ReleaseCurrentPackage();
            RecordSelectionResult(KE_E_DP_NO_TYPE_DESIGNATOR);
            FireNoDataPackageFound(typeDesignator, productCode);
            return;
        }
        if (FindDataPackageFolder(typeDesignator, productCode))
            SelectDataPackageFormat(typeDesignator, productCode);
    } catch (...) {
        m_lastSelectionResult = HrFromCurrentException(GetLogWrapper());
    }
}

void CDataPackageAccess::ReadProduct(CComBSTR& typeDesignator, CComBSTR& productCode) {
    // ProductCode first, then TypeDesignator, each from a product-information object fetched
    // anew. The product-information feature may hand out the code with a result of its own.
    const auto read = [&](bool strict) {
        typeDesignator.Empty();
        productCode.Empty();
        const HRESULT codeRead = GetProductInformation()->get_ProductCode(&productCode.m_str);
        if (strict && codeRead != KE_PRODUCT_CODE_UNCONFIRMED)
            KE_THROW_IF_FAILED(codeRead);
        const HRESULT typeRead = GetProductInformation()->get_TypeDesignator(&typeDesignator.m_str);
        if (strict)
            KE_THROW_IF_FAILED(typeRead);
        return SUCCEEDED(codeRead) && SUCCEEDED(typeRead) && productCode.m_str &&
               typeDesignator.m_str;
    };
    if (!read(false) && !GetGlobalConnection().empty()) {
        // Over a global connection the detection may not have run yet: restart it.
        CComPtr<IProductDetectionControl> control = GetProductDetectionControl();
        control->ResetDetection(0);
        control->StartDetection();
    }
    read(true);
}

bool CDataPackageAccess::FindDataPackageFolder(CComBSTR& typeDesignator, BSTR productCode) {
    std::wstring folderList;
    if (m_searchPath.Length() != 0) {
        folderList.assign(m_searchPath.View());
    } else {
        // The module's own folder, its path taken in full.
        if (GetOwnModulePath().empty()) {
            RecordSelectionResult(KE_E_DP_UNEXPECTED);
            return false;
        }
        folderList = win32::Utf8ToWide(GetOwnModuleFolder());
    }
    UpperCaseInPlace(typeDesignator);

    const int hits = CountDataPackageFolders(typeDesignator, folderList);
    if (hits == 0) {
        RecordSelectionResult(KE_E_DP_NO_PACKAGE_FOUND);
        FireNoDataPackageFound(typeDesignator, productCode);
        return false;
    }
    if (hits == 1) {
        if (!m_currentPackage) {
            CComPtr<CDataPackage> object = NewChild<CDataPackage, IKeDataPackage>(
                GetSubsystemAccess(), "get_NewObject<CDataPackage, IKeDataPackage>() failed");
            object->SetTypeDesignator(typeDesignator);
            object->SetDirectory(m_packageFolder);
            SetCurrentPackage(object, object);
        } else {
            // The same object stays current, so clients that hold it see the change.
            m_currentPackageObject->SetDirectory(m_packageFolder);
            m_currentPackageObject->SetTypeDesignator(typeDesignator);
        }
        return true;
    }
    CComPtr<IKeDataPackages> all;
    KE_THROW_IF_FAILED(GetListOfDataPackages(&all.p));
    CComPtr<IKeDataPackages> candidates = FilterDataPackagesByTypeDesignator(typeDesignator, all);
    RecordSelectionResult(KE_E_DP_SEVERAL_PACKAGES_FOUND);
    FireSeveralDataPackagesFound(candidates);
    return false;
}

int CDataPackageAccess::CountDataPackageFolders(BSTR typeDesignator, std::wstring_view folderList) {
    const std::wstring_view name(typeDesignator ? typeDesignator : L"",
                                 SysStringLen(typeDesignator));
    // The TypeDesignator comes from outside: it names a folder directly inside a search-path
    // entry or nothing, never one elsewhere.
    if (!IsPlainFileName(name))
        return 0;
    int hits = 0;
    for (const std::wstring& entry : SplitFolderList(folderList)) {
        const std::wstring candidate = entry + std::wstring(name);
        // A file of that name counts as much as a folder.
        if (win32::PathFileExistsW(candidate.c_str())) {
            ++hits;
            m_packageFolder = candidate + L'\\';
        }
    }
    return hits;
}

void CDataPackageAccess::SelectDataPackageFormat(BSTR typeDesignator, BSTR productCode) {
    const PackageFiles files = ListPackageFilesBelow(m_dirReader, m_packageFolder);
    if (!files.hasPackingList) {
        m_currentPackageObject->SetFormat(CDataPackage::kPlainXmlFormat);
        BuildXmlPackage(files.xmlFiles);
    } else {
        m_currentPackageObject->SetFormat(CDataPackage::kPackingListFormat);
        BuildPackingListPackage(CComBSTR(typeDesignator), CComBSTR(productCode));
    }
    // Null when the variant choice dropped the package.
    FireDataPackageSelected(m_currentPackage);
}

void CDataPackageAccess::OnProductDetectionProductInformationChanged(bool, bool newSelection, bool,
                                                                     LONG, LONG) {
    // An event that arrives while the object goes has nothing left to select for.
    const CComPtr<IUnknown> self = HoldSelf();
    if (!self)
        return;
    CFunctionTrace trace("CDataPackageAccess::OnProductDetectionProductInformationChanged",
                         GetLogWrapper());
    std::lock_guard lock(m_stateLock);
    if (!m_automaticSelection) {
        GetLogWrapper()->Log(
            3, CLogEntry::FromText("Automatic selection is false, exiting event handler"));
        return;
    }
    try {
        if (!m_currentPackage) {
            StartSelectingDataPackage();
            return;
        }
        if (newSelection) {
            DropCurrentPackage();
            StartSelectingDataPackage();
            return;
        }
        CComBSTR detected;
        const HRESULT read = GetProductInformation()->get_ProductCode(&detected.m_str);
        // Without the product's code nothing can be chosen: the package stays as it is. The
        // code that the feature hands out unconfirmed counts only when it carries a code.
        if (FAILED(read) && (read != KE_PRODUCT_CODE_UNCONFIRMED || detected.Length() == 0)) {
            RecordSelectionResult(read);
            return;
        }
        LONG format = 0;
        m_currentPackage->get_Format(&format);
        if (format != CDataPackage::kPackingListFormat)
            return;
        CComPtr<IKeVariantConfiguration> configuration;
        if (FAILED(m_currentPackage->get_VariantConfiguration(&configuration.p)) ||
            !configuration) {
            DropCurrentPackage();
            StartSelectingDataPackage();
            return;
        }
        CComBSTR configured;
        KE_THROW_IF_FAILED(configuration->get_ProductCode(&configured.m_str));
        if (VarBstrCmp(configured, detected, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ)
            return;
        CComPtr<IKeVariants> variants;
        m_currentPackage->get_Variants(&variants.p);
        // This choice answers for itself.
        m_lastSelectionResult = S_OK;
        try {
            SelectNewestVariantVersion(win32::WideToUtf8(detected.View()), variants);
        } catch (const Zor::CHrUnhandledException& e) {
            // The package has no variant for the product (or the product no code): it cannot
            // serve the product any longer.
            if (e.GetHr() != KE_E_DP_VARIANT_NOT_FOUND && e.GetHr() != KE_E_DP_NO_VARIANT_NAME)
                throw;
            ReleaseCurrentPackage();
            RecordSelectionResult(e.GetHr());
        }
        // Clients that hold the package learn that it is current no longer.
        if (!m_currentPackage)
            FireDataPackageSelected(nullptr);
    } catch (...) {
        m_lastSelectionResult = HrFromCurrentException(GetLogWrapper());
    }
}

}  // namespace ke::datapackage
