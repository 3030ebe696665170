/*
 * Forwards log lines to the writer of an outside COM library, and brings that library's manager up
 * and down. The write methods take the state lock themselves and silently drop the line while no
 * writer is set. EnsureOutsideLog and ReleaseManager do not lock: the caller holds the mutex,
 * which is not recursive, so it must not log through this object meanwhile.
 */
#include "framework/logger.h"

#include <mutex>

#include "framework/machine_setting.h"
#include "ke_common/errors/hresults.h"
#include "platform/win32/registry.h"

namespace ke::framework {

void CLogger::LogLine(LONG level, const char* category, const char* text) {
    std::lock_guard lock(stateLock_);
    if (writer_)
        writer_->PutText(level, source_, category, text);
}

void CLogger::Log(LONG level, const CLogEntry& entry) {
    std::lock_guard lock(stateLock_);
    if (writer_)
        writer_->PutText(level, source_, "default", entry.CText());
}

// The third argument is ignored; className stands as the category.
void CLogger::LogAs(LONG level, const char* className, LONG, const CLogEntry& entry) {
    std::lock_guard lock(stateLock_);
    if (writer_)
        writer_->PutText(level, source_, className, entry.CText());
}

HRESULT CLogger::LoadLibraryAndCreateManager() {
    // The folder of the library from the settings: a 256-byte buffer, 255 of it offered.
    const MachineSetting folder =
        ReadMachineSetting(kSettingsKey, kSettingsValue, win32::KEY_READ, 256, 255);
    if (folder.failure != MachineSetting::Failure::kNone)
        return KE_E_HESK_NOT_FOUND;

    std::string path = folder.text;
    // "C:\Logs" and "C:\Logs\" both end up as "C:\Logs\Hesk.dll".
    if (path.empty() || path.back() != '\\')
        path += '\\';
    path += kLibraryName;
    // Loaded before the earlier reference is dropped, so the count of a library already in use
    // does not reach zero in between.
    win32::HMODULE module = win32::LoadLibraryA(path.c_str());
    if (!module)
        return KE_E_HESK_LOAD_FAILED;
    // A library loaded by an earlier Open keeps one load reference, not one per Open.
    if (module_)
        win32::FreeLibrary(module_);
    module_ = module;

    getClassObject_ = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(
        win32::GetProcAddress(module_, "DllGetClassObject"));
    CComPtr<IClassFactory> factory;
    if (!getClassObject_ ||
        FAILED(getClassObject_(CLSID_HeskLogManager, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory))) ||
        !factory)
        return KE_E_HESK_NO_FACTORY;
    HRESULT hr =
        factory->CreateInstance(nullptr, IID_IHeskLogManager, reinterpret_cast<void**>(&manager_));
    // EnsureOutsideLog calls through manager_ after any success code, so success with a null
    // pointer becomes a failure.
    if (SUCCEEDED(hr) && !manager_)
        hr = E_NOINTERFACE;
    return hr;
}

HRESULT CLogger::EnsureOutsideLog() {
    if (manager_)
        return S_OK;
    HRESULT hr = LoadLibraryAndCreateManager();
    if (FAILED(hr)) {
        manager_.Release();
        return hr;
    }
    hr = manager_->Initialize();
    // Even a success code such as S_FALSE undoes the load and is returned as it is, so callers
    // must compare with S_OK.
    if (hr != S_OK) {
        // The manager's code lies in the library, so it is released before the unload.
        manager_.Release();
        getClassObject_ = nullptr;
        const BOOL unloaded = win32::FreeLibrary(std::exchange(module_, nullptr));
        return unloaded ? hr : KE_E_HESK_UNLOAD_FAILED;
    }
    return manager_->QueryInterface(IID_IHeskLogSettings, reinterpret_cast<void**>(&settings_));
}

void CLogger::ReleaseManager() {
    settings_.Release();
    // Any result but S_OK keeps the manager, and the next EnsureOutsideLog returns early with it.
    if (manager_ && manager_->Uninitialize() == S_OK)
        manager_.Release();
}

}  // namespace ke::framework
