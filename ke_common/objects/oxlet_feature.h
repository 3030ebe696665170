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
// The one body of both bases; Connection is the connection client that COxletFeature adds (none
// for the lite base), named after the class. When the broker arrives the log is attached, then
// the class initialises; neither step's failure reaches the caller of SetSubsystemAccess.
template <class T, class... Connection>
class COxletFeatureBase : public ISetSubsystemAccessImpl,
                          public Connection...,
                          public CDiagnosticLogClient<T, kLogClientSource>,
                          public CErrorHandler<T>,
                          public CVariantArray<T> {
public:
    void OnSetSubsystemAccess() override {
        atl::BestEffort([&] { AttachFrameworkLog(*this, this->PeekSubsystemAccess()); });
        atl::BestEffort([&] { OnFeatureInitialize(); });
    }
    // The class's own initialisation once the shared services are reachable.
    virtual void OnFeatureInitialize() {}

    using CDiagnosticLogClient<T, kLogClientSource>::GetLogWrapper;

protected:
    COxletFeatureBase() : Connection(win32::Utf8ToWide(KeTypeName<T>()))... {}
    ~COxletFeatureBase() override = default;
};
}  // namespace detail

template <class T>
class COxletFeatureLite : public detail::COxletFeatureBase<T> {
protected:
    COxletFeatureLite() = default;
    ~COxletFeatureLite() override = default;
};

template <class T>
class COxletFeature : public detail::COxletFeatureBase<T, CConnectionClientImpl<T>> {
protected:
    COxletFeature() = default;
    ~COxletFeature() override = default;
};

}  // namespace ke

using ke::COxletFeature;
using ke::COxletFeatureLite;
