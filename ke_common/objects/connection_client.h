// The connection client that COxletFeature<T> carries: it fetches the host's connection
// object once, sinks its _IConnectionEvents and reaches the global connection behind it.
//
// T derives from COxletFeature<T> (the broker and the log wrapper are T's). The connection
// object is fetched and advised by the first GetConnectionObject, not before; ReleaseAllStreams
// unadvises and releases it, so a later GetConnectionObject fetches and advises anew. The
// owner calls CloseConnectionClient from its FinalRelease, before its members go: from then
// on nothing is fetched and events that still arrive are dropped.
//
// Events arrive on whatever thread the connection object fires them. The members are guarded
// by one lock, which is not held while an outside object is called back, except while the
// connection object is first fetched and advised (a re-entrant event on that thread passes).
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "ke_common/errors/error_info.h"
#include "ke_common/objects/event_sink_gate.h"
#include "ke_common/errors/exception_mapping.h"
#include "ke_common/log/function_trace.h"
#include "platform/atl/best_effort.h"
#include "ke_common/log/hesk_interface.h"
#include "ke_common/errors/hresults.h"
#include "ke_common/errors/throw.h"
#include "platform/atl/com_ptr.h"
#include "platform/atl/event_sink.h"
#include "platform/win32/codepage.h"
#include "typelib/host_features.h"
#include "typelib/subsystem_access.h"

namespace ke {

// The sink of _IConnectionEvents: DISPIDs 2, 3 and 4 reach the client; any other DISPID
// answers S_OK and does nothing. Made on the heap with one hold, its owner's (see
// event_sink_gate.h); Retire closes the gate and drops that hold.
template <class Client>
class CConnectionEvents final
    : public IDispEventSimpleImpl<1, CConnectionEvents<Client>, &DIID__IConnectionEvents>,
      public CGatedSink<CConnectionEvents<Client>> {
    using Base = IDispEventSimpleImpl<1, CConnectionEvents<Client>, &DIID__IConnectionEvents>;

public:
    explicit CConnectionEvents(Client* client) noexcept : client_(client) {}

    BEGIN_SINK_MAP(CConnectionEvents)
    SINK_ENTRY_EX(1, DIID__IConnectionEvents, DISPID_ConnectionEvent2,
                  &CConnectionEvents::OnConnectionEvent2)
    SINK_ENTRY_EX(1, DIID__IConnectionEvents, DISPID_ConnectionInitialized,
                  &CConnectionEvents::OnConnectionInitialized)
    SINK_ENTRY_EX(1, DIID__IConnectionEvents, DISPID_ConnectionEvent4,
                  &CConnectionEvents::OnConnectionEvent4)
    END_SINK_MAP()

    void OnConnectionEvent2() {
        this->gate_.Deliver([this] { client_->OnConnectionEvent2(); });
    }
    void OnConnectionInitialized() {
        this->gate_.Deliver([this] { client_->OnConnectionInitialized(); });
    }
    void OnConnectionEvent4() {
        this->gate_.Deliver([this] { client_->OnConnectionEvent4(); });
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
        const HRESULT hr = Base::QueryInterface(iid, ppv);
        if (SUCCEEDED(hr))
            this->HoldSink();
        return hr;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return this->HoldSink(); }
    STDMETHODIMP_(ULONG) Release() override { return this->DropSink(); }

private:
    friend class CGatedSink<CConnectionEvents>;
    ~CConnectionEvents() = default;

    Client* const client_;
};

template <class T>
class CConnectionClientImpl {
public:
    // Extension point for a stream object that the client owns; nothing fills it here.
    struct StreamObject {
        virtual ~StreamObject() = default;
    };

    // The owner's type name as wide text (for T = CDataPackageAccess, "class
    // CDataPackageAccess"); it names the client's traced operations.
    explicit CConnectionClientImpl(std::wstring typeName)
        : typeName_(std::move(typeName)),
          traceInitialized_(TraceName("OnConnectionInitialized")),
          traceReleaseAll_(TraceName("ReleaseAllStreams")) {}
    CConnectionClientImpl(const CConnectionClientImpl&) = delete;
    CConnectionClientImpl& operator=(const CConnectionClientImpl&) = delete;

    // An owner that skipped CloseConnectionClient still leaves no advised sink behind (its log
    // is gone by now, so nothing is written).
    virtual ~CConnectionClientImpl() {
        MarkClosed();
        Disconnect();
    }

    // Hooks of the events and of the stream release; empty here.
    virtual void OnGlobalConnection(IUnknown* /*global, not counted*/) {}
    virtual void OnStreamsReleased() {}
    virtual void OnConnectionEvent2() {}
    virtual void OnConnectionEvent4() {}

    // The connection object with a reference, null when the feature handed out none. The
    // first call fetches it through the broker's connection feature and advises the sink on
    // it; the result of that advise is not looked at.
    CComPtr<IUnknown> GetConnectionObject() {
        std::lock_guard lock(mutex_);
        if (closed_)
            throw Zor::CHrException(KE_LOCATION, E_ABORT);
        if (!connection_) {
            ISubsystemAccess* broker = Owner().GetSubsystemAccess();
            CComPtr<IConnectionFeature> feature;
            KE_THROW_IF_FAILED(
                broker->QueryFeature(IID_IConnectionFeature, reinterpret_cast<void**>(&feature.p)));
            KE_THROW_IF_FAILED(feature->get_Connection(&connection_.p));
            if (connection_) {
                if (!sink_)
                    sink_ = new CConnectionEvents<CConnectionClientImpl>(this);
                sink_->DispEventAdvise(connection_);
            }
        }
        return connection_;
    }

    // The global connection with a reference. A connection object without it is reported as
    // 0x840E0006 (error information and a level-1 line) and thrown as a query failure.
    CComPtr<IUnknown> GetGlobalConnectionObject() {
        CComPtr<IUnknown> connection = GetConnectionObject();
        CComPtr<IGlobalConnectionProvider> provider = connection.TryAs<IGlobalConnectionProvider>();
        if (!provider) {
            ReportHr(Log(), KE_E_QUERY_INTERFACE_FAILED);
            throw Zor::CQueryInterfaceException(KE_LOCATION, &IID_IGlobalConnectionProvider,
                                                KE_E_QUERY_INTERFACE_FAILED);
        }
        CComPtr<IUnknown> global;
        KE_THROW_IF_FAILED(provider->get_GlobalConnection(&global.p));
        return global;
    }

    // DISPID 3: releases the stream object and hands the global connection to its hook. Never
    // fails towards the connection object; a failure is reported and dropped.
    void OnConnectionInitialized() noexcept {
        CFunctionTrace trace(traceInitialized_.c_str(), Log());
        try {
            ReleaseStreamObject();
            CComPtr<IUnknown> global = GetGlobalConnectionObject();
            OnGlobalConnection(global);
        } catch (...) {
            HrFromCurrentException(Log());
        }
    }

    // Releases the stream object, unadvises the sink and releases the connection object.
    void ReleaseAllStreams() noexcept {
        CFunctionTrace trace(traceReleaseAll_.c_str(), Log());
        ke::atl::BestEffort([this] { ReleaseStreamObject(); });
        Disconnect();
    }

    void ReleaseStreamObject() {
        std::unique_ptr<StreamObject> stream;
        {
            std::lock_guard lock(mutex_);
            stream.swap(stream_);
        }
        stream.reset();
        OnStreamsReleased();
    }

    // The owner's teardown (its FinalRelease): ReleaseAllStreams, which also waits for events
    // in flight; afterwards nothing is fetched and events are dropped.
    void CloseConnectionClient() noexcept {
        MarkClosed();
        ReleaseAllStreams();
    }

    // The cookie of the current advise, 0xFEFEFEFE while the sink is not advised.
    DWORD ConnectionCookie() const {
        std::lock_guard lock(mutex_);
        return sink_ ? sink_->m_dwEventCookie : atl::kUnadvisedCookie;
    }
    const std::wstring& ConnectionClientTypeName() const noexcept { return typeName_; }

private:
    T& Owner() noexcept { return static_cast<T&>(*this); }
    IHeskInterface* Log() noexcept { return Owner().GetLogWrapper(); }

    void MarkClosed() noexcept {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }

    std::string TraceName(const char* operation) const {
        return "CConnectionClientImpl<" + win32::WideToUtf8(typeName_) + ">::" + operation;
    }

    // The sink is retired with the connection object it was advised on: once unadvised it is
    // never advised again, so an event of the old connection that is still on its way finds
    // its gate closed; the next fetch makes a new sink.
    void Disconnect() noexcept {
        CComPtr<IUnknown> connection;
        CConnectionEvents<CConnectionClientImpl>* sink = nullptr;
        {
            std::lock_guard lock(mutex_);
            connection.Attach(connection_.Detach());
            if (connection || closed_)
                std::swap(sink, sink_);
        }
        if (sink) {
            if (connection)
                sink->DispEventUnadvise(connection);
            sink->m_dwEventCookie = atl::kUnadvisedCookie;
            sink->Retire();
        }
    }

    const std::wstring typeName_;
    const std::string traceInitialized_;
    const std::string traceReleaseAll_;
    mutable std::recursive_mutex mutex_;
    CConnectionEvents<CConnectionClientImpl>* sink_ = nullptr;  // the client's hold
    std::unique_ptr<StreamObject> stream_;
    CComPtr<IUnknown> connection_;
    bool closed_ = false;
};

}  // namespace ke
