#include "platform/atl/connection_point.h"

#include <new>
#include <vector>

#include "platform/atl/com_variant.h"

namespace ke::atl {

ConnectionPoint::~ConnectionPoint() = default;

STDMETHODIMP ConnectionPoint::QueryInterface(REFIID iid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (iid != IID_IConnectionPoint && iid != IID_IUnknown)
        return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<IConnectionPoint*>(this);
    return S_OK;
}

STDMETHODIMP_(ULONG) ConnectionPoint::AddRef() {
    return Owner()->AddRef();
}
STDMETHODIMP_(ULONG) ConnectionPoint::Release() {
    return Owner()->Release();
}

STDMETHODIMP ConnectionPoint::GetConnectionInterface(IID* iid) {
    if (!iid)
        return E_POINTER;
    *iid = m_iid;
    return S_OK;
}

STDMETHODIMP ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return Owner()->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(out));
}

STDMETHODIMP ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (!cookie)
        return E_POINTER;
    *cookie = 0;
    if (!sink)
        return E_POINTER;
    CComPtr<IUnknown> events;
    // Queried before the lock is taken, because this runs the sink's own code. The pointer kept is
    // the one for m_iid, which the cast in FireDispatch relies on.
    if (FAILED(sink->QueryInterface(m_iid, reinterpret_cast<void**>(&events.p))) || !events)
        return CONNECT_E_CANNOTCONNECT;
    try {
        std::lock_guard lock(m_mutex);
        // Zero means no connection, so a counter that wraps from 0xFFFFFFFF goes on to 1.
        if (++m_lastCookie == 0)
            ++m_lastCookie;
        Slot* free = nullptr;
        for (Slot& slot : m_slots) {
            if (!slot.sink) {
                free = &slot;
                break;
            }
        }
        // Growing the vector is the step that can run out of memory; it comes before the slot is
        // filled, so a failure leaves no half-made connection and a zero cookie.
        if (!free)
            free = &m_slots.emplace_back();
        free->cookie = m_lastCookie;
        free->sink = std::move(events);
        *cookie = m_lastCookie;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

STDMETHODIMP ConnectionPoint::Unadvise(DWORD cookie) {
    CComPtr<IUnknown> released;  // released after the lock is left
    {
        std::lock_guard lock(m_mutex);
        if (cookie != 0) {
            for (Slot& slot : m_slots) {
                if (slot.sink && slot.cookie == cookie) {
                    // The move empties the slot without releasing the sink. A final Release under
                    // the lock could run sink code that calls back here and blocks on the
                    // non-recursive mutex.
                    released = std::move(slot.sink);
                    slot.cookie = 0;
                    break;
                }
            }
        }
    }
    return released ? S_OK : CONNECT_E_NOCONNECTION;
}

STDMETHODIMP ConnectionPoint::EnumConnections(IEnumConnections** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    std::vector<CONNECTDATA> connections;
    try {
        std::lock_guard lock(m_mutex);
        connections.reserve(m_slots.size());
        for (const Slot& slot : m_slots) {
            if (!slot.sink)
                continue;
            // The snapshot holds its own references, so an Unadvise after the lock is left cannot
            // invalidate its pointers.
            slot.sink->AddRef();
            connections.push_back(CONNECTDATA{slot.sink.p, slot.cookie});
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;  // reserve failed before any reference was added
    }
    return MakeSnapshotEnum<IEnumConnections, CONNECTDATA, ConnectDataCopyPolicy>(
        std::move(connections), out);
}

std::size_t ConnectionPoint::SlotCount() const {
    std::lock_guard lock(m_mutex);
    return m_slots.size();
}

CComPtr<IUnknown> ConnectionPoint::SinkAt(std::size_t slot) const {
    std::lock_guard lock(m_mutex);
    // The copy is made while the lock is held, so the returned pointer stays valid even if the
    // slot is emptied at once.
    return slot < m_slots.size() ? m_slots[slot].sink : CComPtr<IUnknown>();
}

HRESULT ConnectionPoint::FireDispatch(DISPID id, VARIANT* reversedArgs, UINT count) {
    const std::size_t slots = SlotCount();
    HRESULT last = S_OK;
    for (std::size_t i = 0; i < slots; ++i) {
        CComPtr<IUnknown> sink = SinkAt(i);
        if (!sink)
            continue;
        // Each sink gets arguments of its own: what one does to them never reaches the next.
        std::vector<CComVariant> arguments(reversedArgs, reversedArgs + count);
        DISPPARAMS params{arguments.data(), nullptr, count, 0};
        // The sink was advised for a dispatch interface, whose pointer is an IDispatch.
        last = reinterpret_cast<IDispatch*>(sink.p)->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT,
                                                            DISPATCH_METHOD, &params, nullptr,
                                                            nullptr, nullptr);
    }
    return last;
}

}  // namespace ke::atl
