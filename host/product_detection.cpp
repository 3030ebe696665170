/*
 * Implements the detection object and the information objects it hands out. A call goes first to
 * the shared feature double, which records it and may answer with a failure, and only then to the
 * shared ProductState, under its mutex. Control calls end at the double, while Advise and Unadvise
 * edit the sink list that the feature later fires to.
 */
#include "host/product_detection.h"

#include "platform/atl/com_bstr.h"
#include "platform/atl/com_text.h"

namespace ke::host {

// The copies are taken under the lock and called after it is gone, so a sink may call Advise or
// Unadvise from inside its event without deadlock. The map is ordered by cookie, so sinks come out
// in ascending cookie order.
std::vector<CComPtr<IProductDetectionEvents2>> ProductState::Sinks() const {
    std::lock_guard lock(mutex);
    std::vector<CComPtr<IProductDetectionEvents2>> copies;
    for (const auto& [cookie, sink] : sinks)
        copies.push_back(sink);
    return copies;
}

STDMETHODIMP CProductDetection::get_ProductInformation(IUnknown** information) try {
    return GetNew<CProductInformation, IProductInformation>("ProductInformation", information);
}
KE_HOST_CATCH_RETURN()

STDMETHODIMP CProductDetection::StartDetection() try { return Double().Enter("StartDetection"); }
KE_HOST_CATCH_RETURN()

STDMETHODIMP CProductDetection::ResetDetection(LONG mode) try {
    return Double().Enter("ResetDetection", std::to_string(mode));
}
KE_HOST_CATCH_RETURN()

STDMETHODIMP CProductDetection::UseTypeDesignator(BSTR typeDesignator) try {
    return Double().Enter("UseTypeDesignator", std::wstring(atl::BstrView(typeDesignator)));
}
KE_HOST_CATCH_RETURN()

STDMETHODIMP CProductDetection::UseProductCode(BSTR productCode) try {
    return Double().Enter("UseProductCode", std::wstring(atl::BstrView(productCode)));
}
KE_HOST_CATCH_RETURN()

STDMETHODIMP CProductDetection::Advise(IProductDetectionEvents2* sink, DWORD flags,
                                       DWORD* cookie) try {
    // A null cookie pointer is turned away before the double sees the call, whereas a null sink is
    // found only after it.
    if (!cookie)
        return E_POINTER;
    *cookie = 0;
    const HRESULT hr = Double().Enter("Advise", std::to_string(flags));
    if (FAILED(hr))
        return hr;
    if (!sink)
        return E_POINTER;
    CComPtr<IProductDetectionEvents2> held(sink);
    std::lock_guard lock(state_->mutex);
    // Incrementing first makes the first cookie 1. Removed cookies are not handed out again: after
    // 1 and 2, removing 1 still makes the next one 3.
    const DWORD given = ++state_->lastCookie;
    state_->sinks[given] = std::move(held);
    state_->lastAdviseFlags = flags;
    *cookie = given;
    return hr;
}
KE_HOST_CATCH_RETURN()

STDMETHODIMP CProductDetection::Unadvise(DWORD cookie) try {
    const HRESULT hr = Double().Enter("Unadvise", std::to_string(cookie));
    if (FAILED(hr))
        return hr;
    CComPtr<IProductDetectionEvents2> released;  // released after the lock
    std::lock_guard lock(state_->mutex);
    auto it = state_->sinks.find(cookie);
    // A cookie that was never given, or was already unadvised, ends here.
    if (it == state_->sinks.end())
        return CONNECT_E_NOCONNECTION;
    // The swap leaves null in the map entry, so the erase releases nothing under the lock.
    released.Swap(it->second);
    state_->sinks.erase(it);
    return hr;
}
KE_HOST_CATCH_RETURN()

STDMETHODIMP CProductInformation::get_TypeDesignator(BSTR* typeDesignator) try {
    const HRESULT hr = EnterGetter(Double(), "TypeDesignator", typeDesignator);
    if (FAILED(hr))
        return hr;
    std::lock_guard lock(state_->mutex);
    return CopyText(state_->typeDesignator, typeDesignator);
}
KE_HOST_CATCH_RETURN()

STDMETHODIMP CProductInformation::get_ProductCode(BSTR* productCode) try {
    const HRESULT hr = EnterGetter(Double(), "ProductCode", productCode);
    // This one failure code passes, and it goes on to CopyText so that the caller gets both the
    // code and the warning.
    if (FAILED(hr) && hr != KE_PRODUCT_CODE_UNCONFIRMED)
        return hr;
    std::lock_guard lock(state_->mutex);
    return CopyText(state_->productCode, productCode, hr);
}
KE_HOST_CATCH_RETURN()

}  // namespace ke::host
