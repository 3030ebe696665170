// The base interface of each interface, so that QueryInterface through an interface map also
// answers the interfaces it derives from.
//
// Without a declaration an interface derived from IDispatch has IDispatch as its base and any
// other has IUnknown. An interface that derives from another one declares it beside its IID:
//     KE_DECLARE_INTERFACE_BASE(IKeThing2, IKeThing);
#pragma once

#include <type_traits>

#include "platform/com/com.h"

namespace ke {

template <class Interface>
struct InterfaceBase {
    static_assert(std::is_base_of_v<IUnknown, Interface>, "not an interface");
    using type = std::conditional_t<std::is_base_of_v<IDispatch, Interface> &&
                                        !std::is_same_v<IDispatch, Interface>,
                                    IDispatch, IUnknown>;
};
template <>
struct InterfaceBase<IUnknown> {
    using type = void;
};

// True when iid names Interface or one of its bases.
template <class Interface>
constexpr bool InterfaceChainContains(REFIID iid) noexcept {
    if (iid == uuidof<Interface>())
        return true;
    using Base = typename InterfaceBase<Interface>::type;
    if constexpr (std::is_void_v<Base>) {
        return false;
    } else {
        return InterfaceChainContains<Base>(iid);
    }
}

}  // namespace ke

#define KE_DECLARE_INTERFACE_BASE(Interface, Base)                                            \
    template <>                                                                               \
    struct ke::InterfaceBase<Interface> {                                                     \
        static_assert(std::is_base_of_v<Base, Interface> && !std::is_same_v<Base, Interface>, \
                      #Base " is not a base of " #Interface);                                 \
        using type = Base;                                                                    \
    }

// The standard interfaces whose base is neither IUnknown nor IDispatch.
KE_DECLARE_INTERFACE_BASE(IProvideClassInfo2, IProvideClassInfo);
KE_DECLARE_INTERFACE_BASE(IStream, ISequentialStream);
