// CKeDiagnostics (coclass KeDiagnostics): gives its client one memory monitor, made with the
// diagnostics object's broker on the first request and handed out again on every later one.
// The check-create-cache sequence runs under a lock of its own, so concurrent first requests
// get one monitor.
#pragma once

#include <mutex>

#include "ke_common/objects/oxlet_feature.h"
#include "platform/atl/class_info.h"
#include "platform/atl/co_class.h"
#include "platform/atl/com_ptr.h"
#include "platform/atl/dispatch_impl.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/diagnostics.h"
#include "typelib/ids.h"

namespace ke::diagnostics {

class CKeDiagnostics
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CKeDiagnostics, &CLSID_KeDiagnostics>,
      public ISupportErrorInfoImpl<&IID_IKeDiagnostics>,
      public COxletFeatureLite<CKeDiagnostics>,
      public IDispatchImpl<IKeDiagnostics, &IID_IKeDiagnostics, &LIBID_KeFrameworkLib, 1, 0> {
public:
    BEGIN_COM_MAP(CKeDiagnostics)
    COM_INTERFACE_ENTRY(IKeDiagnostics)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    // Without a broker 0x840E0005, before the out pointer is looked at; then E_POINTER for a
    // null out pointer, 0x840E0007 for a monitor that cannot take the broker.
    STDMETHOD(get_KeMemoryMonitor)(IKeMemoryMonitor** monitor) override;

private:
    std::mutex monitorLock_;
    CComPtr<IKeMemoryMonitor> monitor_;
};

}  // namespace ke::diagnostics
