#include "framework/diagnostic_log.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "framework/level_mask.h"
#include "framework/log_path.h"
#include "ke_common/errors/error_info.h"
#include "platform/atl/best_effort.h"
#include "platform/atl/com_text.h"
#include "platform/com/runtime.h"
#include "platform/win32/codepage.h"

namespace ke::framework {

namespace {

// A BSTR as narrow text for the library; a null BSTR stays a null pointer.
class NarrowText {
public:
    explicit NarrowText(BSTR text) : null_(text == nullptr) {
        if (text)
            text_ = win32::WideToUtf8(atl::BstrView(text));
    }
    // The pointer leads into this object. A temporary among a call's arguments lives until that
    // call returns, so the text is valid for exactly the one library call.
    const char* get() const noexcept { return null_ ? nullptr : text_.c_str(); }

private:
    bool null_;
    std::string text_;
};

// The bytes of dimension 1 of an array, whatever its element type; false when a bound or the
// data cannot be read.
bool CopyArrayBytes(SAFEARRAY* array, std::vector<BYTE>& out) {
    LONG lower = 0, upper = 0;
    if (!array || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper)))
        return false;
    // Widened before the subtraction, so extreme bounds cannot overflow a LONG. Bounds 0 and 9
    // give 10, and an empty array with bounds 0 and -1 gives 0, which is a valid result and not a
    // failure.
    const LONGLONG count = static_cast<LONGLONG>(upper) - lower + 1;
    if (count < 0)
        return false;
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data)))
        return false;
    out.resize(static_cast<std::size_t>(count));
    if (count > 0)
        std::memcpy(out.data(), data, out.size());
    SafeArrayUnaccessData(array);
    return true;
}

}  // namespace

HRESULT CDiagnosticLog::FinalConstruct() {
    writer_.Release();
    openedLog_.Release();
    record_[0] = -1;
    record_[1] = 0;
    return S_OK;
}

// Stops the log and shuts the manager down for a client that released the object without calling
// Close.
void CDiagnosticLog::FinalRelease() {
    Close();
}

STDMETHODIMP CDiagnosticLog::InterfaceSupportsErrorInfo(REFIID iid) {
    return (iid == IID_IKeDiagnosticLog || iid == IID_IKeDiagnosticLog2) ? S_OK : S_FALSE;
}

// Runs the call under the state lock, and only while a log is open. The callers convert their text
// and arrays inside the call, so a dropped line costs no conversion.
template <class Call>
void CDiagnosticLog::WithWriter(Call&& call) noexcept {
    atl::BestEffort([&] {
        std::lock_guard lock(StateLock());
        if (writer_)
            call(writer_.p);
    });
}

template <class Call>
HRESULT CDiagnosticLog::WithSettings(Call&& call) noexcept {
    try {
        std::lock_guard lock(StateLock());
        const HRESULT hr = settings_ ? call(settings_.p) : S_OK;
        // The log library's failure described as every failure of this interface is.
        return FAILED(hr) ? MakeHr(hr) : hr;
    } catch (...) {
        return S_OK;
    }
}

STDMETHODIMP CDiagnosticLog::Open(BSTR path) {
    atl::BestEffort([&] {
        const NarrowText narrow(path);
        const LogPath parts = SplitLogPath(narrow.get() ? narrow.get() : "");
        // The path is converted and split before the lock is taken, so writers on other threads
        // wait only for the library work.
        std::lock_guard lock(StateLock());
        CloseLocked();
        // The manager is tested as well as the result: when its initialisation answers a success
        // code other than S_OK, EnsureOutsideLog returns that code with no manager left.
        if (FAILED(EnsureOutsideLog()) || !manager_)
            return;
        CComPtr<IHeskLog> log;
        // From here a failure leaves the manager and its settings in place, so the level calls
        // work although the lines are still dropped.
        if (manager_->OpenLog(parts.fileName.c_str(), parts.folder.c_str(), &log) != S_OK || !log)
            return;
        openedLog_ = log;
        openedLog_->StartLog();
        openedLog_->QueryInterface(IID_IHeskLogWriter, reinterpret_cast<void**>(&writer_));
    });
    return S_OK;
}

// The caller holds the state lock. The log is stopped while it is still referenced, and the
// manager that opened it goes last. With nothing open this does nothing harmful, so Open can call
// it every time.
void CDiagnosticLog::CloseLocked() noexcept {
    if (openedLog_) {
        openedLog_->StopLog();
        openedLog_.Release();
    }
    writer_.Release();
    ReleaseManager();
}

STDMETHODIMP CDiagnosticLog::Close() {
    atl::BestEffort([&] {
        std::lock_guard lock(StateLock());
        CloseLocked();
    });
    return S_OK;
}

STDMETHODIMP CDiagnosticLog::WriteText(LONG level, BSTR name, BSTR text) {
    WithWriter([&](IHeskLogWriter* w) {
        w->PutText(LevelMask(level), source_, NarrowText(name).get(), NarrowText(text).get());
    });
    return S_OK;
}

// This call has no level: its line goes out with mask 1, the mask of level 1. WriteScope does the
// same and ignores its first argument.
STDMETHODIMP CDiagnosticLog::WriteValue(BSTR name, LONG value, BSTR text) {
    WithWriter([&](IHeskLogWriter* w) {
        w->PutValue(1, source_, NarrowText(name).get(), value, NarrowText(text).get());
    });
    return S_OK;
}

STDMETHODIMP CDiagnosticLog::WriteScope(LONG, BSTR name, LONG flag, BSTR text) {
    WithWriter([&](IHeskLogWriter* w) {
        w->PutScope(1, source_, NarrowText(name).get(), flag, NarrowText(text).get());
    });
    return S_OK;
}

// An array that cannot be read drops the whole line, while an empty one is still written, with a
// count of 0.
STDMETHODIMP CDiagnosticLog::WriteBytes(LONG level, BSTR name, SAFEARRAY* bytes, BSTR text) {
    WithWriter([&](IHeskLogWriter* w) {
        std::vector<BYTE> data;
        if (!CopyArrayBytes(bytes, data))
            return;
        w->PutBytes(LevelMask(level), source_, NarrowText(name).get(), data.data(),
                    static_cast<LONG>(data.size()), NarrowText(text).get());
    });
    return S_OK;
}

STDMETHODIMP CDiagnosticLog::WriteBytesValue(LONG level, BSTR name, LONG value, SAFEARRAY* bytes,
                                             BSTR text) {
    WithWriter([&](IHeskLogWriter* w) {
        std::vector<BYTE> data;
        if (!CopyArrayBytes(bytes, data))
            return;
        w->PutBytesValue(LevelMask(level), source_, NarrowText(name).get(), value, data.data(),
                         static_cast<LONG>(data.size()), NarrowText(text).get());
    });
    return S_OK;
}

STDMETHODIMP CDiagnosticLog::get_Level(LONG* level) {
    if (!level)
        return MakeHr(E_POINTER);
    WithSettings([&](IHeskLogSettings* s) {
        LONG mask = 0;
        if (SUCCEEDED(s->GetLevelMask(&mask)))
            *level = LevelFromMask(mask);
        return S_OK;
    });
    return S_OK;
}

// Sets the single bit of the level, replacing the whole mask: level 3 becomes mask 4, and level 0
// becomes mask 0.
STDMETHODIMP CDiagnosticLog::put_Level(LONG level) {
    return WithSettings([&](IHeskLogSettings* s) { return s->SetLevelMask(LevelMask(level)); });
}

// Goes to the settings interface, not the writer, so it needs the manager but no open log.
STDMETHODIMP CDiagnosticLog::ForwardWriterCall5(LONG value) {
    return WithSettings([&](IHeskLogSettings* s) { return s->SetOption5(value); });
}

STDMETHODIMP CDiagnosticLog::ForwardWriterCall6(LONG value) {
    return WithSettings([&](IHeskLogSettings* s) { return s->SetOption6(value); });
}

STDMETHODIMP CDiagnosticLog::LogText(LONG level, LONG, const char* name, const char* text) {
    WithWriter([&](IHeskLogWriter* w) { w->PutText(LevelMask(level), source_, name, text); });
    return S_OK;
}

STDMETHODIMP CDiagnosticLog::LogValue(LONG level, LONG, const char* name, LONG value,
                                      const char* text) {
    WithWriter(
        [&](IHeskLogWriter* w) { w->PutValue(LevelMask(level), source_, name, value, text); });
    return S_OK;
}

STDMETHODIMP CDiagnosticLog::LogScope(LONG level, LONG, const char* name, LONG leave,
                                      const char* text) {
    WithWriter(
        [&](IHeskLogWriter* w) { w->PutScope(LevelMask(level), source_, name, leave, text); });
    return S_OK;
}

STDMETHODIMP CDiagnosticLog::LogBytes(LONG level, LONG, const char* name, const BYTE* data,
                                      LONG count, const char* text) {
    WithWriter([&](IHeskLogWriter* w) {
        w->PutBytes(LevelMask(level), source_, name, data, count, text);
    });
    return S_OK;
}

STDMETHODIMP CDiagnosticLog::LogBytesValue(LONG level, LONG, const char* name, LONG value,
                                           const BYTE* data, LONG count, const char* text) {
    WithWriter([&](IHeskLogWriter* w) {
        w->PutBytesValue(LevelMask(level), source_, name, value, data, count, text);
    });
    return S_OK;
}

STDMETHODIMP CDiagnosticLog::get_LevelMask(LONG* mask) {
    if (!mask)
        return MakeHr(E_POINTER);
    return WithSettings([&](IHeskLogSettings* s) { return s->GetLevelMask(mask); });
}

// Takes a mask and not a level: 4 here is what put_Level stores for level 3.
STDMETHODIMP CDiagnosticLog::put_LevelMask(LONG mask) {
    return WithSettings([&](IHeskLogSettings* s) { return s->SetLevelMask(mask); });
}

// The mask goes to the library as it is, without LevelMask; the three numbers after it are
// ignored.
STDMETHODIMP CDiagnosticLog::WriteDefaultBytes(LONG mask, LONG, LONG, LONG, const BYTE* data,
                                               LONG count) {
    WithWriter(
        [&](IHeskLogWriter* w) { w->PutBytes(mask, source_, "default", data, count, "none"); });
    return S_OK;
}

STDMETHODIMP CDiagnosticLog::GetRecord(void** record) {
    if (!record)
        return MakeHr(E_POINTER);
    *record = record_;
    return S_OK;
}

}  // namespace ke::framework
