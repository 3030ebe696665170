// The objects behind the connection feature double: the connection object (a connection
// point container for _IConnectionEvents that leads to the global connection), the global
// connection, its endpoint and the endpoint's descriptor, which names the connection. They
// share one ConnectionState with the feature.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "host/feature_double.h"
#include "platform/atl/com_object.h"
#include "platform/atl/connection_point.h"
#include "platform/atl/dispatch_impl.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/host_features.h"

namespace ke::host {

// The state that a feature and all its objects hold through shared_ptr, so a descriptor kept by a
// client still works after the feature is gone.
struct ConnectionState {
    CFeatureDouble calls;
    // Guards name and nullName only; calls has its own lock inside CFeatureDouble.
    mutable std::mutex mutex;
    std::wstring name;
    bool nullName = false;
};

// Created once per feature, unlike the objects further down the chain, so sinks advised through
// one get_Connection result are also seen through the next. CreateSharing must set the state
// before any recorded call, since Double() dereferences it.
class CConnectionObject : public CComObjectRootEx<CComMultiThreadModel>,
                          public IConnectionPointContainerImpl<CConnectionObject>,
                          public IConnectionPointImpl<CConnectionObject, &DIID__IConnectionEvents>,
                          public IDispatchImpl<IGlobalConnectionProvider>,
                          public CFeatureObject<ConnectionState> {
public:
    // The container interface is a plain entry and cannot be left out. The provider entry asks the
    // shared record at each QueryInterface, so LeaveOut and Offer also act on an object already
    // handed out.
    BEGIN_COM_MAP(CConnectionObject)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY_FUNC(IID_IGlobalConnectionProvider,
                             (&OfferUnlessLeftOut<CConnectionObject, IGlobalConnectionProvider>))
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CConnectionObject)
    CONNECTION_POINT_ENTRY(DIID__IConnectionEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT Fire(DISPID id) { return FireEvent(id); }
    std::size_t SinkCount() const;

    // Recorded as FindConnectionPoint; failing it makes every advise and unadvise fail.
    STDMETHOD(FindConnectionPoint)(REFIID iid, IConnectionPoint** point) override;

    // Makes a new CGlobalConnection on each call, so two calls give two objects with a common
    // state.
    STDMETHOD(get_GlobalConnection)(IUnknown** global) override;
};

class CGlobalConnection : public CComObjectRootEx<CComMultiThreadModel>,
                          public IDispatchImpl<IGlobalConnection>,
                          public CFeatureObject<ConnectionState> {
public:
    // IUnknown has its own plain entry, so it is still answered when IGlobalConnection is left
    // out. The getter then succeeds all the same, and the client meets E_NOINTERFACE only at its
    // QueryInterface.
    BEGIN_COM_MAP(CGlobalConnection)
    COM_INTERFACE_ENTRY_IID(IID_IUnknown, IGlobalConnection)
    COM_INTERFACE_ENTRY_FUNC(IID_IGlobalConnection,
                             (&OfferUnlessLeftOut<CGlobalConnection, IGlobalConnection>))
    END_COM_MAP()

    STDMETHOD(get_Endpoint)(IUnknown** endpoint) override;
};

class CConnectionEndpoint : public CComObjectRootEx<CComMultiThreadModel>,
                            public IConnectionEndpoint,
                            public CFeatureObject<ConnectionState> {
public:
    // Same arrangement as in CGlobalConnection: get_Endpoint hands out an IUnknown, and leaving
    // out IConnectionEndpoint shows when the client asks for it.
    BEGIN_COM_MAP(CConnectionEndpoint)
    COM_INTERFACE_ENTRY_IID(IID_IUnknown, IConnectionEndpoint)
    COM_INTERFACE_ENTRY_FUNC(IID_IConnectionEndpoint,
                             (&OfferUnlessLeftOut<CConnectionEndpoint, IConnectionEndpoint>))
    END_COM_MAP()

    STDMETHOD(Reserved3)() override { return E_NOTIMPL; }
    // Neither reserved method goes through Double(), so they leave no record and Fail cannot
    // change their result.
    STDMETHOD(Reserved4)() override { return E_NOTIMPL; }
    STDMETHOD(get_Descriptor)(IConnectionDescriptor** descriptor) override;
};

// Holds no copy of the name; get_Name reads the shared state at the time of the call.
class CConnectionDescriptor : public CComObjectRootEx<CComMultiThreadModel>,
                              public IConnectionDescriptor,
                              public CFeatureObject<ConnectionState> {
public:
    // A plain entry, so LeaveOut has no effect on this interface, which get_Descriptor already
    // hands out typed.
    BEGIN_COM_MAP(CConnectionDescriptor)
    COM_INTERFACE_ENTRY(IConnectionDescriptor)
    END_COM_MAP()

    STDMETHOD(Reserved3)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved4)() override { return E_NOTIMPL; }
    STDMETHOD(get_Name)(BSTR* name) override;
};

}  // namespace ke::host
