/*
 * Keeps tracker readings in a history and estimates their growth. RecordSample makes room, asks
 * the tracker, stores the reading and, once enough samples have been stored, logs a report whose
 * estimate comes from get_MemoryLeak. That method fits a line through the history with
 * LeastSquaresSlopeHeld. Plain settings and counters go through Read and Store, and one recursive
 * lock guards the shared state. Until OnFeatureInitialize has run there is no tracker to read
 * from.
 */
#include "diagnostics/memory_monitor.h"

#include <algorithm>
#include <new>

#include "diagnostics/diagnostics_hresults.h"
#include "diagnostics/leak_slope.h"
#include "ke_common/log/function_trace.h"
#include "ke_common/errors/method_boundary.h"
#include "platform/atl/safe_array.h"

namespace ke::diagnostics {

void CKeMemoryMonitor::LogText(const char* text) {
    GetLogWrapper()->Log(3, CLogEntry::FromText(text));
}

void CKeMemoryMonitor::LogValue(const char* text, LONG value) {
    GetLogWrapper()->Log(3, CLogEntry::FromText(text).AppendLong(value));
}

HRESULT CKeMemoryMonitor::Read(const char* method, LONG* out,
                               LONG CKeMemoryMonitor::*field) noexcept try {
    CFunctionTrace trace(method, GetLogWrapper());
    if (!out)
        return Error(KE_E_DIAG_NULL_OUT);
    std::lock_guard lock(lock_);
    *out = this->*field;
    return S_OK;
}
// The whole body is the try block, so the lock is already released when this handler runs.
KE_CATCH_RETURN()

HRESULT CKeMemoryMonitor::Store(const char* method, LONG CKeMemoryMonitor::*field,
                                LONG value) noexcept try {
    CFunctionTrace trace(method, GetLogWrapper());
    std::lock_guard lock(lock_);
    this->*field = value;
    return S_OK;
}
KE_CATCH_RETURN()

void CKeMemoryMonitor::SetCounterQueryFactory(CounterQueryFactory factory) {
    std::lock_guard lock(lock_);
    counterQueryFactory_ = std::move(factory);
}

void CKeMemoryMonitor::OnFeatureInitialize() {
    ISubsystemAccess* broker = GetSubsystemAccess();
    CounterQueryFactory factory;
    {
        // Copied under the lock but called without it, so a slow factory or counter setup does not
        // hold up sampling. If making the tracker throws, the swap is not reached and the present
        // tracker stays.
        std::lock_guard lock(lock_);
        factory = counterQueryFactory_;
    }
    auto tracker =
        std::make_unique<CMemoryTracker>(broker, factory ? factory() : MakePdhCounterQuery());
    std::lock_guard lock(lock_);
    // The old tracker closes its query when `tracker` goes, still under the lock, so no
    // reading runs on it meanwhile.
    tracker_.swap(tracker);
}

STDMETHODIMP CKeMemoryMonitor::get_HistoryLength(LONG* length) {
    return Read("CKeMemoryMonitor::get_HistoryLength", length, &CKeMemoryMonitor::historyLength_);
}

STDMETHODIMP CKeMemoryMonitor::put_HistoryLength(LONG length) {
    return Store("CKeMemoryMonitor::put_HistoryLength", &CKeMemoryMonitor::historyLength_, length);
}

// With HistoryLength 50, the 51st successful reading drops the first sample and SampleCount stays
// at 50. With a length of 0 or less, an empty history still takes one sample, the next reading
// replaces it, and SampleCount does not rise.
STDMETHODIMP CKeMemoryMonitor::RecordSample() try {
    CFunctionTrace trace("CKeMemoryMonitor::RecordSample", GetLogWrapper());
    std::lock_guard lock(lock_);
    // A lowered HistoryLength never shortens the history at once: each stored sample then
    // replaces the oldest one.
    if (!samples_.empty() && static_cast<LONGLONG>(samples_.size()) >= historyLength_)
        samples_.erase(samples_.begin());
    const DWORD reading = tracker_ ? tracker_->ByteCount() : 0;
    if (reading != 0) {
        samples_.push_back(static_cast<LONG>(reading));
        ++logCounter_;
        if (sampleCount_ < historyLength_)
            ++sampleCount_;
    }
    // At the default interval of 100, the 100th stored sample triggers the report. An interval of
    // 0 or less reports on each call, even when nothing was stored.
    if (logCounter_ >= logInterval_) {
        if (!samples_.empty())
            LogValue("Memory Monitor: current memory consumption in bytes: ", samples_.back());
        LONG leak = 0;
        // Takes lock_ a second time on this thread, which a non-recursive mutex would not allow.
        static_cast<IKeMemoryMonitor*>(this)->get_MemoryLeak(&leak);
        LogValue("Memory Monitor: current average memory leak in bytes: ", leak);
        logCounter_ = 0;
    }
    return S_OK;
}
KE_CATCH_RETURN()

STDMETHODIMP CKeMemoryMonitor::get_Samples(SAFEARRAY** out) try {
    CFunctionTrace trace("CKeMemoryMonitor::get_Samples", GetLogWrapper());
    if (!out)
        return Error(KE_E_DIAG_NULL_OUT);
    *out = nullptr;
    std::lock_guard lock(lock_);
    // Owns the new array until Detach passes it to the caller, so a failure before that leaves the
    // out value null.
    CComSafeArray<LONG> array;
    if (FAILED(array.Create(static_cast<ULONG>(samples_.size()))))
        throw std::bad_alloc();
    std::copy(samples_.begin(), samples_.end(), static_cast<LONG*>(array.m_psa->pvData));
    *out = array.Detach();
    return S_OK;
}
KE_CATCH_RETURN()

STDMETHODIMP CKeMemoryMonitor::ClearHistory() try {
    CFunctionTrace trace("CKeMemoryMonitor::ClearHistory", GetLogWrapper());
    std::lock_guard lock(lock_);
    samples_.clear();
    sampleCount_ = 0;
    return S_OK;
}
KE_CATCH_RETURN()

STDMETHODIMP CKeMemoryMonitor::get_MemoryLeak(LONG* out) try {
    CFunctionTrace trace("CKeMemoryMonitor::get_MemoryLeak", GetLogWrapper());
    if (!out)
        return Error(KE_E_DIAG_NULL_OUT);
    *out = 0;
    std::lock_guard lock(lock_);
    LogValue("CKeMemoryMonitor::get_MemoryLeak, sample count: ", sampleCount_);
    // The two can differ: a failed reading on a full history of 50 leaves 49 samples while
    // SampleCount stays 50. The smaller number keeps the span inside the vector.
    const std::size_t n =
        std::min(static_cast<std::size_t>(std::max<LONG>(sampleCount_, 0)), samples_.size());
    if (n < 2) {
        LogText(
            "Sample count is less than 2, this will lead into division by zero. Returned "
            "value is zero.");
        return S_OK;
    }
    // Samples 100, 110 and 120 give (3 * 350 - 3 * 330) / (3 * 5 - 3 * 3) = 60 / 6 = 10 bytes per
    // sample.
    const HeldSlope held = LeastSquaresSlopeHeld(std::span(samples_.data(), n));
    if (held.trapped) {
        // An exception the host unmasked was raised: no slope is stored and none handed out.
        LogText("Unknown exception catched when calculating memory leak");
    } else if (!held.slope) {
        LogText("Division by zero, memory leak is not calculated. Returned value is zero");
        return S_OK;
    } else {
        lastLeak_ = *held.slope;
        *out = lastLeak_;
    }
    // Also reached after a trapped exception, when the call still returns S_OK with 0 in the out
    // value.
    LogText((std::string("Memory Monitor: Executable file under diagnosis: ") +
             (tracker_ ? tracker_->ExecutablePath() : std::string()))
                .c_str());
    return S_OK;
}
KE_CATCH_RETURN()

STDMETHODIMP CKeMemoryMonitor::get_SampleCount(LONG* count) {
    return Read("CKeMemoryMonitor::get_SampleCount", count, &CKeMemoryMonitor::sampleCount_);
}

STDMETHODIMP CKeMemoryMonitor::get_LogInterval(LONG* interval) {
    return Read("CKeMemoryMonitor::get_LogInterval", interval, &CKeMemoryMonitor::logInterval_);
}

STDMETHODIMP CKeMemoryMonitor::put_LogInterval(LONG interval) {
    return Store("CKeMemoryMonitor::put_LogInterval", &CKeMemoryMonitor::logInterval_, interval);
}

}  // namespace ke::diagnostics
