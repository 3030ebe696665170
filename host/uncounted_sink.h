// A sink of one dispatch event interface that lives on its owner's stack or inside its owner:
// it counts no references, answers QueryInterface for IUnknown, IDispatch and the event
// interface, and offers no names or type information. A derived class handles the events in
// Invoke.
#pragma once

#include "platform/com/automation.h"

namespace ke::host {

template <const IID* Events>
class CUncountedSink : public IDispatch {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override {
        *ppv = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDispatch && iid != *Events)
            return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(GetTypeInfoCount)(UINT*) override { return E_NOTIMPL; }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

protected:
    ~CUncountedSink() = default;
};

}  // namespace ke::host
