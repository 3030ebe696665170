// Interfaces written once, as the list of their slots in vtable order:
//
//     #define KE_SLOTS_IKeThing(X) X(Get, get_Name, (BSTR* name)) X(Method, Open, (BSTR path))
//     KE_INTERFACE(IKeThing, IDispatch, "...");
//
// The same list gives the declaration here and the dispatch table of the server
// (typelib/dispatch/), so a slot cannot be declared without its entry. The kind says how a
// script reaches the slot:
//   Method        a method
//   MethodRetval  a method whose last pointer parameter is its [retval]
//   Get, Put      a property getter (named get_X) or setter (put_X)
//   Hidden        not reachable by name: it takes narrow texts or raw bytes, which no VARIANT
//                 carries
//   Reserved      a placeholder (ReservedN, N its slot) that the system never calls; it keeps
//                 the later slots in place and takes a DISPID, so later DISPIDs follow the slots
// A newer interface that repeats an older one's slots starts its list with the older list.
#pragma once

#include "platform/com/unknown.h"

#define KE_SLOT_DECLARATION(kind, name, params) STDMETHOD(name) params PURE;

// Declares the interface from its list KE_SLOTS_<Interface> and names its IID.
#define KE_INTERFACE(Interface, Base, iid)        \
    struct Interface : Base {                     \
        KE_SLOTS_##Interface(KE_SLOT_DECLARATION) \
    };                                            \
    KE_DECLARE_INTERFACE_ID(Interface, iid)
