/*
 * Each getter on the way from the connection object to the descriptor records its call and, unless
 * told to fail, creates the next object around the same state. The chain ends in get_Name, which
 * copies the name out of that state.
 */
#include "host/connection_objects.h"

namespace ke::host {

std::size_t CConnectionObject::SinkCount() const {
    auto& point = const_cast<CConnectionObject*>(this)->KeConnectionPoint();
    std::size_t count = 0;
    // Slots can be empty, so SlotCount alone may exceed the number of advised sinks.
    for (std::size_t slot = 0; slot < point.SlotCount(); ++slot)
        if (point.SinkAt(slot))
            ++count;
    return count;
}

STDMETHODIMP CConnectionObject::FindConnectionPoint(REFIID iid, IConnectionPoint** point) try {
    // A configured failure returns here, with *point already null, before the real lookup runs.
    const HRESULT hr = EnterGetter(Double(), "FindConnectionPoint", point);
    if (FAILED(hr))
        return hr;
    return IConnectionPointContainerImpl<CConnectionObject>::FindConnectionPoint(iid, point);
}
KE_HOST_CATCH_RETURN()

STDMETHODIMP CConnectionObject::get_GlobalConnection(IUnknown** global) try {
    return GetNew<CGlobalConnection, IGlobalConnection>("GlobalConnection", global);
}
KE_HOST_CATCH_RETURN()

STDMETHODIMP CGlobalConnection::get_Endpoint(IUnknown** endpoint) try {
    return GetNew<CConnectionEndpoint, IConnectionEndpoint>("Endpoint", endpoint);
}
KE_HOST_CATCH_RETURN()

STDMETHODIMP CConnectionEndpoint::get_Descriptor(IConnectionDescriptor** descriptor) try {
    return GetNew<CConnectionDescriptor, IConnectionDescriptor>("Descriptor", descriptor);
}
KE_HOST_CATCH_RETURN()

STDMETHODIMP CConnectionDescriptor::get_Name(BSTR* name) try {
    const HRESULT hr = EnterGetter(Double(), "Name", name);
    if (FAILED(hr))
        return hr;
    std::lock_guard lock(state_->mutex);
    // For a null name, *name keeps the null that EnterGetter stored, and the call still succeeds.
    return state_->nullName ? hr : CopyText(state_->name, name, hr);
}
KE_HOST_CATCH_RETURN()

}  // namespace ke::host
