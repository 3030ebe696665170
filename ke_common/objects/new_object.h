// get_NewObject<T, I>: the one sequence by which the system creates a child object and hands
// it the broker.
//
//   out null -> E_POINTER; the holder already holds a child -> that child, S_OK;
//   otherwise create a T (no outer object), QueryInterface I into out, give it the broker
//   through ISetSubsystemAccess (missing: 0x840E0007 with its error information) and keep it
//   in the holder. A failure returns its code and leaves out null and the holder unchanged.
//
// The holder is the caller's counted pointer: a cache slot of the parent, or an empty
// temporary so that every call makes a new child.
//
// NewChild<T, I>: the same sequence for a new child that the caller fills before handing it
// out; a failure is thrown (Zor::CHrException with `message`) and the child comes back as T.
#pragma once

#include "ke_common/errors/error_info.h"
#include "ke_common/errors/hr_guard.h"
#include "ke_common/errors/hresults.h"
#include "ke_common/errors/throw.h"
#include "platform/atl/com_object.h"
#include "platform/atl/com_ptr.h"
#include "typelib/subsystem_access.h"

namespace ke {

template <class T, class I, class Holder>
HRESULT get_NewObject(I** out, Holder& holder, ISubsystemAccess* broker) noexcept {
    if (!out)
        return MakeHr(E_POINTER);
    *out = nullptr;
    if (holder)
        return holder.CopyTo(out);
    CComPtr<I> child;
    try {
        CHrGuard hr;
        hr = atl::CComCreator<CComObject<T>>::CreateInstance(nullptr, uuidof<I>(),
                                                             reinterpret_cast<void**>(&child));
        if (broker) {
            CComPtr<ISetSubsystemAccess> access = child.template TryAs<ISetSubsystemAccess>();
            if (!access)
                hr = MakeHr(KE_E_NO_SET_SUBSYSTEM_ACCESS);
            hr = access->SetSubsystemAccess(broker);
        }
    } catch (long code) {
        return static_cast<HRESULT>(code);
    } catch (...) {
        return MakeHr(KE_E_UNKNOWN_EXCEPTION);
    }
    holder = child;
    *out = child.Detach();
    return S_OK;
}

template <class T, class I>
CComPtr<T> NewChild(ISubsystemAccess* broker, const char* message = KE_LOCATION) {
    CComPtr<I> holder;
    CComPtr<I> created;
    ThrowIfFailed(get_NewObject<T, I>(&created.p, holder, broker), message);
    // get_NewObject made a T: the interface is one of its own bases.
    return CComPtr<T>(static_cast<T*>(created.p));
}

}  // namespace ke
