// CKeMemoryMonitor (coclass KeMemoryMonitor): a bounded history of samples of the process's
// private bytes, taken only when the client calls RecordSample, and the leak estimate over
// it. Every LogInterval stored samples it writes the current consumption and the estimate to
// the diagnostic log.
//
// Setting the broker makes a new memory tracker (replacing the one held); a monitor that was
// never given a broker has none and reads 0, so it stores nothing.
//
// Free-threaded: the history, the counters and the tracker are guarded by one recursive lock
// (RecordSample calls get_MemoryLeak through the object's own interface), so sampling on one
// thread and reading on another never race.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "diagnostics/counter_query.h"
#include "diagnostics/memory_tracker.h"
#include "ke_common/objects/oxlet_feature.h"
#include "platform/atl/class_info.h"
#include "platform/atl/co_class.h"
#include "platform/atl/dispatch_impl.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/diagnostics.h"
#include "typelib/ids.h"

namespace ke::diagnostics {

class CKeMemoryMonitor
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CKeMemoryMonitor, &CLSID_KeMemoryMonitor>,
      public ISupportErrorInfoImpl<&IID_IKeMemoryMonitor>,
      public COxletFeatureLite<CKeMemoryMonitor>,
      public IDispatchImpl<IKeMemoryMonitor, &IID_IKeMemoryMonitor, &LIBID_KeFrameworkLib, 1, 0> {
public:
    BEGIN_COM_MAP(CKeMemoryMonitor)
    COM_INTERFACE_ENTRY(IKeMemoryMonitor)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    END_COM_MAP()

    // Getters with a null out pointer fail with 0x840E1101. HistoryLength and LogInterval are
    // stored as given.
    STDMETHOD(get_HistoryLength)(LONG* length) override;
    STDMETHOD(put_HistoryLength)(LONG length) override;
    // One reading: a full history first drops its oldest sample; a reading of 0 (none could
    // be read) stores nothing, but the dropped sample stays dropped.
    STDMETHOD(RecordSample)() override;
    STDMETHOD(get_Samples)(SAFEARRAY** samples) override;
    // Empties the history and SampleCount; the log counter and the last leak stay.
    STDMETHOD(ClearHistory)() override;
    STDMETHOD(get_MemoryLeak)(LONG* leak) override;
    STDMETHOD(get_SampleCount)(LONG* count) override;
    STDMETHOD(get_LogInterval)(LONG* interval) override;
    STDMETHOD(put_LogInterval)(LONG interval) override;

    // A new tracker on the broker; 0x840E0005 without one (the old tracker stays then).
    void OnFeatureInitialize() override;

    // Where the queries of the trackers made from now on come from (the performance data
    // helper unless set); tests script the readings through it.
    void SetCounterQueryFactory(CounterQueryFactory factory);

private:
    // A traced getter or setter of one setting or counter, under the lock.
    HRESULT Read(const char* method, LONG* out, LONG CKeMemoryMonitor::*field) noexcept;
    HRESULT Store(const char* method, LONG CKeMemoryMonitor::*field, LONG value) noexcept;
    void LogText(const char* text);
    void LogValue(const char* text, LONG value);

    std::recursive_mutex lock_;
    LONG historyLength_ = 50;
    LONG lastLeak_ = 0;
    LONG sampleCount_ = 0;
    LONG logInterval_ = 100;
    std::unique_ptr<CMemoryTracker> tracker_;
    // Oldest first; each sample the low 32 bits of a reading, taken as signed.
    std::vector<LONG> samples_;
    // Stored samples since the last log report.
    LONG logCounter_ = 0;
    CounterQueryFactory counterQueryFactory_;
};

}  // namespace ke::diagnostics

using ke::diagnostics::CKeMemoryMonitor;
