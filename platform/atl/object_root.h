// The root of every object: its reference count, its critical section and the construction
// hooks that CComObject<T> runs.
#pragma once

#include "platform/atl/com_map.h"
#include "platform/atl/thread_model.h"

template <class ThreadModel>
class CComObjectRootEx {
public:
    using _ThreadModel = ThreadModel;
    using _CritSec = typename ThreadModel::AutoCriticalSection;
    using ObjectLock = CComCritSecLock<CComObjectRootEx>;

    CComObjectRootEx() noexcept = default;
    CComObjectRootEx(const CComObjectRootEx&) = delete;
    CComObjectRootEx& operator=(const CComObjectRootEx&) = delete;

    // Run by the creator after construction; a failure destroys the object again.
    HRESULT FinalConstruct() { return S_OK; }
    // Run when the last reference goes, before the destructor.
    void FinalRelease() {}

    ULONG InternalAddRef() noexcept { return ThreadModel::Increment(m_dwRef); }
    ULONG InternalRelease() noexcept { return ThreadModel::Decrement(m_dwRef); }
    // A reference taken through an uncounted list (a parent's list of its open children): false
    // for an object whose last reference is gone, though it has not yet left the list.
    bool InternalAddRefIfAlive() noexcept { return ThreadModel::IncrementIfAlive(m_dwRef); }

    HRESULT Lock() noexcept { return m_critsec.Lock(); }
    HRESULT Unlock() noexcept { return m_critsec.Unlock(); }

    static HRESULT InternalQueryInterface(void* self, const ke::atl::InterfaceEntry* entries,
                                          REFIID iid, void** ppv) noexcept {
        return ke::atl::QueryInterfaceFromMap(self, entries, iid, ppv);
    }

protected:
    typename ThreadModel::Counter m_dwRef{0};
    _CritSec m_critsec;
};
