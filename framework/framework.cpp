#include "framework/framework.h"

#include "framework/diagnostic_log.h"
#include "framework/install_path.h"
#include "ke_common/library_lookup.h"
#include "ke_common/method_boundary.h"
#include "ke_common/new_object.h"
#include "ke_common/throw.h"

using namespace ke;
using namespace ke::framework;

namespace {

constexpr const char* kOxletConfigurationFile = "OxletConfiguration.xml";

// Loads a configuration document through the configuration access into the slot. The
// configuration access has no document loading yet, so no document can be had.
HRESULT LoadConfiguration(IKeConfigurationAccess2* access, const std::string& /*path*/,
                          CComPtr<IKeConfiguration>& /*slot*/) {
    if (!access)
        return E_POINTER;
    return MakeHr(E_NOTIMPL);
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

template <class I>
HRESULT CFramework::ChildNotAvailable(I** out) noexcept try {
    if (out)
        *out = nullptr;
    GetSubsystemAccess();
    if (!out)
        return E_POINTER;
    return MakeHr(E_NOTIMPL);
}
KE_CATCH_RETURN()

STDMETHODIMP CFramework::get_KeDiagnosticLog(IKeDiagnosticLog** out) try {
    if (out)
        *out = nullptr;
    ISubsystemAccess* broker = GetSubsystemAccess();
    ObjectLock lock(*this);
    return get_NewObject<CDiagnosticLog, IKeDiagnosticLog>(out, diagnosticLog_, broker);
}
KE_CATCH_RETURN()

STDMETHODIMP CFramework::get_KeConfigurationAccess(IKeConfigurationAccess** out) {
    return ChildNotAvailable(out);
}
STDMETHODIMP CFramework::get_KeDataPackageAccess(IKeDataPackageAccess** out) {
    return ChildNotAvailable(out);
}
STDMETHODIMP CFramework::get_KeZipStorage(IKeZipStorage** out) {
    return ChildNotAvailable(out);
}
STDMETHODIMP CFramework::get_KeFileSystemStorage(IKeFileSystemStorage** out) {
    return ChildNotAvailable(out);
}
STDMETHODIMP CFramework::get_KeDiagnostics(IKeDiagnostics** out) {
    return ChildNotAvailable(out);
}
STDMETHODIMP CFramework::get_KeFilePackageAccess(IKeFilePackageAccess** out) {
    return ChildNotAvailable(out);
}

STDMETHODIMP CFramework::get_OxletConfiguration(IKeConfiguration** out) try {
    if (out)
        *out = nullptr;
    GetSubsystemAccess();
    ObjectLock lock(*this);
    if (!oxletConfiguration_) {
        // Beside this module first, then in the product's install folder.
        const std::string besideModule = GetOwnModuleFolder() + kOxletConfigurationFile;
        if (FAILED(
                LoadConfiguration(GetConfigurationAccess2(), besideModule, oxletConfiguration_))) {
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
                                                 oxletConfiguration_));
        }
    }
    if (!out)
        return E_POINTER;
    return oxletConfiguration_.CopyTo(out);
}
KE_CATCH_RETURN()

template <class Older, class Newer, class Getter>
HRESULT CFramework::GetNewer(Newer** out, Getter getter) noexcept {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CComPtr<Older> older;
    const HRESULT hr = getter(&older.p);
    if (FAILED(hr))
        return hr;
    if (!older)
        return E_POINTER;
    return older->QueryInterface(uuidof<Newer>(), reinterpret_cast<void**>(out));
}

STDMETHODIMP CFramework::get_KeConfigurationAccess2(IKeConfigurationAccess2** out) {
    return GetNewer<IKeConfigurationAccess>(out, [this](IKeConfigurationAccess** p) {
        return static_cast<IKeFramework*>(this)->get_KeConfigurationAccess(p);
    });
}

STDMETHODIMP CFramework::get_KeDiagnosticLog2(IKeDiagnosticLog2** out) {
    return GetNewer<IKeDiagnosticLog>(out, [this](IKeDiagnosticLog** p) {
        return static_cast<IKeFramework*>(this)->get_KeDiagnosticLog(p);
    });
}

STDMETHODIMP CFramework::get_KeDiagnosticLog3(IKeDiagnosticLog3** out) {
    return GetNewer<IKeDiagnosticLog>(out, [this](IKeDiagnosticLog** p) {
        return static_cast<IKeFramework*>(this)->get_KeDiagnosticLog(p);
    });
}

STDMETHODIMP CFramework::get_OxletConfiguration2(IKeConfiguration2** out) {
    return GetNewer<IKeConfiguration>(out, [this](IKeConfiguration** p) {
        return static_cast<IKeFramework2*>(this)->get_OxletConfiguration(p);
    });
}

STDMETHODIMP CFramework::get_KeDataPackageControl(IKeDataPackageControl** out) {
    return GetNewer<IKeDataPackageAccess>(out, [this](IKeDataPackageAccess** p) {
        return static_cast<IKeFramework2*>(this)->get_KeDataPackageAccess(p);
    });
}

STDMETHODIMP CFramework::get_KeDataPackageControl2(IKeDataPackageControl2** out) {
    return GetNewer<IKeDataPackageControl>(out, [this](IKeDataPackageControl** p) {
        return static_cast<IKeFramework5*>(this)->get_KeDataPackageControl(p);
    });
}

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

std::string CFramework::GetInstallPath() {
    ObjectLock lock(*this);
    if (installPath_.empty())
        installPath_ = ReadInstallPath();
    return installPath_;
}

CComPtr<IKeConfigurationAccess2> CFramework::GetConfigurationAccess2() {
    ObjectLock lock(*this);
    if (brokerConfigurationAccess_)
        return brokerConfigurationAccess_;
    ISubsystemAccess* broker = GetSubsystemAccess();
    CComPtr<IKeFramework> framework;
    KE_THROW_IF_FAILED(
        broker->QueryFeature(IID_IKeFramework, reinterpret_cast<void**>(&framework)));
    KE_THROW_UNHANDLED_IF_FALSE(framework != nullptr, KE_E_UNKNOWN_EXCEPTION);
    CComPtr<IKeConfigurationAccess> access;
    KE_THROW_IF_FAILED(framework->get_KeConfigurationAccess(&access));
    // The surrounding code needs a usable pointer: none is an unexpected failure.
    CComPtr<IKeConfigurationAccess2> access2 = access.TryAs<IKeConfigurationAccess2>();
    KE_THROW_UNHANDLED_IF_FALSE(access2 != nullptr, KE_E_UNKNOWN_EXCEPTION);
    brokerConfigurationAccess_ = access2;
    return brokerConfigurationAccess_;
}
