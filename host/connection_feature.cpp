/*
 * Builds one connection object around a shared state and hands that same object to every caller of
 * get_Connection. FinalConstruct makes both, so it must have succeeded before the name, the call
 * record or the sinks are used. Because the state is shared, a later name change also reaches
 * objects already handed out.
 */
#include "host/connection_feature.h"

#include "host/connection_objects.h"

namespace ke::host {

CComPtr<CComObject<CConnectionFeature>> CConnectionFeature::Create(
    std::wstring globalConnectionName) {
    CComPtr<CComObject<CConnectionFeature>> feature;
    ke::atl::CheckHResult(ke::atl::CreateObject<CConnectionFeature>(feature));
    feature->SetGlobalConnectionName(std::move(globalConnectionName));
    return feature;
}

HRESULT CConnectionFeature::FinalConstruct() try {
    state_ = std::make_shared<ConnectionState>();
    CComPtr<CComObject<CConnectionObject>> connection;
    const HRESULT hr = CreateSharing(state_, connection);
    if (FAILED(hr))
        return hr;
    // This typed pointer holds no reference; connection_ keeps the object alive for it.
    connectionObject_ = connection;
    connection_ = connection->GetUnknown();
    return hr;
}
KE_HOST_CATCH_RETURN()

void CConnectionFeature::SetGlobalConnectionName(std::wstring name, bool null) {
    // CConnectionDescriptor::get_Name takes the same mutex, so it sees a name and null flag that
    // belong together.
    std::lock_guard lock(state_->mutex);
    state_->name = std::move(name);
    state_->nullName = null;
}

void CConnectionFeature::HandOutNoConnection(bool none) {
    none_ = none;
}

CFeatureDouble& CConnectionFeature::Double() noexcept {
    return state_->calls;
}

HRESULT CConnectionFeature::FireConnectionEvent(DISPID id) {
    return connectionObject_->Fire(id);
}

std::size_t CConnectionFeature::SinkCount() const {
    return connectionObject_->SinkCount();
}

STDMETHODIMP CConnectionFeature::get_Connection(IUnknown** connection) try {
    // Clears the out pointer, so the no-connection case returns success with null and is still
    // recorded.
    const HRESULT hr = EnterGetter(Double(), "Connection", connection);
    if (FAILED(hr) || none_)
        return hr;
    *connection = connection_;
    (*connection)->AddRef();
    return hr;
}
KE_HOST_CATCH_RETURN()

}  // namespace ke::host
