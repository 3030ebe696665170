// The IDispatch part of a test stand-in that clients reach only through its vtable: no names,
// no type information, no late-bound calls. One set of overrides serves every dual interface
// listed.
//
//     class FakeThing final : public ke::test::WithoutDispatch<IKeThing, IKeThing2> { ... };
#pragma once

#include "platform/com/automation.h"

namespace ke::test {

template <class... Duals>
class WithoutDispatch : public Duals... {
public:
    STDMETHOD(GetTypeInfoCount)(UINT*) override { return E_NOTIMPL; }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)
    (DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

protected:
    ~WithoutDispatch() = default;
};

}  // namespace ke::test
