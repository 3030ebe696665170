// CDataPackageAccess: construction, the properties, the current package, the requested
// selection, the cached outside objects and the events as the selection fires them.
#include "feature_datapackageaccess/data_package_access.h"

#include "feature_datapackageaccess/data_package.h"
#include "feature_datapackageaccess/data_package_hresults.h"
#include "feature_datapackageaccess/framework_services.h"
#include "ke_common/log/function_trace.h"
#include "ke_common/errors/method_boundary.h"
#include "ke_common/errors/throw.h"
#include "platform/win32/codepage.h"
#include "platform/win32/debug_output.h"
#include "typelib/framework.h"

namespace ke::datapackage {

// Clients' calls arrive here and work on one selection state behind m_stateLock. Setting the
// search path or asking for a selection clears the current package and the last result, then runs
// StartSelectingDataPackage before the call returns. What that leaves behind is read back through
// get_CurrentDataPackage, either as a package or as the recorded failure. The outside objects that
// a selection needs are fetched on first use, and the Fire methods open the lock around the
// handlers.
CDataPackageAccess::CDataPackageAccess() {
    // No log is attached yet, so these lines are dropped; the trace keeps the pair complete.
    CFunctionTrace trace("CDataPackageAccess::CDataPackageAccess", GetLogWrapper());
}

CDataPackageAccess::~CDataPackageAccess() = default;

STDMETHODIMP CDataPackageAccess::InterfaceSupportsErrorInfo(REFIID iid) {
    return iid == IID_IKeDataPackageAccess || iid == IID_IKeDataPackageControl ? S_OK : S_FALSE;
}

STDMETHODIMP CDataPackageAccess::get_CurrentDataPackage(IKeDataPackage** package) try {
    CFunctionTrace trace("CDataPackageAccess::get_CurrentDataPackage", GetLogWrapper());
    if (package)
        *package = nullptr;
    std::lock_guard lock(m_stateLock);
    if (m_currentPackage) {
        if (!package)
            return MakeHr(E_POINTER);
        // The caller's reference is taken under the lock, so the package survives if another
        // thread replaces it right afterwards.
        return m_currentPackage.CopyTo(package);
    }
    // S_OK can therefore come with a null package, so callers must test the pointer as well.
    if (SUCCEEDED(m_lastSelectionResult))
        return S_OK;
    // COM keeps error information per thread, and the failure may have been recorded on another
    // one, so it is reported anew for this caller.
    return ReportSelectionResult(m_lastSelectionResult);
}
KE_CATCH_RETURN()

STDMETHODIMP CDataPackageAccess::put_SearchPath(BSTR searchPath) {
    return WhileHeld([&] {
        CFunctionTrace trace("CDataPackageAccess::put_SearchPath", GetLogWrapper());
        CComBSTR normalized;
        // Normalising comes before the lock and before any change: if it throws, the old path,
        // package and result all stay.
        normalized.Attach(NormalizeSearchPath(searchPath));
        // Locked inside the body, so the lock is released before WhileHeld lets go of its
        // reference, which may be the last one.
        std::lock_guard lock(m_stateLock);
        m_searchPath.Swap(normalized);
        win32::OutputDebugStringW(m_searchPath.m_str ? m_searchPath.m_str : L"");
        DropCurrentPackage();
        StartSelectingDataPackage();
        return S_OK;
    });
}

STDMETHODIMP CDataPackageAccess::get_SearchPath(BSTR* searchPath) try {
    CFunctionTrace trace("CDataPackageAccess::get_SearchPath", GetLogWrapper());
    if (!searchPath)
        return MakeHr(E_POINTER);
    *searchPath = nullptr;
    std::lock_guard lock(m_stateLock);
    return m_searchPath.CopyTo(searchPath);
}
KE_CATCH_RETURN()

STDMETHODIMP CDataPackageAccess::put_AutomaticSelection(VARIANT_BOOL automatic) try {
    CFunctionTrace trace("CDataPackageAccess::put_AutomaticSelection", GetLogWrapper());
    std::lock_guard lock(m_stateLock);
    // Any non-zero value switches it on: a client that puts 1 reads back VARIANT_TRUE, which is
    // -1.
    m_automaticSelection = automatic != 0;
    return S_OK;
}
KE_CATCH_RETURN()

STDMETHODIMP CDataPackageAccess::get_AutomaticSelection(VARIANT_BOOL* automatic) try {
    CFunctionTrace trace("CDataPackageAccess::get_AutomaticSelection", GetLogWrapper());
    if (!automatic)
        return MakeHr(E_POINTER);
    std::lock_guard lock(m_stateLock);
    *automatic = m_automaticSelection ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
KE_CATCH_RETURN()

STDMETHODIMP CDataPackageAccess::SelectVariantConfiguration() {
    return WhileHeld([&] {
        CFunctionTrace trace("CDataPackageAccess::SelectVariantConfiguration", GetLogWrapper());
        std::lock_guard lock(m_stateLock);
        const bool remembered = m_automaticSelection;
        // Handlers run during the selection and may choose a package. If the count is 3 here and 4
        // afterwards, a choice was made and the remembered flag is not restored.
        const unsigned choices = m_explicitChoices;
        m_automaticSelection = true;
        DropCurrentPackage();
        StartSelectingDataPackage();
        // The caller asked for one selection only, so the flag goes back; but a handler's own
        // choice of a package stands, and with it automatic selection stays off.
        if (m_explicitChoices == choices)
            m_automaticSelection = remembered;
        return S_OK;
    });
}

CComPtr<IUnknown> CDataPackageAccess::HoldSelf() noexcept {
    CComPtr<IUnknown> self;
    // Counts up only while the object is alive; Attach then takes over that reference without
    // adding a second.
    if (InternalAddRefIfAlive())
        self.Attach(GetUnknown());
    return self;
}

CComPtr<IProductInformation> CDataPackageAccess::GetProductInformation() {
    // The lock is recursive, so a selection that already holds it can come through here.
    std::lock_guard lock(m_stateLock);
    if (!m_productDetection) {
        m_productDetection = FetchProductDetection(GetSubsystemAccess());
        KE_THROW_IF_NO_INTERFACE(m_productDetection.p, IProductDetection);
    }
    CComPtr<IUnknown> information;
    KE_THROW_IF_FAILED(m_productDetection->get_ProductInformation(&information.p));
    CComPtr<IProductInformation> product = information.TryAs<IProductInformation>();
    KE_THROW_IF_NO_INTERFACE(product.p, IProductInformation);
    m_productInformation = product;
    return product;
}

CComPtr<IProductDetectionControl> CDataPackageAccess::GetProductDetectionControl() {
    std::lock_guard lock(m_stateLock);
    if (!m_productDetectionControl) {
        CComPtr<IProductDetection> detection = FetchProductDetection(GetSubsystemAccess());
        CComPtr<IProductDetectionControl> control = detection.TryAs<IProductDetectionControl>();
        KE_THROW_IF_NO_INTERFACE(control.p, IProductDetectionControl);
        // Kept only after the interface check, so a failed attempt leaves the member null and the
        // next call tries again.
        m_productDetectionControl = control;
    }
    return m_productDetectionControl;
}

CComPtr<IKeConfigurationAccess2> CDataPackageAccess::GetConfigurationAccess() {
    std::lock_guard lock(m_stateLock);
    if (!m_configurationAccess)
        m_configurationAccess = ConfigurationAccessOf(GetSubsystemAccess(), GetterCode::kIgnored);
    return m_configurationAccess;
}

// Takes no lock itself: the caller must hold m_stateLock.
void CDataPackageAccess::SetCurrentPackage(IKeDataPackage* package,
                                           PackageObject* object) noexcept {
    CComPtr<IKeDataPackage> previous(package);
    // After the swap the local holds the old package and releases it on return, when both members
    // already agree.
    m_currentPackage.Swap(previous);
    m_currentPackageObject = package ? object : nullptr;
}

void CDataPackageAccess::ReleaseCurrentPackage() noexcept {
    SetCurrentPackage(nullptr, nullptr);
}

void CDataPackageAccess::DropCurrentPackage() noexcept {
    ReleaseCurrentPackage();
    // Otherwise get_CurrentDataPackage would go on reporting the failure of an earlier selection.
    m_lastSelectionResult = S_OK;
}

void CDataPackageAccess::RecordSelectionResult(HRESULT hr) noexcept {
    m_lastSelectionResult = hr;
    ReportSelectionResult(hr);
}

HRESULT CDataPackageAccess::ReportSelectionResult(HRESULT hr) noexcept {
    // This relies on the signature codes being numbered in one run; a code outside it would be
    // reported without the file names.
    if (hr >= KE_E_DP_RAW_SIGNATURE_INVALID && hr <= KE_E_DP_SIGNED_FILE_EMPTY)
        return ReportSignatureVerdict(hr);
    return Error(hr);
}

HRESULT CDataPackageAccess::ReportSignatureVerdict(HRESULT hr) noexcept try {
    std::string insert = win32::WideToUtf8(GetSignatureErrorText());
    // Without a usable key nothing verifies: the deployment's fault, which the text names.
    if (hr == KE_E_DP_RAW_SIGNATURE_INVALID || hr == KE_E_DP_SIGNATURES_INVALID) {
        // The blank goes in only between two texts; with no file names the key problem stands
        // alone.
        if (const std::string problem = GetSignatureKeyProblem(); !problem.empty())
            insert += (insert.empty() ? "" : " ") + problem;
    }
    return insert.empty() ? Error(hr) : Error(hr, insert);
} catch (...) {
    // If building the insert fails, the verdict itself is still reported.
    return Error(hr);
}

void CDataPackageAccess::FireDataPackageSelected(IKeDataPackage* package) {
    // With the lock open, a handler or another thread may replace the current package, so the
    // event needs its own reference. Callers must not assume afterwards that the state is
    // unchanged.
    CComPtr<IKeDataPackage> held(package);
    m_stateLock.Unlocked([&] { Fire_DataPackageSelected(held); });
}

void CDataPackageAccess::FireSeveralDataPackagesFound(IKeDataPackages* packages) {
    CComPtr<IKeDataPackages> held(packages);
    m_stateLock.Unlocked([&] { Fire_SeveralDataPackagesFound(held); });
}

void CDataPackageAccess::FireNoDataPackageFound(BSTR typeDesignator, BSTR productCode) {
    // The texts are passed on as they are, so they must outlive the handlers and not belong to a
    // member that a handler can change.
    m_stateLock.Unlocked([&] { Fire_NoDataPackageFound(typeDesignator, productCode); });
}

}  // namespace ke::datapackage
