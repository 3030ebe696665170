// The root object (coclass KeFramework). The host hands it its broker; from then on each
// getter creates its child service once, hands it the same broker, caches it and returns it.
//
// Each cache slot has a lock of its own around its check-create-cache sequence, so concurrent
// first requests get one child, and a child whose creation takes long (its initialisation may
// search folders, check signatures and fire events) holds up only the requests for itself:
// every new object of the system asks the framework for its diagnostic log while it is being
// created, and that request never waits for another child. A child's initialisation may ask
// for other children (never for itself); the locks are recursive, as the object's own is.
#pragma once

#include <mutex>
#include <string>

#include "ke_common/log/diagnostic_log_client.h"
#include "ke_common/errors/error_handler.h"
#include "ke_common/objects/subsystem_access_impl.h"
#include "platform/atl/co_class.h"
#include "platform/atl/dispatch_impl.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/framework.h"
#include "typelib/ids.h"

namespace ke::framework {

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
    // The newest interface answers IDispatch, so a script reaches every child by name.
    COM_INTERFACE_ENTRY2(IDispatch, IKeFramework8)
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
    // A cached child and the lock of its check-create-cache sequence.
    template <class I>
    struct ChildSlot {
        std::recursive_mutex lock;
        CComPtr<I> child;
    };

    // The child getter: the broker rule, then get_NewObject<T, I> under the slot's lock.
    template <class T, class I>
    HRESULT GetChild(I** out, ChildSlot<I>& slot) noexcept;
    // A getter of a newer interface: the older getter, then QueryInterface for the newer one.
    template <class Via, class Older, class Newer>
    HRESULT GetNewer(Newer** out, HRESULT (STDMETHODCALLTYPE Via::*older)(Older**)) noexcept;

    // Fields released in the reverse order on destruction, before the log client writes the
    // destruction line.
    ChildSlot<IKeDiagnosticLog> diagnosticLog_;
    ChildSlot<IKeConfigurationAccess> configurationAccess_;
    ChildSlot<IKeDataPackageAccess> dataPackageAccess_;
    ChildSlot<IKeConfiguration> oxletConfiguration_;
    ChildSlot<IKeZipStorage> zipStorage_;
    ChildSlot<IKeFileSystemStorage> fileSystemStorage_;
    ChildSlot<IKeDiagnostics> diagnostics_;
    ChildSlot<IKeFilePackageAccess> filePackageAccess_;
    std::mutex installPathLock_;
    std::string installPath_;
    ChildSlot<IKeConfigurationAccess2> brokerConfigurationAccess_;
};

}  // namespace ke::framework
