#pragma once

#include "feature_configuration/configuration_access.h"
#include "ke_common/objects/new_object.h"
#include "platform/atl/com_ptr.h"

namespace ke::test {

// A configuration access of its own, as a framework creates one for the broker; null when the
// creation fails (the caller asserts it).
inline CComPtr<IKeConfigurationAccess2> NewConfigurationAccess(ISubsystemAccess* broker) {
    CComPtr<IKeConfigurationAccess2> access;
    CComPtr<IKeConfigurationAccess2> holder;
    if (FAILED((get_NewObject<configuration::CConfigurationAccess, IKeConfigurationAccess2>(
            &access.p, holder, broker))))
        access.Release();
    return access;
}

}  // namespace ke::test
