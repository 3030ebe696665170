// One opened log file of the stand-in: started and stopped by the diagnostic log, written
// through IHeskLogWriter. Lines are dropped while the log is not started and when their mask
// shares no bit with the level mask of the manager that opened it.
#pragma once

#include <atomic>
#include <memory>

#include "hesk/log_file.h"
#include "hesk/log_format.h"
#include "platform/atl/com_object.h"
#include "platform/atl/object_root.h"
#include "typelib/hesk.h"

namespace hesk {

// The settings a manager shares with the logs it opened (they may outlive it).
struct SharedSettings {
    std::atomic<LONG> levelMask{-1};
};

class CHeskLog : public CComObjectRootEx<CComMultiThreadModel>,
                 public IHeskLog,
                 public IHeskLogWriter {
public:
    BEGIN_COM_MAP(CHeskLog)
    COM_INTERFACE_ENTRY(IHeskLog)
    COM_INTERFACE_ENTRY(IHeskLogWriter)
    END_COM_MAP()

    void Init(std::shared_ptr<SharedSettings> settings, std::unique_ptr<LogFile> file) noexcept;

    STDMETHOD(StartLog)() override;
    STDMETHOD(StopLog)() override;

    STDMETHOD(PutText)(LONG mask, LONG source, const char* name, const char* text) override;
    STDMETHOD(PutValue)
    (LONG mask, LONG source, const char* name, LONG value, const char* text) override;
    STDMETHOD(PutScope)
    (LONG mask, LONG source, const char* name, LONG flag, const char* text) override;
    STDMETHOD(PutBytes)
    (LONG mask, LONG source, const char* name, const BYTE* data, LONG count,
     const char* text) override;
    STDMETHOD(PutBytesValue)
    (LONG mask, LONG source, const char* name, LONG value, const BYTE* data, LONG count,
     const char* text) override;

    // Writes an event line (OPTION5, ...) when the log is started.
    void WriteEvent(std::string_view kind, std::string_view detail) noexcept;

private:
    HRESULT Put(const LineFields& fields) noexcept;

    std::shared_ptr<SharedSettings> settings_;
    std::unique_ptr<LogFile> file_;
    std::atomic<bool> started_{false};
};

}  // namespace hesk
