// Interfaces and a counting object shared by the object model's tests.
#pragma once

#include <atomic>

#include "platform/atl/atl.h"

struct ITestBase : IUnknown {
    STDMETHOD(Ping)(LONG* out) PURE;
};
KE_DECLARE_INTERFACE_ID(ITestBase, "6d1b4e51-0a3c-4c39-9f55-3b1a5f0e7a01");

struct ITestDerived : ITestBase {
    STDMETHOD(Pong)(LONG* out) PURE;
};
KE_DECLARE_INTERFACE_ID(ITestDerived, "6d1b4e51-0a3c-4c39-9f55-3b1a5f0e7a02");
KE_DECLARE_INTERFACE_BASE(ITestDerived, ITestBase);

struct ITestOther : IUnknown {
    STDMETHOD(Other)() PURE;
};
KE_DECLARE_INTERFACE_ID(ITestOther, "6d1b4e51-0a3c-4c39-9f55-3b1a5f0e7a03");

struct ITestUnlisted : IUnknown {};
KE_DECLARE_INTERFACE_ID(ITestUnlisted, "6d1b4e51-0a3c-4c39-9f55-3b1a5f0e7a04");

// Counts how many objects of a test class are alive and how often their hooks ran.
struct LifeCounters {
    std::atomic<int> alive{0};
    std::atomic<int> finalReleases{0};
    void Reset() {
        alive = 0;
        finalReleases = 0;
    }
};
