// A sink for incoming dispatch events: IDispatch::Invoke routes each DISPID through the
// owner's sink map to a member function, whose parameters are converted as for any dispatch
// call (the handler may return void or an HRESULT).
//
//     class CEvents : public IDispEventSimpleImpl<1, CEvents, &DIID__IKeThingEvents> {
//         BEGIN_SINK_MAP(CEvents)
//         SINK_ENTRY_EX(1, DIID__IKeThingEvents, 2, &CEvents::OnChanged)
//         END_SINK_MAP()
//         void OnChanged(BSTR name);
//     };
//
// The sink is a plain part of its owner, not a COM object of its own: AddRef and Release
// answer 1 and it lives and dies with the owner, which must unadvise it first.
// QueryInterface answers the event interface, IDispatch and IUnknown; there is no type
// information and no name lookup (E_NOTIMPL); an unmapped DISPID returns S_OK.
#pragma once

#include "platform/atl/com_ptr.h"
#include "platform/atl/dispatch_table.h"

namespace ke::atl {

struct SinkEntry {
    UINT sinkId;
    const IID* diid;
    DISPID dispid;
    HRESULT (*invoke)(void* owner, DispatchCall& call);
};

template <class T, auto PM>
HRESULT SinkThunk(void* owner, DispatchCall& call) {
    using Class = typename MemberTraits<decltype(PM)>::Class;
    return InvokeMember<PM, DispKind::Method, false>(static_cast<Class*>(static_cast<T*>(owner)),
                                                     call);
}

// The cookie of a sink that is not advised.
inline constexpr DWORD kUnadvisedCookie = 0xFEFEFEFE;

}  // namespace ke::atl

#define BEGIN_SINK_MAP(Class)                                 \
    using KeSinkMapClass = Class;                             \
    static const ::ke::atl::SinkEntry* KeSinkMap() noexcept { \
        static constexpr ::ke::atl::SinkEntry entries[] = {
#define SINK_ENTRY_EX(id, diid, dispid, fn) \
    {id, &diid, dispid, &::ke::atl::SinkThunk<KeSinkMapClass, fn>},
#define END_SINK_MAP()         \
    { 0, nullptr, 0, nullptr } \
    }                          \
    ;                          \
    return entries;            \
    }

template <UINT nID, class T, const IID* pdiid>
class IDispEventSimpleImpl : public IDispatch {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (iid == GUID_NULL)
            return E_NOINTERFACE;
        if (iid != *pdiid && iid != IID_IDispatch && iid != IID_IUnknown)
            return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO*, UINT* argErr) override {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        if (!params)
            params = &none;
        if (params->cArgs && !params->rgvarg)
            return E_INVALIDARG;
        for (const ke::atl::SinkEntry* e = T::KeSinkMap(); e->invoke; ++e) {
            if (e->sinkId != nID || *e->diid != *pdiid || e->dispid != id)
                continue;
            if (result)
                VariantInit(result);
            UINT ignored = 0;
            ke::atl::DispatchCall call{params, result, argErr ? argErr : &ignored};
            try {
                return e->invoke(static_cast<T*>(this), call);
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            } catch (...) {
                return E_UNEXPECTED;
            }
        }
        return S_OK;
    }

    // Connects to the event source's connection point for the event interface.
    HRESULT DispEventAdvise(IUnknown* source, const IID* piid = pdiid) {
        CComPtr<IConnectionPoint> point;
        HRESULT hr = FindPoint(source, *piid, point);
        if (FAILED(hr))
            return hr;
        DWORD cookie = 0;
        hr = point->Advise(static_cast<IDispatch*>(this), &cookie);
        if (SUCCEEDED(hr))
            m_dwEventCookie = cookie;
        return hr;
    }
    HRESULT DispEventUnadvise(IUnknown* source, const IID* piid = pdiid) {
        CComPtr<IConnectionPoint> point;
        HRESULT hr = FindPoint(source, *piid, point);
        if (FAILED(hr))
            return hr;
        hr = point->Unadvise(m_dwEventCookie);
        if (SUCCEEDED(hr))
            m_dwEventCookie = ke::atl::kUnadvisedCookie;
        return hr;
    }

    DWORD m_dwEventCookie = ke::atl::kUnadvisedCookie;

private:
    // The source's connection point for iid, through its IConnectionPointContainer.
    static HRESULT FindPoint(IUnknown* source, REFIID iid, CComPtr<IConnectionPoint>& point) {
        if (!source)
            return E_INVALIDARG;
        CComPtr<IConnectionPointContainer> container;
        const HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer,
                                                  reinterpret_cast<void**>(&container.p));
        if (FAILED(hr))
            return hr;
        return container->FindConnectionPoint(iid, &point.p);
    }
};
