// IUnknown and IClassFactory. An interface is a struct of pure virtual methods in slot order
// with no virtual destructor, so that vtable slot N is the Nth method declared.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

struct IUnknown {
    STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) PURE;
    STDMETHOD_(ULONG, AddRef)() PURE;
    STDMETHOD_(ULONG, Release)() PURE;

    template <class Q>
    HRESULT QueryInterface(Q** pp) {
        return QueryInterface(ke::uuidof<Q>(), reinterpret_cast<void**>(pp));
    }
};
KE_DECLARE_INTERFACE_ID(IUnknown, "00000000-0000-0000-C000-000000000046");

struct IClassFactory : IUnknown {
    STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) PURE;
    STDMETHOD(LockServer)(BOOL fLock) PURE;
};
KE_DECLARE_INTERFACE_ID(IClassFactory, "00000001-0000-0000-C000-000000000046");

using LPUNKNOWN = IUnknown*;
using LPCLASSFACTORY = IClassFactory*;

// The two exports of an in-process server.
using PFN_DllGetClassObject = HRESULT (*)(REFCLSID rclsid, REFIID riid, void** ppv);
using PFN_DllCanUnloadNow = HRESULT (*)();
