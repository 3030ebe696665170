// An in-process server loaded as a client loads it: dlopen, then its two exports.
#pragma once

#include <string>

#include "platform/com/unknown.h"

namespace ke::host {

class ServerLibrary {
public:
    // Loads the library at a native path; throws std::runtime_error with dlerror's text when
    // it cannot be loaded or lacks an export.
    explicit ServerLibrary(const std::string& nativePath);
    ~ServerLibrary();
    ServerLibrary(const ServerLibrary&) = delete;
    ServerLibrary& operator=(const ServerLibrary&) = delete;

    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) const {
        return getClassObject_(clsid, iid, out);
    }
    HRESULT CanUnloadNow() const { return canUnloadNow_(); }
    // Creates an instance through the class factory.
    HRESULT CreateInstance(REFCLSID clsid, REFIID iid, void** out) const;

    const std::string& Path() const noexcept { return path_; }

private:
    std::string path_;
    void* handle_ = nullptr;
    PFN_DllGetClassObject getClassObject_ = nullptr;
    PFN_DllCanUnloadNow canUnloadNow_ = nullptr;
};

}  // namespace ke::host
