/*
 * Opens logs for callers that have initialised the manager and keeps a reference to each, so that
 * option changes can reach them. One lock guards the initialise count and the list of logs. The
 * level mask lies outside it, as an atomic in settings shared with the logs, so a change applies
 * at once to logs already open.
 */
#include "hesk/hesk_manager.h"

#include <string>

#include "hesk/test_hooks.h"
#include "platform/win32/native_path.h"

namespace hesk {

HRESULT CHeskLogManager::FinalConstruct() {
    TraceCall("CreateInstance");
    return ShouldFail("CreateInstance") ? E_FAIL : S_OK;
}

STDMETHODIMP CHeskLogManager::Initialize() {
    TraceCall("Initialize");
    if (ShouldFail("Initialize"))
        return E_FAIL;
    std::lock_guard guard(lock_);
    ++initialized_;
    return S_OK;
}

STDMETHODIMP CHeskLogManager::OpenLog(const char* fileName, const char* folder, IHeskLog** log) {
    try {
        TraceCall(std::string("OpenLog\t") + (fileName ? fileName : "") + "\t" +
                  (folder ? folder : ""));
        if (!log)
            return E_POINTER;
        *log = nullptr;
        if (ShouldFail("OpenLog"))
            return E_FAIL;
        if (!fileName || !*fileName)
            return E_INVALIDARG;
        std::lock_guard guard(lock_);
        if (initialized_ == 0)
            return E_UNEXPECTED;

        auto file = std::make_unique<LogFile>();
        // The parts are joined as they are, so the folder must bring its own trailing separator:
        // "logs/" and "a.txt" give "logs/a.txt".
        const std::string path = std::string(folder ? folder : "") + fileName;
        // The file is opened before the log object is made, so a path that cannot be opened adds
        // nothing to the list.
        HRESULT hr = file->Open(ke::win32::ToNativePathForCreate(path));
        if (FAILED(hr))
            return hr;

        CComPtr<CComObject<CHeskLog>> created;
        hr = ke::atl::CreateObject<CHeskLog>(created);
        if (FAILED(hr))
            return hr;
        created->Init(settings_, std::move(file));
        logs_.push_back(created);
        // The caller gets a reference of its own, besides the one in the list, and so may keep the
        // log after the manager lets go.
        return created->QueryInterface(IID_IHeskLog, reinterpret_cast<void**>(log));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

STDMETHODIMP CHeskLogManager::Uninitialize() {
    TraceCall("Uninitialize");
    if (ShouldFail("Uninitialize"))
        return E_FAIL;
    // Declared outside the locked block so that the references are dropped after the lock is
    // released; destroying a log then never happens under it.
    std::vector<CComPtr<CComObject<CHeskLog>>> released;
    {
        std::lock_guard guard(lock_);
        if (initialized_ == 0)
            return E_UNEXPECTED;
        // After two Initialize calls the first Uninitialize leaves the count at 1 and the logs
        // listed; the second reaches 0 and empties the list.
        if (--initialized_ == 0)
            released.swap(logs_);
    }
    return S_OK;
}

STDMETHODIMP CHeskLogManager::GetLevelMask(LONG* mask) {
    TraceCall("GetLevelMask");
    if (!mask)
        return E_POINTER;
    *mask = settings_->levelMask.load();
    return S_OK;
}

STDMETHODIMP CHeskLogManager::SetLevelMask(LONG mask) {
    TraceCall("SetLevelMask\t" + std::to_string(mask));
    settings_->levelMask.store(mask);
    return S_OK;
}

HRESULT CHeskLogManager::SetOption(const char* kind, LONG value) {
    try {
        const std::string detail = "value=" + std::to_string(value);
        TraceCall(std::string(kind) + "\t" + std::to_string(value));
        std::lock_guard guard(lock_);
        // The lock keeps the list unchanged during the walk. Logs that are not started ignore the
        // event.
        for (auto& log : logs_)
            log->WriteEvent(kind, detail);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

STDMETHODIMP CHeskLogManager::SetOption5(LONG value) {
    return SetOption("OPTION5", value);
}
STDMETHODIMP CHeskLogManager::SetOption6(LONG value) {
    return SetOption("OPTION6", value);
}

}  // namespace hesk
