// Critical sections, scoped locks and the two thread models an object can choose.
#pragma once

#include <pthread.h>

#include <atomic>

#include "platform/com/hresult.h"

// A recursive lock, as a Windows critical section is: the owning thread may enter again.
// Statically initialised, so it can live in a constant-initialised global; Term() releases it
// (CComAutoCriticalSection does that on destruction).
class CComCriticalSection {
public:
    constexpr CComCriticalSection() noexcept = default;
    CComCriticalSection(const CComCriticalSection&) = delete;
    CComCriticalSection& operator=(const CComCriticalSection&) = delete;

    HRESULT Init() noexcept { return S_OK; }
    HRESULT Term() noexcept {
        pthread_mutex_destroy(&m_sec);
        return S_OK;
    }
    HRESULT Lock() noexcept {
        pthread_mutex_lock(&m_sec);
        return S_OK;
    }
    HRESULT Unlock() noexcept {
        pthread_mutex_unlock(&m_sec);
        return S_OK;
    }

private:
    pthread_mutex_t m_sec = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
};

class CComAutoCriticalSection : public CComCriticalSection {
public:
    constexpr CComAutoCriticalSection() noexcept = default;
    ~CComAutoCriticalSection() { Term(); }
};

// Stands in for a critical section where the thread model needs none.
class CComFakeCriticalSection {
public:
    HRESULT Init() noexcept { return S_OK; }
    HRESULT Term() noexcept { return S_OK; }
    HRESULT Lock() noexcept { return S_OK; }
    HRESULT Unlock() noexcept { return S_OK; }
};

// Holds a lock for a scope; Unlock() may release it early, Lock() take it again.
template <class TLock>
class CComCritSecLock {
public:
    explicit CComCritSecLock(TLock& cs, bool initialLock = true) noexcept : m_cs(cs) {
        if (initialLock)
            Lock();
    }
    ~CComCritSecLock() {
        if (m_locked)
            m_cs.Unlock();
    }
    CComCritSecLock(const CComCritSecLock&) = delete;
    CComCritSecLock& operator=(const CComCritSecLock&) = delete;

    HRESULT Lock() noexcept {
        if (m_locked)
            return S_OK;
        HRESULT hr = m_cs.Lock();
        m_locked = SUCCEEDED(hr);
        return hr;
    }
    void Unlock() noexcept {
        if (!m_locked)
            return;
        m_cs.Unlock();
        m_locked = false;
    }

private:
    TLock& m_cs;
    bool m_locked = false;
};

namespace ke::atl {
// While an object runs its final release its count is parked here, so that a stray
// AddRef/Release pair inside FinalRelease cannot destroy it twice, and a lookup that finds it in
// an uncounted list takes it for dead.
inline constexpr ULONG kFinalReleaseCount = 1u << 30;

// The single-threaded counter offers the same calls as std::atomic, so the object root is
// written once for both models.
class PlainCounter {
public:
    constexpr PlainCounter(ULONG v = 0) noexcept : m_value(v) {}
    ULONG fetch_add(ULONG d, std::memory_order = std::memory_order_seq_cst) noexcept {
        ULONG old = m_value;
        m_value += d;
        return old;
    }
    ULONG fetch_sub(ULONG d, std::memory_order = std::memory_order_seq_cst) noexcept {
        ULONG old = m_value;
        m_value -= d;
        return old;
    }
    ULONG load(std::memory_order = std::memory_order_seq_cst) const noexcept { return m_value; }
    void store(ULONG v, std::memory_order = std::memory_order_seq_cst) noexcept { m_value = v; }

private:
    ULONG m_value;
};
}  // namespace ke::atl

// Free-threaded objects: atomic reference counts and a real critical section.
struct CComMultiThreadModel {
    using Counter = std::atomic<ULONG>;
    using AutoCriticalSection = CComAutoCriticalSection;
    using CriticalSection = CComCriticalSection;

    static ULONG Increment(Counter& c) noexcept {
        return c.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    // acq_rel: the thread that drops the last reference sees every write made before the
    // other threads released theirs.
    static ULONG Decrement(Counter& c) noexcept {
        return c.fetch_sub(1, std::memory_order_acq_rel) - 1;
    }
    // One more reference unless the count has reached 0 or is parked for the final release.
    static bool IncrementIfAlive(Counter& c) noexcept {
        ULONG n = c.load(std::memory_order_acquire);
        do {
            if (n == 0 || n >= ke::atl::kFinalReleaseCount)
                return false;
        } while (!c.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel));
        return true;
    }
};

struct CComSingleThreadModel {
    using Counter = ke::atl::PlainCounter;
    using AutoCriticalSection = CComFakeCriticalSection;
    using CriticalSection = CComFakeCriticalSection;

    static ULONG Increment(Counter& c) noexcept { return c.fetch_add(1) + 1; }
    static ULONG Decrement(Counter& c) noexcept { return c.fetch_sub(1) - 1; }
    static bool IncrementIfAlive(Counter& c) noexcept {
        const ULONG n = c.load();
        if (n == 0 || n >= ke::atl::kFinalReleaseCount)
            return false;
        c.store(n + 1);
        return true;
    }
};

using CComObjectThreadModel = CComMultiThreadModel;
using CComGlobalsThreadModel = CComMultiThreadModel;
