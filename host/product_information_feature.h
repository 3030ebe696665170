// The product-information feature of the host, as a configurable double for tests and the
// sample host. It hands out one product-detection object, which reports a given
// TypeDesignator and ProductCode through product-information objects, records every control
// call, and fires the product-detection events to its advised sinks on request, on the
// calling thread (any thread). Every interface that is asked for by QueryInterface can be left
// out and every call failed with a given HRESULT through Double():
//
//   calls: ProductDetection, ProductInformation, TypeDesignator, ProductCode, StartDetection,
//          ResetDetection(mode), UseTypeDesignator(text), UseProductCode(text),
//          Advise(flags), Unadvise(cookie)
//
// A failed ProductCode that answers KE_PRODUCT_CODE_UNCONFIRMED still hands out the code.
#pragma once

#include <memory>
#include <string>

#include "host/feature_double.h"
#include "platform/atl/com_object.h"
#include "platform/atl/dispatch_impl.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/host_features.h"

namespace ke::host {

class CProductDetection;
struct ProductState;

class CProductInformationFeature : public CComObjectRootEx<CComMultiThreadModel>,
                                   public IDispatchImpl<IProductInformationFeature> {
public:
    BEGIN_COM_MAP(CProductInformationFeature)
    COM_INTERFACE_ENTRY(IProductInformationFeature)
    END_COM_MAP()

    static CComPtr<CComObject<CProductInformationFeature>> Create(std::wstring typeDesignator,
                                                                  std::wstring productCode);
    HRESULT FinalConstruct();

    void SetProduct(std::wstring typeDesignator, std::wstring productCode);
    CFeatureDouble& Double() noexcept;

    // The events, to every sink advised now; the last sink's result, S_OK without sinks.
    HRESULT FireChangeStarted(VARIANT_BOOL flag1, VARIANT_BOOL flag2, VARIANT_BOOL flag3,
                              LONG value1, LONG value2);
    HRESULT FireChanged(VARIANT_BOOL flag1, VARIANT_BOOL newSelection, VARIANT_BOOL flag3,
                        LONG value1, LONG value2);
    std::size_t SinkCount() const;
    // The sink advised first among those advised now, or null.
    CComPtr<IProductDetectionEvents2> FirstSink() const;
    // The flags of the last successful Advise.
    DWORD LastAdviseFlags() const;

    STDMETHOD(Reserved7)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved8)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved9)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved10)() override { return E_NOTIMPL; }
    STDMETHOD(Reserved11)() override { return E_NOTIMPL; }
    STDMETHOD(get_ProductDetection)(IProductDetection** detection) override;

private:
    std::shared_ptr<ProductState> state_;
    CComPtr<IProductDetection> detection_;
};

}  // namespace ke::host
