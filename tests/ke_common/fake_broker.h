// A host broker for tests that hands out a framework stand-in for IKeFramework, or refuses
// every feature while it has none; and the framework stand-in whose diagnostic log is a
// FakeLog and whose configuration access is the test's (E_NOTIMPL without one).
#pragma once

#include <atomic>

#include "tests/ke_common/fake_log.h"
#include "typelib/framework.h"
#include "typelib/subsystem_access.h"

namespace ke::test {

class FakeFramework final : public WithoutDispatch<IKeFramework> {
public:
    explicit FakeFramework(FakeLog& log, IKeConfigurationAccess* access = nullptr)
        : log_(log), access_(access) {}

    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IKeFramework)
            return E_NOINTERFACE;
        *ppv = static_cast<IKeFramework*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
    STDMETHOD_(ULONG, Release)() override { return --refs_; }
    STDMETHOD(get_KeConfigurationAccess)(IKeConfigurationAccess** out) override {
        *out = nullptr;
        if (FAILED(accessFailure))
            return accessFailure;
        if (!access_)
            return E_NOTIMPL;
        *out = access_;
        access_->AddRef();
        return S_OK;
    }
    STDMETHOD(get_KeDiagnosticLog)(IKeDiagnosticLog** out) override {
        *out = static_cast<IKeDiagnosticLog*>(&log_);
        log_.AddRef();
        return S_OK;
    }
    ULONG RefCount() const { return refs_.load(); }

    HRESULT accessFailure = S_OK;  // what a request for the configuration access answers

private:
    FakeLog& log_;
    IKeConfigurationAccess* access_;
    std::atomic<ULONG> refs_{0};
};

class FakeBroker final : public ISubsystemAccess {
public:
    explicit FakeBroker(IKeFramework* framework = nullptr) : framework_(framework) {}
    void SetFramework(IKeFramework* framework) { framework_ = framework; }

    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (iid != IID_IUnknown && iid != IID_ISubsystemAccess)
            return E_NOINTERFACE;
        *ppv = static_cast<ISubsystemAccess*>(this);
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(QueryFeature)(REFIID feature, void** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!framework_ || feature != IID_IKeFramework)
            return E_NOINTERFACE;
        return framework_->QueryInterface(feature, out);
    }

private:
    IKeFramework* framework_;
};

}  // namespace ke::test
