// Memory diagnostics: the diagnostics object that the framework hands out and its memory
// monitor, which samples the process's private bytes when the client asks and estimates a
// leak rate from the history.
#pragma once

#include "platform/com/automation.h"
#include "typelib/slots.h"

struct IKeMemoryMonitor;

// clang-format off

#define KE_SLOTS_IKeMemoryMonitor(X)                        \
    X(Get,    get_HistoryLength, (LONG* length))            \
    X(Put,    put_HistoryLength, (LONG length))             \
    X(Method, RecordSample,      ())                        \
    /* A new VT_I4 vector, lower bound 0, oldest sample first; the caller owns it. */ \
    X(Get,    get_Samples,       (SAFEARRAY** samples))     \
    X(Method, ClearHistory,      ())                        \
    /* Bytes per sample, the least-squares slope of the history. */ \
    X(Get,    get_MemoryLeak,    (LONG* leak))              \
    X(Get,    get_SampleCount,   (LONG* count))             \
    X(Get,    get_LogInterval,   (LONG* interval))          \
    X(Put,    put_LogInterval,   (LONG interval))  /* 15 */

// The diagnostics object's one monitor, made on the first request.
#define KE_SLOTS_IKeDiagnostics(X) \
    X(Get, get_KeMemoryMonitor, (IKeMemoryMonitor** monitor))  /* 7 */

// clang-format on

KE_INTERFACE(IKeMemoryMonitor, IDispatch, "d234b3ca-e8c8-4ddd-a673-21a52d0314d6");
KE_INTERFACE(IKeDiagnostics, IDispatch, "9f1629f0-bd83-49de-afa7-4f50962df2ba");
