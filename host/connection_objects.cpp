#include "host/connection_objects.h"

namespace ke::host {

namespace {

// A new object of the feature, handed out through `out` as Interface.
template <class Object, class Interface>
HRESULT HandOut(const std::shared_ptr<ConnectionState>& state, Interface** out) {
    CComPtr<CComObject<Object>> object;
    const HRESULT hr = ke::atl::CreateObject<Object>(object);
    if (FAILED(hr))
        return hr;
    object->SetState(state);
    *out = static_cast<Interface*>(object.p);
    (*out)->AddRef();
    return S_OK;
}

}  // namespace

std::size_t CConnectionObject::SinkCount() const {
    auto& point = const_cast<CConnectionObject*>(this)->KeConnectionPoint();
    std::size_t count = 0;
    for (std::size_t slot = 0; slot < point.SlotCount(); ++slot)
        if (point.SinkAt(slot))
            ++count;
    return count;
}

STDMETHODIMP CConnectionObject::FindConnectionPoint(REFIID iid, IConnectionPoint** point) try {
    if (!point)
        return E_POINTER;
    *point = nullptr;
    const HRESULT hr = Double().Enter("FindConnectionPoint");
    if (FAILED(hr))
        return hr;
    return IConnectionPointContainerImpl<CConnectionObject>::FindConnectionPoint(iid, point);
}
KE_HOST_CATCH_RETURN()

STDMETHODIMP CConnectionObject::get_GlobalConnection(IUnknown** global) try {
    if (!global)
        return E_POINTER;
    *global = nullptr;
    const HRESULT hr = Double().Enter("GlobalConnection");
    if (FAILED(hr))
        return hr;
    IGlobalConnection* connection = nullptr;
    const HRESULT made = HandOut<CGlobalConnection>(state_, &connection);
    *global = connection;
    return FAILED(made) ? made : hr;
}
KE_HOST_CATCH_RETURN()

STDMETHODIMP CGlobalConnection::get_Endpoint(IUnknown** endpoint) try {
    if (!endpoint)
        return E_POINTER;
    *endpoint = nullptr;
    const HRESULT hr = Double().Enter("Endpoint");
    if (FAILED(hr))
        return hr;
    IConnectionEndpoint* made = nullptr;
    const HRESULT created = HandOut<CConnectionEndpoint>(state_, &made);
    *endpoint = made;
    return FAILED(created) ? created : hr;
}
KE_HOST_CATCH_RETURN()

STDMETHODIMP CConnectionEndpoint::get_Descriptor(IConnectionDescriptor** descriptor) try {
    if (!descriptor)
        return E_POINTER;
    *descriptor = nullptr;
    const HRESULT hr = Double().Enter("Descriptor");
    if (FAILED(hr))
        return hr;
    const HRESULT made = HandOut<CConnectionDescriptor>(state_, descriptor);
    return FAILED(made) ? made : hr;
}
KE_HOST_CATCH_RETURN()

STDMETHODIMP CConnectionDescriptor::get_Name(BSTR* name) try {
    if (!name)
        return E_POINTER;
    *name = nullptr;
    const HRESULT hr = Double().Enter("Name");
    if (FAILED(hr))
        return hr;
    std::lock_guard lock(state_->mutex);
    if (state_->nullName)
        return hr;
    *name = SysAllocStringLen(state_->name.data(), static_cast<UINT>(state_->name.size()));
    return *name ? hr : E_OUTOFMEMORY;
}
KE_HOST_CATCH_RETURN()

}  // namespace ke::host
