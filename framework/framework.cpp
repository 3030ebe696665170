#include "framework/framework.h"

#include "framework/diagnostic_log.h"
#include "diagnostics/diagnostics.h"
#include "feature_datapackageaccess/data_package_access.h"
#include "framework/install_path.h"
#include "feature_configuration/configuration_access.h"
#include "feature_filepackage/file_package_access.h"
#include "storage/file_system_storage.h"
#include "storage/zip_storage.h"
#include "platform/atl/com_bstr.h"
#include "platform/win32/codepage.h"
#include "ke_common/errors/library_lookup.h"
#include "ke_common/errors/method_boundary.h"
#include "ke_common/objects/broker_framework.h"
#include "ke_common/objects/new_object.h"
#include "ke_common/errors/throw.h"

using ke::configuration::CConfigurationAccess;
using ke::datapackage::CDataPackageAccess;
using ke::filepackage::CFilePackageAccess;

namespace ke::framework {

namespace {

// Appended to a folder without a separator, so the folder text must already end in one, as
// GetInstallPath guarantees for its own.
constexpr const char* kOxletConfigurationFile = "OxletConfiguration.xml";

// Loads a configuration document through the configuration access into the slot.
HRESULT LoadConfiguration(IKeConfigurationAccess2* access, const std::string& path,
                          CComPtr<IKeConfiguration>& slot) {
    if (!access)
        return MakeHr(E_POINTER);
    CComPtr<IKeConfiguration> document;
    const HRESULT hr =
        access->GetConfiguration(CComBSTR(win32::Utf8ToWide(path).c_str()), &document.p);
    if (SUCCEEDED(hr))
        slot = document;
    return hr;
}

}  // namespace

STDMETHODIMP CFramework::InterfaceSupportsErrorInfo(REFIID iid) {
    for (const IID* known :
         {&IID_IKeFramework, &IID_IKeFramework2, &IID_IKeFramework3, &IID_IKeFramework4,
          &IID_IKeFramework5, &IID_IKeFramework6, &IID_IKeFramework7, &IID_IKeFramework8})
        if (iid == *known)
            return S_OK;
    return S_FALSE;
}

// The out pointer is cleared before anything can fail. The broker is fetched outside the slot's
// lock, and the function-level handler turns an exception from any step into the returned HRESULT.
template <class T, class I>
HRESULT CFramework::GetChild(I** out, ChildSlot<I>& slot) noexcept try {
    if (out)
        *out = nullptr;
    ISubsystemAccess* broker = GetSubsystemAccess();
    std::lock_guard lock(slot.lock);
    return get_NewObject<T, I>(out, slot.child, broker);
}
KE_CATCH_RETURN()

STDMETHODIMP CFramework::get_KeDiagnosticLog(IKeDiagnosticLog** out) {
    return GetChild<CDiagnosticLog>(out, diagnosticLog_);
}
STDMETHODIMP CFramework::get_KeConfigurationAccess(IKeConfigurationAccess** out) {
    return GetChild<CConfigurationAccess>(out, configurationAccess_);
}
STDMETHODIMP CFramework::get_KeDataPackageAccess(IKeDataPackageAccess** out) {
    return GetChild<CDataPackageAccess>(out, dataPackageAccess_);
}
STDMETHODIMP CFramework::get_KeZipStorage(IKeZipStorage** out) {
    return GetChild<ke::storage::CZipStorage>(out, zipStorage_);
}
STDMETHODIMP CFramework::get_KeFileSystemStorage(IKeFileSystemStorage** out) {
    return GetChild<ke::storage::CFileSystemStorage>(out, fileSystemStorage_);
}
STDMETHODIMP CFramework::get_KeDiagnostics(IKeDiagnostics** out) {
    return GetChild<ke::diagnostics::CKeDiagnostics>(out, diagnostics_);
}
STDMETHODIMP CFramework::get_KeFilePackageAccess(IKeFilePackageAccess** out) {
    return GetChild<CFilePackageAccess>(out, filePackageAccess_);
}

STDMETHODIMP CFramework::get_OxletConfiguration(IKeConfiguration** out) try {
    if (out)
        *out = nullptr;
    std::lock_guard lock(oxletConfiguration_.lock);
    // A document once loaded is handed out without the broker.
    if (!oxletConfiguration_.child) {
        GetSubsystemAccess();
        // Beside this module first, then in the product's install folder.
        const std::string besideModule = GetOwnModuleFolder() + kOxletConfigurationFile;
        if (FAILED(LoadConfiguration(GetConfigurationAccess2(), besideModule,
                                     oxletConfiguration_.child))) {
            std::string installPath;
            try {
                installPath = GetInstallPath();
            } catch (const Zor::CHrException&) {
                throw;
            } catch (const Zor::CException& e) {
                return Error(KE_E_NO_OXLET_CONFIGURATION, e.what());
            }
            KE_THROW_IF_FAILED(LoadConfiguration(GetConfigurationAccess2(),
                                                 installPath + kOxletConfigurationFile,
                                                 oxletConfiguration_.child));
        }
    }
    if (!out)
        return MakeHr(E_POINTER);
    return oxletConfiguration_.child.CopyTo(out);
}
KE_CATCH_RETURN()

template <class Via, class Older, class Newer>
HRESULT CFramework::GetNewer(Newer** out,
                             HRESULT (STDMETHODCALLTYPE Via::*older)(Older**)) noexcept {
    if (out)
        *out = nullptr;
    // Through the framework's own interface that declares the older getter, whose failure
    // (no broker, above all) comes before the test of the out pointer.
    CComPtr<Older> child;
    const HRESULT hr = (static_cast<Via*>(this)->*older)(&child.p);
    if (FAILED(hr))
        return hr;
    if (!out || !child)
        return MakeHr(E_POINTER);
    // A QueryInterface failure carries no error information of its own.
    const HRESULT queried = child->QueryInterface(uuidof<Newer>(), reinterpret_cast<void**>(out));
    return FAILED(queried) ? MakeHr(queried) : queried;
}

STDMETHODIMP CFramework::get_KeConfigurationAccess2(IKeConfigurationAccess2** out) {
    return GetNewer(out, &IKeFramework::get_KeConfigurationAccess);
}
STDMETHODIMP CFramework::get_KeDiagnosticLog2(IKeDiagnosticLog2** out) {
    return GetNewer(out, &IKeFramework::get_KeDiagnosticLog);
}
STDMETHODIMP CFramework::get_KeDiagnosticLog3(IKeDiagnosticLog3** out) {
    return GetNewer(out, &IKeFramework::get_KeDiagnosticLog);
}
STDMETHODIMP CFramework::get_OxletConfiguration2(IKeConfiguration2** out) {
    return GetNewer(out, &IKeFramework2::get_OxletConfiguration);
}
STDMETHODIMP CFramework::get_KeDataPackageControl(IKeDataPackageControl** out) {
    return GetNewer(out, &IKeFramework2::get_KeDataPackageAccess);
}
// Two steps deep: the older getter named here is itself a GetNewer over get_KeDataPackageAccess,
// so all three getters share one cached object.
STDMETHODIMP CFramework::get_KeDataPackageControl2(IKeDataPackageControl2** out) {
    return GetNewer(out, &IKeFramework5::get_KeDataPackageControl);
}

// Creates the diagnostic log child at once, as the first use of the new broker. A failure is
// handed to the error handling and goes no further, so the framework stays usable without its own
// log.
void CFramework::OnSetSubsystemAccess() {
    try {
        CComPtr<IKeDiagnosticLog> log;
        ThrowIfFailed(static_cast<IKeFramework*>(this)->get_KeDiagnosticLog(&log),
                      "get_KeDiagnosticLog() failed");
        SetLog(log.TryAs<IKeDiagnosticLogWrite>());
    } catch (...) {
        HrFromCurrentException(GetLogWrapper());
    }
}

// An empty string means not read yet. ReadInstallPath throws rather than return an empty one, so a
// failure is not cached and the next call reads again.
std::string CFramework::GetInstallPath() {
    std::lock_guard lock(installPathLock_);
    if (installPath_.empty())
        installPath_ = ReadInstallPath();
    return installPath_;
}

// Uses a slot apart from the one behind get_KeConfigurationAccess, because this object comes from
// the broker's framework. It is filled only after both the getter and the query have succeeded, so
// a failed call can be repeated.
CComPtr<IKeConfigurationAccess2> CFramework::GetConfigurationAccess2() {
    std::lock_guard lock(brokerConfigurationAccess_.lock);
    if (brokerConfigurationAccess_.child)
        return brokerConfigurationAccess_.child;
    CComPtr<IKeConfigurationAccess> access;
    KE_THROW_IF_FAILED(BrokerFramework(GetSubsystemAccess())->get_KeConfigurationAccess(&access));
    // The surrounding code needs a usable pointer: none is an unexpected failure.
    CComPtr<IKeConfigurationAccess2> access2 = access.TryAs<IKeConfigurationAccess2>();
    KE_THROW_UNHANDLED_IF_FALSE(access2 != nullptr, KE_E_UNKNOWN_EXCEPTION);
    brokerConfigurationAccess_.child = access2;
    return access2;
}

}  // namespace ke::framework
