// Memory diagnostics: the diagnostics object that the framework hands out and its memory
// monitor, which samples the process's private bytes when the client asks and estimates a
// leak rate from the history.
#pragma once

#include "platform/atl/dispatch_table.h"
#include "platform/com/automation.h"

struct IKeMemoryMonitor : IDispatch {
    STDMETHOD(get_HistoryLength)(LONG* length) PURE;  // slot 7
    STDMETHOD(put_HistoryLength)(LONG length) PURE;   // slot 8
    STDMETHOD(RecordSample)() PURE;                   // slot 9
    // A new VT_I4 vector, lower bound 0, oldest sample first; the caller owns it.
    STDMETHOD(get_Samples)(SAFEARRAY** samples) PURE;  // slot 10
    STDMETHOD(ClearHistory)() PURE;                    // slot 11
    // Bytes per sample, the least-squares slope of the history.
    STDMETHOD(get_MemoryLeak)(LONG* leak) PURE;       // slot 12
    STDMETHOD(get_SampleCount)(LONG* count) PURE;     // slot 13
    STDMETHOD(get_LogInterval)(LONG* interval) PURE;  // slot 14
    STDMETHOD(put_LogInterval)(LONG interval) PURE;   // slot 15
};
KE_DECLARE_INTERFACE_ID(IKeMemoryMonitor, "d234b3ca-e8c8-4ddd-a673-21a52d0314d6");

struct IKeDiagnostics : IDispatch {
    // The diagnostics object's one monitor, made on the first request.
    STDMETHOD(get_KeMemoryMonitor)(IKeMemoryMonitor** monitor) PURE;  // slot 7
};
KE_DECLARE_INTERFACE_ID(IKeDiagnostics, "9f1629f0-bd83-49de-afa7-4f50962df2ba");

KE_DISPATCH_TABLE(IKeMemoryMonitor, KE_DISP_GET(IKeMemoryMonitor, get_HistoryLength),
                  KE_DISP_PUT(IKeMemoryMonitor, put_HistoryLength),
                  KE_DISP_METHOD(IKeMemoryMonitor, RecordSample),
                  KE_DISP_GET(IKeMemoryMonitor, get_Samples),
                  KE_DISP_METHOD(IKeMemoryMonitor, ClearHistory),
                  KE_DISP_GET(IKeMemoryMonitor, get_MemoryLeak),
                  KE_DISP_GET(IKeMemoryMonitor, get_SampleCount),
                  KE_DISP_GET(IKeMemoryMonitor, get_LogInterval),
                  KE_DISP_PUT(IKeMemoryMonitor, put_LogInterval));
KE_DISPATCH_TABLE(IKeDiagnostics, KE_DISP_GET(IKeDiagnostics, get_KeMemoryMonitor));
