// The base that receives the host's broker, holds it without a reference of its own and gives
// it out again. Every object that reaches shared services has it.
#pragma once

#include <atomic>

#include "ke_common/errors/error_info.h"
#include "ke_common/errors/exceptions.h"
#include "ke_common/errors/hresults.h"
#include "ke_common/errors/location.h"
#include "platform/atl/best_effort.h"
#include "typelib/subsystem_access.h"

namespace ke {

class ISetSubsystemAccessImpl : public ISetSubsystemAccess {
public:
    // Stores the broker (a null one too) and runs the hook; S_OK whatever the hook did.
    STDMETHOD(SetSubsystemAccess)(ISubsystemAccess* broker) override {
        broker_.store(broker, std::memory_order_release);
        atl::BestEffort([&] { OnSetSubsystemAccess(); });
        return S_OK;
    }

    // Run right after the broker has been stored; empty by default.
    virtual void OnSetSubsystemAccess() {}

    // The broker; throws Zor::CHrException with 0x840E0005 (error information set) while
    // none is set.
    ISubsystemAccess* GetSubsystemAccess() const {
        ISubsystemAccess* broker = PeekSubsystemAccess();
        if (!broker)
            throw Zor::CHrException(KE_LOCATION, MakeHr(KE_E_NO_SUBSYSTEM_ACCESS));
        return broker;
    }
    // The broker or null, without reporting.
    ISubsystemAccess* PeekSubsystemAccess() const noexcept {
        return broker_.load(std::memory_order_acquire);
    }

protected:
    ISetSubsystemAccessImpl() = default;
    ~ISetSubsystemAccessImpl() = default;

private:
    std::atomic<ISubsystemAccess*> broker_{nullptr};
};

}  // namespace ke

using ke::ISetSubsystemAccessImpl;
