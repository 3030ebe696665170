/*
 * Serves the memory monitor property from a cached object, creating it under monitorLock_ when
 * there is none yet.
 */
#include "diagnostics/diagnostics.h"

#include "diagnostics/memory_monitor.h"
#include "ke_common/log/function_trace.h"
#include "ke_common/errors/method_boundary.h"
#include "ke_common/objects/new_object.h"

namespace ke::diagnostics {

STDMETHODIMP CKeDiagnostics::get_KeMemoryMonitor(IKeMemoryMonitor** out) try {
    CFunctionTrace trace("CKeDiagnostics::get_KeMemoryMonitor", GetLogWrapper());
    // Cleared before the broker lookup, so a failure there does not leave the caller with a stale
    // pointer.
    if (out)
        *out = nullptr;
    ISubsystemAccess* broker = GetSubsystemAccess();
    std::lock_guard lock(monitorLock_);
    return get_NewObject<CKeMemoryMonitor, IKeMemoryMonitor>(out, monitor_, broker);
}
KE_CATCH_RETURN()

}  // namespace ke::diagnostics
