// The framework as the subsystems reach it: through the broker, which hands it out for the
// identity of IKeFramework. Each call asks anew. A failure of the broker is thrown with its own
// code (Zor::CHrException), a broker that answers without a framework is an unexpected failure
// (0x840E0003, reported at the boundary) and a framework without the interface asked for throws
// E_NOINTERFACE.
#pragma once

#include <type_traits>

#include "ke_common/errors/hresults.h"
#include "ke_common/errors/throw.h"
#include "platform/atl/com_ptr.h"
#include "typelib/framework.h"
#include "typelib/subsystem_access.h"

namespace ke {

// The framework as interface I (one of the IKeFramework family).
template <class I = IKeFramework>
CComPtr<I> BrokerFramework(ISubsystemAccess* broker) {
    CComPtr<IKeFramework> framework;
    KE_THROW_IF_FAILED(
        broker->QueryFeature(IID_IKeFramework, reinterpret_cast<void**>(&framework.p)));
    KE_THROW_UNHANDLED_IF_FALSE(framework != nullptr, KE_E_UNKNOWN_EXCEPTION);
    if constexpr (std::is_same_v<I, IKeFramework>) {
        return framework;
    } else {
        CComPtr<I> newer = framework.TryAs<I>();
        KE_THROW_IF_NO_INTERFACE(newer.p, I);
        return newer;
    }
}

// The framework's configuration access from the get_KeConfigurationAccess2 slot of interface I;
// a framework that answers without one is an unexpected failure.
template <class I>
CComPtr<IKeConfigurationAccess2> BrokerConfigurationAccess(ISubsystemAccess* broker) {
    CComPtr<IKeConfigurationAccess2> access;
    KE_THROW_IF_FAILED(BrokerFramework<I>(broker)->get_KeConfigurationAccess2(&access.p));
    KE_THROW_UNHANDLED_IF_FALSE(access != nullptr, KE_E_UNKNOWN_EXCEPTION);
    return access;
}

}  // namespace ke
