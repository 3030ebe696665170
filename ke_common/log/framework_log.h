// Attaching an object's log client to the framework's diagnostic log through the broker.
#pragma once

#include "platform/atl/com_ptr.h"
#include "typelib/diagnostic_log.h"
#include "typelib/subsystem_access.h"

namespace ke {

// The framework's log write interface, reached as broker → IKeFramework →
// get_KeDiagnosticLog → IKeDiagnosticLogWrite; null when any step fails. Never throws.
CComPtr<IKeDiagnosticLogWrite> FindFrameworkLogWriter(ISubsystemAccess* broker) noexcept;

// Hands the framework's log writer to the client (which then writes its construction line);
// every failure leaves the client without a log.
template <class Client>
void AttachFrameworkLog(Client& client, ISubsystemAccess* broker) noexcept {
    CComPtr<IKeDiagnosticLogWrite> writer = FindFrameworkLogWriter(broker);
    if (writer)
        client.SetLog(writer);
}

}  // namespace ke
