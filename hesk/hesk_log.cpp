/*
 * Turns calls on an opened log into lines of its file. The Put methods each pack their arguments
 * into a LineFields and share one path, which filters by started state and level mask, checks the
 * byte arguments, then formats and appends. Start, stop and event lines bypass the mask and are
 * best effort, so a failed append does not change the result the caller sees. Init must come
 * first, because the other methods use the settings and file it hands over.
 */
#include "hesk/hesk_log.h"

#include "hesk/test_hooks.h"
#include "platform/atl/best_effort.h"

namespace hesk {

void CHeskLog::Init(std::shared_ptr<SharedSettings> settings,
                    std::unique_ptr<LogFile> file) noexcept {
    settings_ = std::move(settings);
    file_ = std::move(file);
}

STDMETHODIMP CHeskLog::StartLog() {
    TraceCall("StartLog");
    // The exchange lets just one of several concurrent callers write the START line; the others
    // get S_FALSE.
    if (started_.exchange(true))
        return S_FALSE;
    ke::atl::BestEffort([&] {
        file_->Append(FormatEventLine("START", "file=" + EscapeField(file_->Path().c_str())));
    });
    return S_OK;
}

STDMETHODIMP CHeskLog::StopLog() {
    TraceCall("StopLog");
    if (!started_.load())
        return S_FALSE;
    ke::atl::BestEffort([&] { file_->Append(FormatEventLine("STOP")); });
    started_.store(false);
    return S_OK;
}

void CHeskLog::WriteEvent(std::string_view kind, std::string_view detail) noexcept {
    if (!started_.load())
        return;
    ke::atl::BestEffort([&] { file_->Append(FormatEventLine(kind, detail)); });
}

HRESULT CHeskLog::Put(const LineFields& fields) noexcept {
    if (!started_.load())
        return S_FALSE;
    // With a level mask of 6, a line of mask 2 passes and one of mask 8 is dropped. The initial -1
    // has all bits set, so it drops only mask 0.
    if ((fields.mask & settings_->levelMask.load()) == 0)
        return S_FALSE;
    // Null data is accepted with a count of 0. A filtered line has already returned S_FALSE, so
    // its byte arguments go unchecked.
    if (fields.count < 0 || (fields.count > 0 && !fields.data))
        return E_INVALIDARG;
    try {
        file_->Append(FormatWriteLine(fields));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
    return S_OK;
}

STDMETHODIMP CHeskLog::PutText(LONG mask, LONG source, const char* name, const char* text) {
    return Put({LineKind::kText, mask, source, name, text});
}

STDMETHODIMP CHeskLog::PutValue(LONG mask, LONG source, const char* name, LONG value,
                                const char* text) {
    return Put({LineKind::kValue, mask, source, name, text, value});
}

STDMETHODIMP CHeskLog::PutScope(LONG mask, LONG source, const char* name, LONG flag,
                                const char* text) {
    return Put({LineKind::kScope, mask, source, name, text, flag});
}

STDMETHODIMP CHeskLog::PutBytes(LONG mask, LONG source, const char* name, const BYTE* data,
                                LONG count, const char* text) {
    return Put({LineKind::kBytes, mask, source, name, text, 0, data, count});
}

STDMETHODIMP CHeskLog::PutBytesValue(LONG mask, LONG source, const char* name, LONG value,
                                     const BYTE* data, LONG count, const char* text) {
    return Put({LineKind::kBytesValue, mask, source, name, text, value, data, count});
}

}  // namespace hesk
