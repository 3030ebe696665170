// The diagnostic log: the client-facing dual interfaces and the internal write interface that
// every object's log client holds. Levels are 1 to 32; the log turns level n into the mask
// 1 << (n - 1).
#pragma once

#include "platform/atl/dispatch_table.h"
#include "platform/com/automation.h"

struct IKeDiagnosticLog : IDispatch {
    STDMETHOD(Open)(BSTR path) PURE;  // slot 7
    STDMETHOD(Close)() PURE;          // slot 8
};
KE_DECLARE_INTERFACE_ID(IKeDiagnosticLog, "4aa58acf-7236-49da-8e78-7cf0d05dfa90");

struct IKeDiagnosticLog2 : IDispatch {
    STDMETHOD(WriteText)(LONG level, BSTR name, BSTR text) PURE;                     // 7
    STDMETHOD(WriteValue)(BSTR name, LONG value, BSTR text) PURE;                    // 8
    STDMETHOD(WriteScope)(LONG unused, BSTR name, LONG flag, BSTR text) PURE;        // 9
    STDMETHOD(WriteBytes)(LONG level, BSTR name, SAFEARRAY* bytes, BSTR text) PURE;  // 10
    STDMETHOD(WriteBytesValue)
    (LONG level, BSTR name, LONG value, SAFEARRAY* bytes,
     BSTR text) PURE;                                // 11
    STDMETHOD(get_Level)(LONG* level) PURE;          // 12
    STDMETHOD(put_Level)(LONG level) PURE;           // 13
    STDMETHOD(ForwardWriterCall5)(LONG value) PURE;  // 14
    STDMETHOD(ForwardWriterCall6)(LONG value) PURE;  // 15
};
KE_DECLARE_INTERFACE_ID(IKeDiagnosticLog2, "e7465373-d76c-4c90-8928-8dfc5494806d");

// The structured writes of the log clients. `source` is the client's source number; the log
// passes its own source word on instead. Texts are narrow (UTF-8).
struct IKeDiagnosticLog3 : IDispatch {
    STDMETHOD(LogText)(LONG level, LONG source, const char* name, const char* text) PURE;  // 7
    STDMETHOD(LogValue)
    (LONG level, LONG source, const char* name, LONG value,
     const char* text) PURE;  // 8
    STDMETHOD(LogScope)
    (LONG level, LONG source, const char* name, LONG leave,
     const char* text) PURE;  // 9
    STDMETHOD(LogBytes)
    (LONG level, LONG source, const char* name, const BYTE* data, LONG count,
     const char* text) PURE;  // 10
    STDMETHOD(LogBytesValue)
    (LONG level, LONG source, const char* name, LONG value, const BYTE* data, LONG count,
     const char* text) PURE;                         // 11
    STDMETHOD(get_LevelMask)(LONG* mask) PURE;       // 12
    STDMETHOD(put_LevelMask)(LONG mask) PURE;        // 13
    STDMETHOD(ForwardWriterCall5)(LONG value) PURE;  // 14
    STDMETHOD(ForwardWriterCall6)(LONG value) PURE;  // 15
};
KE_DECLARE_INTERFACE_ID(IKeDiagnosticLog3, "f209c33e-edc0-4c9b-a1a2-5fe6e0d23ec5");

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

KE_DISPATCH_TABLE(IKeDiagnosticLog, KE_DISP_METHOD(IKeDiagnosticLog, Open),
                  KE_DISP_METHOD(IKeDiagnosticLog, Close));
KE_DISPATCH_TABLE(IKeDiagnosticLog2, KE_DISP_METHOD(IKeDiagnosticLog2, WriteText),
                  KE_DISP_METHOD(IKeDiagnosticLog2, WriteValue),
                  KE_DISP_METHOD(IKeDiagnosticLog2, WriteScope),
                  KE_DISP_METHOD(IKeDiagnosticLog2, WriteBytes),
                  KE_DISP_METHOD(IKeDiagnosticLog2, WriteBytesValue),
                  KE_DISP_GET(IKeDiagnosticLog2, get_Level),
                  KE_DISP_PUT(IKeDiagnosticLog2, put_Level),
                  KE_DISP_METHOD(IKeDiagnosticLog2, ForwardWriterCall5),
                  KE_DISP_METHOD(IKeDiagnosticLog2, ForwardWriterCall6));
// The structured writes take narrow texts and raw bytes, which no script can pass: only the
// mask and the forwarded calls are reachable by name.
KE_DISPATCH_TABLE(IKeDiagnosticLog3, KE_DISP_GET(IKeDiagnosticLog3, get_LevelMask),
                  KE_DISP_PUT(IKeDiagnosticLog3, put_LevelMask),
                  KE_DISP_METHOD(IKeDiagnosticLog3, ForwardWriterCall5),
                  KE_DISP_METHOD(IKeDiagnosticLog3, ForwardWriterCall6));
