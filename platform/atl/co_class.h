// The class side of a creatable class: its class identity, its instance creator (the one the
// class factory and the system's own child creation call) and its load/unload hook.
#pragma once

#include "platform/atl/com_object.h"

template <class T, const CLSID* pclsid = &GUID_NULL>
class CComCoClass {
public:
    using _CreatorClass = ke::atl::CComCreator<CComObject<T>>;

    static const CLSID& GetObjectCLSID() noexcept { return *pclsid; }
    // Called with true at load and false at unload; a class may declare its own.
    static void ObjectMain(bool /*starting*/) noexcept {}

    // Creates an instance and hands it out through Q.
    template <class Q>
    static HRESULT CreateInstance(Q** out) noexcept {
        return _CreatorClass::CreateInstance(nullptr, ke::uuidof<Q>(),
                                             reinterpret_cast<void**>(out));
    }
};
