// Connection points: a container that finds them, and one connection point per outgoing
// interface, which keeps the advised sinks and fires events to them.
//
//     class CThing : ..., public IConnectionPointContainerImpl<CThing>,
//                    public IConnectionPointImpl<CThing, &DIID__IKeThingEvents> {
//         BEGIN_CONNECTION_POINT_MAP(CThing)
//         CONNECTION_POINT_ENTRY(DIID__IKeThingEvents)
//         END_CONNECTION_POINT_MAP()
//     };
//
// The connection point is a member object with its own QueryInterface (IConnectionPoint and
// IUnknown); its AddRef and Release go to the owner, whose life it shares.
#pragma once

#include <mutex>
#include <vector>

#include "platform/atl/com_ptr.h"
#include "platform/atl/enumerator.h"

namespace ke::atl {

class ConnectionPoint final : public IConnectionPoint {
public:
    using OwnerFn = IUnknown* (*)(void* owner);

    ConnectionPoint(const IID& iid, void* owner, OwnerFn ownerUnknown) noexcept
        : m_iid(iid), m_owner(owner), m_ownerUnknown(ownerUnknown) {}
    ~ConnectionPoint();
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetConnectionInterface(IID* iid) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** out) override;
    // The sink must answer QueryInterface for the outgoing interface; cookies are non-zero and
    // unique for the connection point's life.
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections** out) override;

    const IID& ConnectionIid() const noexcept { return m_iid; }

    // The sink slots: an unadvised sink leaves an empty slot that a later Advise reuses.
    std::size_t SlotCount() const;
    // The sink in a slot (its pointer for the outgoing interface), or null for an empty slot
    // or an index beyond the slots as they are now.
    CComPtr<IUnknown> SinkAt(std::size_t slot) const;

    // Fires an event of a dispatch interface: the number of slots is read once, each slot is
    // read under the lock with a reference added, and IDispatch::Invoke(id, DISPATCH_METHOD,
    // args in reverse order) is called without the lock, each sink with copies of the
    // arguments of its own (a copy that fails throws). A sink that unadvises meanwhile is
    // safe; a failing sink does not stop the others. Returns the last sink's result, S_OK
    // when no sink was called.
    HRESULT FireDispatch(DISPID id, VARIANT* reversedArgs = nullptr, UINT count = 0);

private:
    struct Slot {
        DWORD cookie = 0;
        CComPtr<IUnknown> sink;
    };

    IUnknown* Owner() const noexcept { return m_ownerUnknown(m_owner); }

    const IID m_iid;
    void* const m_owner;
    const OwnerFn m_ownerUnknown;
    mutable std::mutex m_mutex;
    std::vector<Slot> m_slots;
    DWORD m_lastCookie = 0;
};

struct ConnectionPointEntry {
    ConnectionPoint* (*get)(void* self);
};

}  // namespace ke::atl

template <class T, const IID* piid>
class IConnectionPointImpl {
public:
    IConnectionPointImpl() noexcept : m_connectionPoint(*piid, this, &OwnerUnknown) {}

    ke::atl::ConnectionPoint& KeConnectionPoint() noexcept { return m_connectionPoint; }

protected:
    HRESULT FireEvent(DISPID id, VARIANT* reversedArgs = nullptr, UINT count = 0) {
        return m_connectionPoint.FireDispatch(id, reversedArgs, count);
    }

private:
    static IUnknown* OwnerUnknown(void* self) noexcept {
        return static_cast<T*>(static_cast<IConnectionPointImpl*>(self))->GetUnknown();
    }
    ke::atl::ConnectionPoint m_connectionPoint;
};

template <class T>
class IConnectionPointContainerImpl : public IConnectionPointContainer {
public:
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        T* self = static_cast<T*>(this);
        for (const ke::atl::ConnectionPointEntry* e = T::KeConnectionPointMap(); e->get; ++e) {
            ke::atl::ConnectionPoint* cp = e->get(self);
            if (cp->ConnectionIid() == iid) {
                cp->AddRef();
                *out = cp;
                return S_OK;
            }
        }
        return CONNECT_E_NOCONNECTION;
    }
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        std::vector<IConnectionPoint*> points;
        try {
            T* self = static_cast<T*>(this);
            for (const ke::atl::ConnectionPointEntry* e = T::KeConnectionPointMap(); e->get; ++e) {
                IConnectionPoint* cp = e->get(self);
                points.push_back(cp);
                cp->AddRef();
            }
        } catch (const std::bad_alloc&) {
            for (IConnectionPoint* cp : points)
                cp->Release();
            return E_OUTOFMEMORY;
        }
        return ke::atl::MakeSnapshotEnum<IEnumConnectionPoints, IConnectionPoint*,
                                         ke::atl::InterfaceCopyPolicy<IConnectionPoint>>(
            std::move(points), out);
    }
};

#define BEGIN_CONNECTION_POINT_MAP(Class)                                           \
    using KeConnectionPointMapClass = Class;                                        \
    static const ::ke::atl::ConnectionPointEntry* KeConnectionPointMap() noexcept { \
        static constexpr ::ke::atl::ConnectionPointEntry entries[] = {
#define CONNECTION_POINT_ENTRY(iid)                                                  \
    {[](void* self) -> ::ke::atl::ConnectionPoint* {                                 \
        return &static_cast<IConnectionPointImpl<KeConnectionPointMapClass, &iid>*>( \
                    static_cast<KeConnectionPointMapClass*>(self))                   \
                    ->KeConnectionPoint();                                           \
    }},
#define END_CONNECTION_POINT_MAP() \
    { nullptr }                    \
    }                              \
    ;                              \
    return entries;                \
    }
