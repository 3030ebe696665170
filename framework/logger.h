// The diagnostic log's hold on the outside log library: the loaded library, its manager and
// settings, and the writer of the opened log. Every write holds the state lock while it calls
// the writer; Open and Close (in CDiagnosticLog) replace the pointers under the same lock, so a
// write never meets a pointer being released. A plain mutex, not a reader-writer lock: under
// steady logging from several threads readers would starve Open and Close (the library
// serialises its file writes anyway).
#pragma once

#include <mutex>

#include "ke_common/log/hesk_interface.h"
#include "platform/atl/com_ptr.h"
#include "platform/win32/module.h"
#include "typelib/hesk.h"

namespace ke::framework {

class CLogger : public IHeskInterface {
public:
    // The settings key and value that name the folder of the library, and its file name.
    static constexpr const char* kSettingsKey = "SOFTWARE\\Omrik\\ZOR\\Hesk";
    static constexpr const char* kSettingsValue = "InstallationPath";
    static constexpr const char* kLibraryName = "Hesk.dll";

    CLogger() = default;
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;
    virtual ~CLogger() = default;

    // IHeskInterface: straight to the writer, the level passed as the mask unconverted
    // (category "default" for Log). Nothing in the system calls these.
    void LogLine(LONG level, const char* category, const char* text) override;
    void Log(LONG level, const CLogEntry& entry) override;
    void LogAs(LONG level, const char* className, LONG instance, const CLogEntry& entry) override;

protected:
    // Loads the library and creates and initialises its manager when none is held; the state
    // lock must be held. S_OK when a manager is held afterwards.
    HRESULT EnsureOutsideLog();
    // Releases settings and manager (Uninitialize first); the library stays loaded. State
    // lock held.
    void ReleaseManager();

    std::mutex& StateLock() noexcept { return stateLock_; }

    CComPtr<IHeskLogManager> manager_;
    CComPtr<IHeskLogSettings> settings_;
    CComPtr<IHeskLogWriter> writer_;
    const LONG source_ = 32;

private:
    HRESULT LoadLibraryAndCreateManager();

    std::mutex stateLock_;
    win32::HMODULE module_ = nullptr;
    HRESULT (*getClassObject_)(REFCLSID, REFIID, void**) = nullptr;
};

}  // namespace ke::framework
