/*
 * Builds the product-information double and drives it from the test's side. Create makes the
 * feature, FinalConstruct sets up the shared state and the one detection object, and SetProduct
 * then fills in the values to report. Clients reach the detection object through
 * get_ProductDetection and advise sinks on it, which the Fire methods then call.
 */
#include "host/product_information_feature.h"

#include "host/product_detection.h"

namespace ke::host {

CComPtr<CComObject<CProductInformationFeature>> CProductInformationFeature::Create(
    std::wstring typeDesignator, std::wstring productCode) {
    CComPtr<CComObject<CProductInformationFeature>> feature;
    ke::atl::CheckHResult(ke::atl::CreateObject<CProductInformationFeature>(feature));
    // SetProduct locks through state_, which is null until FinalConstruct has run, so it has to
    // follow the creation.
    feature->SetProduct(std::move(typeDesignator), std::move(productCode));
    return feature;
}

HRESULT CProductInformationFeature::FinalConstruct() try {
    state_ = std::make_shared<ProductState>();
    CComPtr<CComObject<CProductDetection>> detection;
    const HRESULT hr = CreateSharing(state_, detection);
    if (FAILED(hr))
        return hr;
    // The member takes its own reference, so the object survives the local pointer and lives as
    // long as the feature or a client holds it.
    detection_ = static_cast<IProductDetection*>(detection.p);
    return hr;
}
KE_HOST_CATCH_RETURN()

void CProductInformationFeature::SetProduct(std::wstring typeDesignator, std::wstring productCode) {
    std::lock_guard lock(state_->mutex);
    state_->typeDesignator = std::move(typeDesignator);
    state_->productCode = std::move(productCode);
}

CFeatureDouble& CProductInformationFeature::Double() noexcept {
    return state_->calls;
}

HRESULT CProductInformationFeature::FireChangeStarted(VARIANT_BOOL flag1, VARIANT_BOOL flag2,
                                                      VARIANT_BOOL flag3, LONG value1,
                                                      LONG value2) {
    HRESULT hr = S_OK;
    // The loop runs over a snapshot, so a sink unadvised by another during the round is still
    // called. A failing sink does not stop the round: E_FAIL followed by S_OK returns S_OK.
    for (const auto& sink : state_->Sinks())
        hr = sink->OnProductInformationChangeStarted(flag1, flag2, flag3, value1, value2);
    return hr;
}

HRESULT CProductInformationFeature::FireChanged(VARIANT_BOOL flag1, VARIANT_BOOL newSelection,
                                                VARIANT_BOOL flag3, LONG value1, LONG value2) {
    HRESULT hr = S_OK;
    for (const auto& sink : state_->Sinks())
        hr = sink->OnProductInformationChanged(flag1, newSelection, flag3, value1, value2);
    return hr;
}

CComPtr<IProductDetectionEvents2> CProductInformationFeature::FirstSink() const {
    std::lock_guard lock(state_->mutex);
    // The reference is added while the lock is held, so the sink cannot be released by a
    // concurrent Unadvise in between. With cookies 1 and 2 advised and 1 removed, this gives the
    // sink of 2.
    return state_->sinks.empty() ? nullptr : state_->sinks.begin()->second;
}

std::size_t CProductInformationFeature::SinkCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->sinks.size();
}

DWORD CProductInformationFeature::LastAdviseFlags() const {
    std::lock_guard lock(state_->mutex);
    return state_->lastAdviseFlags;
}

// Hands out the same detection object each time, with a reference the caller must release.
STDMETHODIMP CProductInformationFeature::get_ProductDetection(IProductDetection** detection) try {
    const HRESULT hr = EnterGetter(Double(), "ProductDetection", detection);
    if (FAILED(hr))
        return hr;
    *detection = detection_;
    (*detection)->AddRef();
    return hr;
}
KE_HOST_CATCH_RETURN()

}  // namespace ke::host
