// The diagnostic log (coclass KeDiagnosticLog): forwards every line to the outside log
// library, turning the system's levels into the library's level masks. It logs nothing of its
// own. Until Open, and after Close, every line is dropped.
//
// Open, Close and every write hold the logger's state lock, so writes on other threads never
// meet a half-replaced library state.
#pragma once

#include "framework/logger.h"
#include "ke_common/objects/subsystem_access_impl.h"
#include "platform/atl/co_class.h"
#include "platform/atl/dispatch_impl.h"
#include "platform/atl/object_root.h"
#include "typelib/dispatch/diagnostic_log.h"
#include "typelib/ids.h"

class CDiagnosticLog
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CDiagnosticLog, &CLSID_KeDiagnosticLog>,
      public ISupportErrorInfo,
      public ISetSubsystemAccessImpl,
      public IDispatchImpl<IKeDiagnosticLog, &IID_IKeDiagnosticLog, &LIBID_KeFrameworkLib>,
      public IDispatchImpl<IKeDiagnosticLog2, &IID_IKeDiagnosticLog2, &LIBID_KeFrameworkLib>,
      public IDispatchImpl<IKeDiagnosticLog3, &IID_IKeDiagnosticLog3, &LIBID_KeFrameworkLib>,
      public ke::framework::CLogger,
      public IKeDiagnosticLogWrite {
public:
    BEGIN_COM_MAP(CDiagnosticLog)
    COM_INTERFACE_ENTRY(IKeDiagnosticLog)
    COM_INTERFACE_ENTRY(IKeDiagnosticLog2)
    COM_INTERFACE_ENTRY(IKeDiagnosticLog3)
    COM_INTERFACE_ENTRY2(IDispatch, IKeDiagnosticLog)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ISetSubsystemAccess)
    COM_INTERFACE_ENTRY(IKeDiagnosticLogWrite)
    END_COM_MAP()

    HRESULT FinalConstruct();
    void FinalRelease();

    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID iid) override;

    // IKeDiagnosticLog
    STDMETHOD(Open)(BSTR path) override;
    STDMETHOD(Close)() override;

    // IKeDiagnosticLog2: no log open, the writes do nothing; no settings, the level calls
    // do nothing.
    STDMETHOD(WriteText)(LONG level, BSTR name, BSTR text) override;
    STDMETHOD(WriteValue)(BSTR name, LONG value, BSTR text) override;
    STDMETHOD(WriteScope)(LONG unused, BSTR name, LONG flag, BSTR text) override;
    STDMETHOD(WriteBytes)(LONG level, BSTR name, SAFEARRAY* bytes, BSTR text) override;
    STDMETHOD(WriteBytesValue)
    (LONG level, BSTR name, LONG value, SAFEARRAY* bytes, BSTR text) override;
    STDMETHOD(get_Level)(LONG* level) override;
    STDMETHOD(put_Level)(LONG level) override;
    // Shared by IKeDiagnosticLog2 and IKeDiagnosticLog3 (the same slots in both).
    STDMETHOD(ForwardWriterCall5)(LONG value) override;
    STDMETHOD(ForwardWriterCall6)(LONG value) override;

    // IKeDiagnosticLog3: the client's source number is replaced by the log's own.
    STDMETHOD(LogText)(LONG level, LONG source, const char* name, const char* text) override;
    STDMETHOD(LogValue)
    (LONG level, LONG source, const char* name, LONG value, const char* text) override;
    STDMETHOD(LogScope)
    (LONG level, LONG source, const char* name, LONG leave, const char* text) override;
    STDMETHOD(LogBytes)
    (LONG level, LONG source, const char* name, const BYTE* data, LONG count,
     const char* text) override;
    STDMETHOD(LogBytesValue)
    (LONG level, LONG source, const char* name, LONG value, const BYTE* data, LONG count,
     const char* text) override;
    STDMETHOD(get_LevelMask)(LONG* mask) override;
    STDMETHOD(put_LevelMask)(LONG mask) override;

    // IKeDiagnosticLogWrite
    STDMETHOD(WriteDefaultBytes)
    (LONG mask, LONG unused1, LONG unused2, LONG unused3, const BYTE* data, LONG count) override;
    STDMETHOD(GetRecord)(void** record) override;

private:
    void CloseLocked() noexcept;
    template <class Call>
    void WithWriter(Call&& call) noexcept;
    template <class Call>
    HRESULT WithSettings(Call&& call) noexcept;

    CComPtr<IHeskLog> openedLog_;
    LONG record_[2] = {-1, 0};
};
