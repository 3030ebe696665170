// The module of one binary: the lock count that decides whether the binary may be unloaded,
// and the lock that guards the first creation of each class factory.
//
// ke_atl is linked statically into every binary with hidden visibility, so the server, the log
// library stand-in and each test program own a module of their own.
#pragma once

#include <atomic>

#include "platform/atl/thread_model.h"

namespace ke::atl {

class Module {
public:
    constexpr Module() noexcept = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // One lock per live object and per LockServer(TRUE).
    LONG Lock() noexcept { return m_lockCount.fetch_add(1, std::memory_order_acq_rel) + 1; }
    LONG Unlock() noexcept { return m_lockCount.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    LONG GetLockCount() const noexcept { return m_lockCount.load(std::memory_order_acquire); }

    // Guards the lazy creation of class factories.
    CComCriticalSection& ComModuleLock() noexcept { return m_comModuleLock; }

private:
    std::atomic<LONG> m_lockCount{0};
    CComCriticalSection m_comModuleLock;
};

// This binary's module. Constant-initialised and never destroyed, so objects released during
// static destruction still find it.
Module& GetModule() noexcept;

}  // namespace ke::atl
