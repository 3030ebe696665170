// The feature bases of the system's object classes. They bundle the broker pointer, the log
// client, the error handler and the owner pointer; when the broker arrives the object attaches
// to the framework's diagnostic log and then runs its own OnFeatureInitialize.
//
//     class CThing : public CComObjectRootEx<CComMultiThreadModel>, ...,
//                    public COxletFeatureLite<CThing> { ... };
#pragma once

#include "ke_common/objects/connection_client.h"
#include "ke_common/log/diagnostic_log_client.h"
#include "ke_common/errors/error_handler.h"
#include "ke_common/log/framework_log.h"
#include "ke_common/objects/subsystem_access_impl.h"
#include "ke_common/objects/variant_array.h"
#include "platform/atl/best_effort.h"
#include "platform/win32/codepage.h"

namespace ke {

namespace detail {
// The feature hook shared by both bases: attach the log, then initialise. Neither step's
// failure reaches the caller of SetSubsystemAccess.
template <class Feature>
void RunFeatureHook(Feature& feature) noexcept {
    atl::BestEffort([&] { AttachFrameworkLog(feature, feature.PeekSubsystemAccess()); });
    atl::BestEffort([&] { feature.OnFeatureInitialize(); });
}
}  // namespace detail

template <class T>
class COxletFeatureLite : public ISetSubsystemAccessImpl,
                          public CDiagnosticLogClient<T, kLogClientSource>,
                          public CErrorHandler<T>,
                          public CVariantArray<T> {
public:
    void OnSetSubsystemAccess() override { detail::RunFeatureHook(*this); }
    // The class's own initialisation once the shared services are reachable.
    virtual void OnFeatureInitialize() {}

    using CDiagnosticLogClient<T, kLogClientSource>::GetLogWrapper;

protected:
    COxletFeatureLite() = default;
    ~COxletFeatureLite() override = default;
};

template <class T>
class COxletFeature : public ISetSubsystemAccessImpl,
                      public CConnectionClientImpl<T>,
                      public CDiagnosticLogClient<T, kLogClientSource>,
                      public CErrorHandler<T>,
                      public CVariantArray<T> {
public:
    void OnSetSubsystemAccess() override { detail::RunFeatureHook(*this); }
    virtual void OnFeatureInitialize() {}

    using CDiagnosticLogClient<T, kLogClientSource>::GetLogWrapper;

protected:
    COxletFeature() : CConnectionClientImpl<T>(win32::Utf8ToWide(KeTypeName<T>())) {}
    ~COxletFeature() override = default;
};

}  // namespace ke

using ke::COxletFeature;
using ke::COxletFeatureLite;
