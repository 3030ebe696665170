/*
 * A broker that answers feature requests from a table the test fills. QueryFeature runs a one-time
 * hook, counts the request, applies a refusal and only then looks up the feature, with the tables
 * guarded by one lock. Hooks and feature calls run outside it.
 */
#include "host/test_broker.h"

#include <cstring>

#include "typelib/framework.h"

namespace ke::host {

// Compares raw bytes, which gives a consistent order for map keys but not the order of the printed
// GUIDs.
bool CTestBroker::GuidLess(const GUID& a, const GUID& b) noexcept {
    return std::memcmp(&a, &b, sizeof(GUID)) < 0;
}

CComPtr<CComObject<CTestBroker>> CTestBroker::Create() {
    CComPtr<CComObject<CTestBroker>> broker;
    ke::atl::CheckHResult(ke::atl::CreateObject<CTestBroker>(broker));
    return broker;
}

STDMETHODIMP CTestBroker::QueryFeature(REFIID featureId, void** feature) {
    if (!feature)
        return E_POINTER;
    *feature = nullptr;
    CComPtr<IUnknown> found;
    try {
        std::function<void()> hook;
        {
            std::lock_guard guard(lock_);
            if (auto it = hooks_.find(featureId); it != hooks_.end()) {
                // The hook is taken out before it runs, so it fires once and may register a
                // successor for the same feature.
                hook = std::move(it->second);
                hooks_.erase(it);
            }
        }
        // With the lock free, the hook may call Refuse or AddFeature, and this same request
        // already sees the change.
        if (hook)
            hook();
        std::lock_guard guard(lock_);
        // Counted before the lookup, so refused and unknown features count too.
        ++requests_[featureId];
        if (auto refused = refused_.find(featureId); refused != refused_.end())
            return refused->second;
        if (auto it = features_.find(featureId); it != features_.end())
            found = it->second;
    } catch (...) {
        // Whatever is thrown, by the hook as well, becomes a result code, so no exception crosses
        // the COM call.
        return E_OUTOFMEMORY;
    }
    // Asked outside the lock: the feature may call back into the broker.
    if (!found)
        return E_NOINTERFACE;
    HRESULT hr = found->QueryInterface(featureId, feature);
    // Turns a success without a pointer into a failure, so a caller may rely on the pointer after
    // success.
    if (SUCCEEDED(hr) && !*feature)
        hr = E_NOINTERFACE;
    return hr;
}

void CTestBroker::SetFramework(IUnknown* framework) {
    AddFeature(IID_IKeFramework, framework);
}

void CTestBroker::AddFeature(REFIID featureId, IUnknown* feature) {
    // Declared before the guard, so it is destroyed after the unlock: a replaced feature's last
    // release may then call back into the broker.
    CComPtr<IUnknown> old;
    std::lock_guard guard(lock_);
    CComPtr<IUnknown>& slot = features_[featureId];
    old = slot;
    slot = feature;
}

CComPtr<CComObject<CProductInformationFeature>> CTestBroker::AddProductInformationFeature(
    std::wstring typeDesignator, std::wstring productCode) {
    auto feature =
        CProductInformationFeature::Create(std::move(typeDesignator), std::move(productCode));
    AddFeature(IID_IProductInformationFeature, feature->GetUnknown());
    return feature;
}

CComPtr<CComObject<CConnectionFeature>> CTestBroker::AddConnectionFeature(std::wstring globalName) {
    auto feature = CConnectionFeature::Create(std::move(globalName));
    AddFeature(IID_IConnectionFeature, feature->GetUnknown());
    return feature;
}

void CTestBroker::Refuse(REFIID featureId, HRESULT code) {
    std::lock_guard guard(lock_);
    refused_[featureId] = code;
}

void CTestBroker::Allow(REFIID featureId) {
    std::lock_guard guard(lock_);
    refused_.erase(featureId);
}

// Drops the features, the framework among them, but keeps refusals, hooks and counts. The swap
// moves them out so that they are released after the unlock; it exchanges the comparators too, so
// the empty map needs GuidLess as well.
void CTestBroker::Clear() {
    decltype(features_) released{&GuidLess};
    {
        std::lock_guard guard(lock_);
        released.swap(features_);
    }
}

void CTestBroker::BeforeNextRequest(REFIID featureId, std::function<void()> hook) {
    std::lock_guard guard(lock_);
    // A second hook for the same feature replaces one that has not run yet.
    hooks_[featureId] = std::move(hook);
}

LONG CTestBroker::RequestCount(REFIID featureId) const {
    std::lock_guard guard(lock_);
    auto it = requests_.find(featureId);
    // Uses find, so asking about a feature never requested adds no entry.
    return it == requests_.end() ? 0 : it->second;
}

}  // namespace ke::host
