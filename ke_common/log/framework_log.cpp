/*
 * Every interface obtained on the way to the writer is held by a smart pointer, so an early return
 * releases what was acquired and only the writer's reference leaves.
 */
#include "ke_common/log/framework_log.h"

#include "typelib/framework.h"

namespace ke {

CComPtr<IKeDiagnosticLogWrite> FindFrameworkLogWriter(ISubsystemAccess* broker) noexcept {
    if (!broker)
        return nullptr;
    CComPtr<IKeFramework> framework;
    if (FAILED(broker->QueryFeature(IID_IKeFramework, reinterpret_cast<void**>(&framework))) ||
        !framework)
        return nullptr;
    CComPtr<IKeDiagnosticLog> log;
    if (FAILED(framework->get_KeDiagnosticLog(&log)) || !log)
        return nullptr;
    return log.TryAs<IKeDiagnosticLogWrite>();
}

}  // namespace ke
