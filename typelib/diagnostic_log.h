// The diagnostic log: the client-facing dual interfaces and the internal write interface that
// every object's log client holds. Levels are 1 to 32; the log turns level n into the mask
// 1 << (n - 1).
#pragma once

#include "platform/com/automation.h"
#include "typelib/slots.h"

// clang-format off

#define KE_SLOTS_IKeDiagnosticLog(X)  \
    X(Method, Open,  (BSTR path))     \
    X(Method, Close, ())  /* 8 */

#define KE_SLOTS_IKeDiagnosticLog2(X)                                                        \
    X(Method, WriteText,          (LONG level, BSTR name, BSTR text))                        \
    X(Method, WriteValue,         (BSTR name, LONG value, BSTR text))                        \
    X(Method, WriteScope,         (LONG unused, BSTR name, LONG flag, BSTR text))            \
    X(Method, WriteBytes,         (LONG level, BSTR name, SAFEARRAY* bytes, BSTR text))      \
    X(Method, WriteBytesValue,    (LONG level, BSTR name, LONG value, SAFEARRAY* bytes, BSTR text)) \
    X(Get,    get_Level,          (LONG* level))                                             \
    X(Put,    put_Level,          (LONG level))                                              \
    X(Method, ForwardWriterCall5, (LONG value))                                              \
    X(Method, ForwardWriterCall6, (LONG value))  /* 15 */

// The structured writes of the log clients. `source` is the client's source number; the log
// passes its own source word on instead. Texts are narrow (UTF-8). They take narrow texts and
// raw bytes, which no script can pass: only the mask and the forwarded calls are reachable by
// name.
#define KE_SLOTS_IKeDiagnosticLog3(X)                                                                \
    X(Hidden, LogText,            (LONG level, LONG source, const char* name, const char* text))     \
    X(Hidden, LogValue,           (LONG level, LONG source, const char* name, LONG value,            \
                                   const char* text))                                                \
    X(Hidden, LogScope,           (LONG level, LONG source, const char* name, LONG leave,            \
                                   const char* text))                                                \
    X(Hidden, LogBytes,           (LONG level, LONG source, const char* name, const BYTE* data,      \
                                   LONG count, const char* text))                                    \
    X(Hidden, LogBytesValue,      (LONG level, LONG source, const char* name, LONG value,            \
                                   const BYTE* data, LONG count, const char* text))                  \
    X(Get,    get_LevelMask,      (LONG* mask))                                                      \
    X(Put,    put_LevelMask,      (LONG mask))                                                       \
    X(Method, ForwardWriterCall5, (LONG value))                                                      \
    X(Method, ForwardWriterCall6, (LONG value))  /* 15 */

// clang-format on

KE_INTERFACE(IKeDiagnosticLog, IDispatch, "4aa58acf-7236-49da-8e78-7cf0d05dfa90");
KE_INTERFACE(IKeDiagnosticLog2, IDispatch, "e7465373-d76c-4c90-8928-8dfc5494806d");
KE_INTERFACE(IKeDiagnosticLog3, IDispatch, "f209c33e-edc0-4c9b-a1a2-5fe6e0d23ec5");

struct IKeDiagnosticLogWrite : IUnknown {
    // Writes `count` bytes under the name "default" with the text "none"; the three middle
    // arguments have no effect.
    STDMETHOD(WriteDefaultBytes)
    (LONG mask, LONG unused1, LONG unused2, LONG unused3, const BYTE* data,
     LONG count) PURE;  // slot 3
    // Hands out the address of the log's two-word record.
    STDMETHOD(GetRecord)(void** record) PURE;  // slot 4
};
KE_DECLARE_INTERFACE_ID(IKeDiagnosticLogWrite, "532a2fc5-e225-489f-97b3-74849e15733b");
