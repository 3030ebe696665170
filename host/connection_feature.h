// The connection feature of the host, as a configurable double for tests and the sample
// host. It hands out one connection object, a connection point container for
// _IConnectionEvents that leads to the global connection and its name, and fires the
// connection events to the advised sinks on request, on the calling thread (any thread).
// Every interface that is asked for by QueryInterface can be left out and every call failed
// with a given HRESULT through Double():
//
//   calls: Connection, FindConnectionPoint, GlobalConnection, Endpoint, Descriptor, Name
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "host/feature_double.h"
#include "platform/atl/com_object.h"
#include "platform/atl/dispatch_impl.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/host_features.h"

namespace ke::host {

class CConnectionObject;
struct ConnectionState;

class CConnectionFeature : public CComObjectRootEx<CComMultiThreadModel>,
                           public IDispatchImpl<IConnectionFeature> {
public:
    BEGIN_COM_MAP(CConnectionFeature)
    COM_INTERFACE_ENTRY(IConnectionFeature)
    END_COM_MAP()

    static CComPtr<CComObject<CConnectionFeature>> Create(std::wstring globalConnectionName);
    HRESULT FinalConstruct();

    // The name the descriptor reports; a null name when `null`.
    void SetGlobalConnectionName(std::wstring name, bool null = false);
    // The feature answers S_OK with no connection object.
    void HandOutNoConnection(bool none);
    CFeatureDouble& Double() noexcept;

    // The event to every sink advised now; the last sink's result, S_OK without sinks.
    HRESULT FireConnectionEvent(DISPID id);
    std::size_t SinkCount() const;

    STDMETHOD(get_Connection)(IUnknown** connection) override;

private:
    std::shared_ptr<ConnectionState> state_;
    CComPtr<IUnknown> connection_;
    CConnectionObject* connectionObject_ = nullptr;  // the object behind connection_
    std::atomic<bool> none_{false};
};

}  // namespace ke::host
