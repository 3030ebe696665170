// The product-detection client of data package access: it advises a sink on the event source
// of the host's product-detection object and forwards the two product-detection events to
// virtual operations of the owner.
//
// T derives from this class and from COxletFeature<T> (the broker is T's). The owner advises
// once, from its OnFeatureInitialize; an advise that failed after the product-detection object
// was fetched is not tried again. The owner calls UnadviseProductDetection from its
// FinalRelease, before its members go; the destructor does it too for an owner that did not.
// Events arrive on whatever thread the event source fires them; an event that races with the
// teardown is either finished before the owner's members go or dropped (event_sink_gate.h).
#pragma once

#include <mutex>

#include "ke_common/objects/event_sink_gate.h"
#include "ke_common/errors/throw.h"
#include "platform/atl/best_effort.h"
#include "platform/atl/com_ptr.h"
#include "typelib/host_features.h"
#include "typelib/subsystem_access.h"

namespace ke::datapackage {

// The sink of IProductDetectionEvents2. Each flag reaches the client as true when it is not
// zero; both events answer S_OK whatever the handler does. Made on the heap with one hold,
// its client's; Retire closes the gate and drops that hold.
template <class Client>
class CProductDetectionEvents final : public IProductDetectionEvents2,
                                      public CGatedSink<CProductDetectionEvents<Client>> {
public:
    explicit CProductDetectionEvents(Client* client) noexcept : client_(client) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (iid == GUID_NULL || (iid != IID_IProductDetectionEvents2 && iid != IID_IUnknown))
            return E_NOINTERFACE;
        *ppv = static_cast<IProductDetectionEvents2*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return this->HoldSink(); }
    STDMETHODIMP_(ULONG) Release() override { return this->DropSink(); }

    STDMETHODIMP OnProductInformationChangeStarted(VARIANT_BOOL flag1, VARIANT_BOOL flag2,
                                                   VARIANT_BOOL flag3, LONG value1,
                                                   LONG value2) override {
        ke::atl::BestEffort([&] {
            this->gate_.Deliver([&] {
                client_->OnProductDetectionProductInformationChangeStarted(
                    flag1 != 0, flag2 != 0, flag3 != 0, value1, value2);
            });
        });
        return S_OK;
    }
    STDMETHODIMP OnProductInformationChanged(VARIANT_BOOL flag1, VARIANT_BOOL flag2,
                                             VARIANT_BOOL flag3, LONG value1,
                                             LONG value2) override {
        ke::atl::BestEffort([&] {
            this->gate_.Deliver([&] {
                client_->OnProductDetectionProductInformationChanged(flag1 != 0, flag2 != 0,
                                                                     flag3 != 0, value1, value2);
            });
        });
        return S_OK;
    }

private:
    friend class CGatedSink<CProductDetectionEvents>;
    ~CProductDetectionEvents() = default;

    Client* const client_;
};

// The product-detection object of the broker's product-information feature; the broker's and
// the feature's failures are thrown.
inline CComPtr<IProductDetection> FetchProductDetection(ISubsystemAccess* broker) {
    CComPtr<IProductInformationFeature> feature;
    KE_THROW_IF_FAILED(
        broker->QueryFeature(IID_IProductInformationFeature, reinterpret_cast<void**>(&feature.p)));
    KE_THROW_IF_NO_INTERFACE(feature.p, IProductInformationFeature);
    CComPtr<IProductDetection> detection;
    KE_THROW_IF_FAILED(feature->get_ProductDetection(&detection.p));
    return detection;
}

template <class T>
class CProductDetectionClientImpl {
public:
    // The flags handed to the event source with the sink.
    static constexpr DWORD kAdviseFlags = 0x1000;

    CProductDetectionClientImpl()
        : sink_(new CProductDetectionEvents<CProductDetectionClientImpl>(this)) {}
    CProductDetectionClientImpl(const CProductDetectionClientImpl&) = delete;
    CProductDetectionClientImpl& operator=(const CProductDetectionClientImpl&) = delete;

    virtual void OnProductDetectionProductInformationChangeStarted(bool, bool, bool, LONG, LONG) {}
    virtual void OnProductDetectionProductInformationChanged(bool, bool, bool, LONG, LONG) {}

    virtual ~CProductDetectionClientImpl() { UnadviseProductDetection(); }

    // Fetches the product-detection object through the broker's product-information feature
    // and advises the sink on its event source. Does nothing once the object is held (also
    // when the advise itself failed) or after the teardown.
    void AdviseProductDetection() {
        std::lock_guard lock(mutex_);
        if (detection_ || !sink_)
            return;
        detection_ = FetchProductDetection(static_cast<T&>(*this).GetSubsystemAccess());
        CComPtr<IProductDetectionEventSource> source =
            detection_.TryAs<IProductDetectionEventSource>();
        KE_THROW_IF_NO_INTERFACE(source.p, IProductDetectionEventSource);
        KE_THROW_IF_FAILED(source->Advise(sink_, kAdviseFlags, &cookie_));
    }

    // The owner's teardown: unadvises with the stored cookie (the result is not looked at),
    // waits for events in flight and releases the product-detection object. Idempotent.
    void UnadviseProductDetection() noexcept {
        CComPtr<IProductDetection> detection;
        CProductDetectionEvents<CProductDetectionClientImpl>* sink = nullptr;
        DWORD cookie = 0;
        {
            std::lock_guard lock(mutex_);
            detection.Attach(detection_.Detach());
            std::swap(sink, sink_);
            cookie = cookie_;
        }
        ke::atl::BestEffort([&] {
            CComPtr<IProductDetectionEventSource> source;
            if (detection &&
                SUCCEEDED(detection->QueryInterface(IID_IProductDetectionEventSource,
                                                    reinterpret_cast<void**>(&source.p))) &&
                source)
                source->Unadvise(cookie);
        });
        if (sink)
            sink->Retire();
    }

    DWORD ProductDetectionCookie() const {
        std::lock_guard lock(mutex_);
        return cookie_;
    }

private:
    mutable std::recursive_mutex mutex_;
    CProductDetectionEvents<CProductDetectionClientImpl>* sink_;  // the client's hold
    CComPtr<IProductDetection> detection_;
    DWORD cookie_ = 0;
};

}  // namespace ke::datapackage
