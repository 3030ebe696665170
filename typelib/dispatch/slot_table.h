// Dispatch tables made from the slot lists of typelib/slots.h: one entry per slot that a
// script reaches, in slot order, so DISPIDs count as the slots do.
#pragma once

#include "platform/atl/dispatch_table.h"
#include "platform/atl/interface_base.h"
#include "typelib/slots.h"

#define KE_SLOT_ENTRY_Method(I, name) KE_DISP_METHOD(I, name),
#define KE_SLOT_ENTRY_MethodRetval(I, name) KE_DISP_METHOD_RETVAL(I, name),
#define KE_SLOT_ENTRY_Get(I, name) KE_DISP_GET(I, name),
#define KE_SLOT_ENTRY_Put(I, name) KE_DISP_PUT(I, name),
#define KE_SLOT_ENTRY_Hidden(I, name)
#define KE_SLOT_ENTRY_Reserved(I, name) ::ke::atl::kReservedMember,
#define KE_SLOT_ENTRY(kind, name, params) KE_SLOT_ENTRY_##kind(Self, name)
#define KE_SLOT_COUNT(kind, name, params) +1

#define KE_SLOT_DISPATCH_TABLE(Interface, firstDispid)                                 \
    template <>                                                                        \
    struct ke::atl::DispatchTable<Interface> {                                         \
        using Self = Interface;                                                        \
        static constexpr auto numbered = ::ke::atl::NumberMembers(                     \
            std::array{KE_SLOTS_##Interface(KE_SLOT_ENTRY)}, firstDispid);             \
        static constexpr auto members =                                                \
            ::ke::atl::WithoutReserved<::ke::atl::ReachableCount(numbered)>(numbered); \
    }

// The table of an interface on IDispatch: DISPIDs count from 1.
#define KE_DISPATCH_TABLE_OF(Interface) KE_SLOT_DISPATCH_TABLE(Interface, 1)

// The table of an interface derived from another one: its DISPIDs go on after the base's
// slots, reachable or not, and interface maps answer the base through it.
#define KE_DERIVED_DISPATCH_TABLE_OF(Interface, Base) \
    KE_DECLARE_INTERFACE_BASE(Interface, Base);       \
    KE_SLOT_DISPATCH_TABLE(Interface, 1 + (0 KE_SLOTS_##Base(KE_SLOT_COUNT)))
