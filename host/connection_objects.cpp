#include "host/connection_objects.h"

namespace ke::host {

std::size_t CConnectionObject::SinkCount() const {
    auto& point = const_cast<CConnectionObject*>(this)->KeConnectionPoint();
    std::size_t count = 0;
    for (std::size_t slot = 0; slot < point.SlotCount(); ++slot)
        if (point.SinkAt(slot))
            ++count;
    return count;
}

STDMETHODIMP CConnectionObject::FindConnectionPoint(REFIID iid, IConnectionPoint** point) try {
    const HRESULT hr = EnterGetter(Double(), "FindConnectionPoint", point);
    if (FAILED(hr))
        return hr;
    return IConnectionPointContainerImpl<CConnectionObject>::FindConnectionPoint(iid, point);
}
KE_HOST_CATCH_RETURN()

STDMETHODIMP CConnectionObject::get_GlobalConnection(IUnknown** global) try {
    const HRESULT hr = EnterGetter(Double(), "GlobalConnection", global);
    return FAILED(hr) ? hr : HandOutNew<CGlobalConnection, IGlobalConnection>(state_, global, hr);
}
KE_HOST_CATCH_RETURN()

STDMETHODIMP CGlobalConnection::get_Endpoint(IUnknown** endpoint) try {
    const HRESULT hr = EnterGetter(Double(), "Endpoint", endpoint);
    return FAILED(hr) ? hr
                      : HandOutNew<CConnectionEndpoint, IConnectionEndpoint>(state_, endpoint, hr);
}
KE_HOST_CATCH_RETURN()

STDMETHODIMP CConnectionEndpoint::get_Descriptor(IConnectionDescriptor** descriptor) try {
    const HRESULT hr = EnterGetter(Double(), "Descriptor", descriptor);
    return FAILED(hr)
               ? hr
               : HandOutNew<CConnectionDescriptor, IConnectionDescriptor>(state_, descriptor, hr);
}
KE_HOST_CATCH_RETURN()

STDMETHODIMP CConnectionDescriptor::get_Name(BSTR* name) try {
    const HRESULT hr = EnterGetter(Double(), "Name", name);
    if (FAILED(hr))
        return hr;
    std::lock_guard lock(state_->mutex);
    return state_->nullName ? hr : CopyText(state_->name, name, hr);
}
KE_HOST_CATCH_RETURN()

}  // namespace ke::host
