// The objects behind the product-information feature double: the product-detection object
// (detection, control and event source in one) and the product-information objects it hands
// out. They share one ProductState with the feature.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/feature_double.h"
#include "platform/atl/com_object.h"
#include "platform/atl/dispatch_impl.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/host_features.h"

namespace ke::host {

// Holds what the feature, its detection object and the information objects have in common, so a
// product set on the feature shows in objects handed out earlier. Advise fills the sink map
// through the detection object, and the feature reads it to fire events. The shared_ptr in the
// feature, and the sharing done when the other objects are created, tie them to one instance.
struct ProductState {
    // Reached without taking the mutex below, which covers the members after it.
    CFeatureDouble calls;
    mutable std::mutex mutex;
    std::wstring typeDesignator;
    std::wstring productCode;
    // Keyed by cookie, so begin() is the earliest sink still advised; each entry owns a reference.
    std::map<DWORD, CComPtr<IProductDetectionEvents2>> sinks;
    // The last cookie given; 0 means that none has been given yet.
    DWORD lastCookie = 0;
    // Written only when an Advise succeeds, so a refused call leaves the earlier value.
    DWORD lastAdviseFlags = 0;

    // The sinks advised now, each with a reference, so that events go out without the lock.
    std::vector<CComPtr<IProductDetectionEvents2>> Sinks() const;
};

// One object behind three interfaces. It keeps no product data or sinks of its own; its methods
// work on the shared ProductState.
class CProductDetection : public CComObjectRootEx<CComMultiThreadModel>,
                          public IDispatchImpl<IProductDetection>,
                          public IDispatchImpl<IProductDetectionControl>,
                          public IProductDetectionEventSource,
                          public CFeatureObject<ProductState> {
public:
    // IUnknown is reached through several bases, so the map names IProductDetection as the one to
    // use; that keeps the object's COM identity the same for each query. The control and
    // event-source entries go through a function that can withhold them, while IProductDetection
    // itself is offered unconditionally.
    BEGIN_COM_MAP(CProductDetection)
    COM_INTERFACE_ENTRY_IID(IID_IUnknown, IProductDetection)
    COM_INTERFACE_ENTRY(IProductDetection)
    COM_INTERFACE_ENTRY_FUNC(IID_IProductDetectionControl,
                             (&OfferUnlessLeftOut<CProductDetection, IProductDetectionControl>))
    COM_INTERFACE_ENTRY_FUNC(IID_IProductDetectionEventSource,
                             (&OfferUnlessLeftOut<CProductDetection, IProductDetectionEventSource>))
    END_COM_MAP()

    // IProductDetection
    STDMETHOD(get_ProductInformation)(IUnknown** information) override;

    // IProductDetectionControl
    STDMETHOD(StartDetection)() override;
    // The reserved methods bypass the double, so calls to them are neither recorded nor
    // configurable.
    STDMETHOD(Reserved8)() override { return E_NOTIMPL; }
    STDMETHOD(ResetDetection)(LONG mode) override;
    STDMETHOD(Reserved10)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved11)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved12)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved13)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved14)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved15)() override { return E_NOTIMPL; }
    STDMETHOD(UseTypeDesignator)(BSTR typeDesignator) override;
    STDMETHOD(Reserved17)() override { return E_NOTIMPL; }
    STDMETHOD(UseProductCode)(BSTR productCode) override;

    // IProductDetectionEventSource
    STDMETHOD(Advise)(IProductDetectionEvents2* sink, DWORD flags, DWORD* cookie) override;
    STDMETHOD(Unadvise)(DWORD cookie) override;
};

// A view onto the shared state rather than a snapshot: the getters read the strings at the time of
// the call.
class CProductInformation : public CComObjectRootEx<CComMultiThreadModel>,
                            public IDispatchImpl<IProductInformation>,
                            public CFeatureObject<ProductState> {
public:
    // IUnknown stays available even when IProductInformation is left out, so a test can hand a
    // client an object that exists but refuses the interface it needs.
    BEGIN_COM_MAP(CProductInformation)
    COM_INTERFACE_ENTRY_IID(IID_IUnknown, IProductInformation)
    COM_INTERFACE_ENTRY_FUNC(IID_IProductInformation,
                             (&OfferUnlessLeftOut<CProductInformation, IProductInformation>))
    END_COM_MAP()

    STDMETHOD(get_TypeDesignator)(BSTR* typeDesignator) override;
    STDMETHOD(Reserved8)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved9)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved10)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved11)() override { return E_NOTIMPL; }
    STDMETHOD(get_ProductCode)(BSTR* productCode) override;
};

}  // namespace ke::host
