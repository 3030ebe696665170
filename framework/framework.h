// The root object (coclass KeFramework). The host hands it its broker; from then on each
// getter creates its child service once, hands it the same broker, caches it and returns it.
// Each check-create-cache sequence runs under the object's lock, so concurrent first
// requests get one child.
#pragma once

#include <string>

#include "ke_common/diagnostic_log_client.h"
#include "ke_common/error_handler.h"
#include "ke_common/subsystem_access_impl.h"
#include "platform/atl/co_class.h"
#include "platform/atl/dispatch_impl.h"
#include "platform/atl/object_root.h"
#include "typelib/framework.h"
#include "typelib/ids.h"

// At global scope: the log shows the class by its plain name ("class CFramework").
class CFramework : public CComObjectRootEx<CComMultiThreadModel>,
                   public CComCoClass<CFramework, &CLSID_KeFramework>,
                   public ISupportErrorInfo,
                   public IDispatchImpl<IKeFramework, &IID_IKeFramework, &LIBID_KeFrameworkLib>,
                   public IDispatchImpl<IKeFramework2, &IID_IKeFramework2, &LIBID_KeFrameworkLib>,
                   public IDispatchImpl<IKeFramework3, &IID_IKeFramework3, &LIBID_KeFrameworkLib>,
                   public IDispatchImpl<IKeFramework4, &IID_IKeFramework4, &LIBID_KeFrameworkLib>,
                   public IDispatchImpl<IKeFramework5, &IID_IKeFramework5, &LIBID_KeFrameworkLib>,
                   public IDispatchImpl<IKeFramework6, &IID_IKeFramework6, &LIBID_KeFrameworkLib>,
                   public IDispatchImpl<IKeFramework7, &IID_IKeFramework7, &LIBID_KeFrameworkLib>,
                   public IDispatchImpl<IKeFramework8, &IID_IKeFramework8, &LIBID_KeFrameworkLib>,
                   public ISetSubsystemAccessImpl,
                   public CDiagnosticLogClient<CFramework, ke::kLogClientSource>,
                   public CErrorHandler<CFramework> {
public:
    BEGIN_COM_MAP(CFramework)
    COM_INTERFACE_ENTRY(IKeFramework)
    COM_INTERFACE_ENTRY(IKeFramework2)
    COM_INTERFACE_ENTRY(IKeFramework3)
    COM_INTERFACE_ENTRY(IKeFramework4)
    COM_INTERFACE_ENTRY(IKeFramework5)
    COM_INTERFACE_ENTRY(IKeFramework6)
    COM_INTERFACE_ENTRY(IKeFramework7)
    COM_INTERFACE_ENTRY(IKeFramework8)
    COM_INTERFACE_ENTRY2(IDispatch, IKeFramework)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID iid) override;

    // Child getters (A, L, P, C, Z, F, G, K).
    STDMETHOD(get_KeConfigurationAccess)(IKeConfigurationAccess** out) override;
    STDMETHOD(get_KeDiagnosticLog)(IKeDiagnosticLog** out) override;
    STDMETHOD(get_KeDataPackageAccess)(IKeDataPackageAccess** out) override;
    STDMETHOD(get_OxletConfiguration)(IKeConfiguration** out) override;
    STDMETHOD(get_KeZipStorage)(IKeZipStorage** out) override;
    STDMETHOD(get_KeFileSystemStorage)(IKeFileSystemStorage** out) override;
    STDMETHOD(get_KeDiagnostics)(IKeDiagnostics** out) override;
    STDMETHOD(get_KeFilePackageAccess)(IKeFilePackageAccess** out) override;
    // Getters of a newer interface of the same child (A2, L2, L3, C2, D, D2).
    STDMETHOD(get_KeConfigurationAccess2)(IKeConfigurationAccess2** out) override;
    STDMETHOD(get_KeDiagnosticLog2)(IKeDiagnosticLog2** out) override;
    STDMETHOD(get_KeDiagnosticLog3)(IKeDiagnosticLog3** out) override;
    STDMETHOD(get_OxletConfiguration2)(IKeConfiguration2** out) override;
    STDMETHOD(get_KeDataPackageControl)(IKeDataPackageControl** out) override;
    STDMETHOD(get_KeDataPackageControl2)(IKeDataPackageControl2** out) override;

    // Attaches the framework's own log client to its diagnostic log.
    void OnSetSubsystemAccess() override;

    // The install folder (narrow, ending in a backslash), read once; throws Zor::CException.
    std::string GetInstallPath();
    // The configuration access reached through the broker's framework, counted.
    CComPtr<IKeConfigurationAccess2> GetConfigurationAccess2();

    using CDiagnosticLogClient<CFramework, ke::kLogClientSource>::GetLogWrapper;

private:
    template <class Older, class Newer, class Getter>
    HRESULT GetNewer(Newer** out, Getter getter) noexcept;
    // A child whose class does not exist yet: the broker rule first, then E_NOTIMPL.
    template <class I>
    HRESULT ChildNotAvailable(I** out) noexcept;

    // Fields released in the reverse order on destruction, before the log client writes the
    // destruction line.
    CComPtr<IKeDiagnosticLog> diagnosticLog_;
    CComPtr<IKeConfigurationAccess> configurationAccess_;
    CComPtr<IKeDataPackageAccess> dataPackageAccess_;
    CComPtr<IKeConfiguration> oxletConfiguration_;
    CComPtr<IKeZipStorage> zipStorage_;
    CComPtr<IKeFileSystemStorage> fileSystemStorage_;
    CComPtr<IKeDiagnostics> diagnostics_;
    CComPtr<IKeFilePackageAccess> filePackageAccess_;
    std::string installPath_;
    CComPtr<IKeConfigurationAccess2> brokerConfigurationAccess_;
};
