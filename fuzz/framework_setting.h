// The setting that the newer subsystems' fuzz targets share: a scratch folder of the process's
// own holding the settings file, and a framework with the host's test broker, made once per
// process. The settings file holds the given "Oxlet A" lines (test keys).
//
// The setting and the objects a target keeps across inputs are never destroyed: at exit they
// would outlive the registries of the platform layer that they release into.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/framework.h"
#include "fuzz/input_file.h"
#include "host/test_broker.h"
#include "platform/atl/com_object.h"
#include "platform/atl/com_ptr.h"
#include "platform/win32/native_path.h"
#include "typelib/framework.h"

namespace ke::fuzz {

class FrameworkSetting {
public:
    // The process's one setting, made at the first call.
    static FrameworkSetting& Get(const std::string& settingLines) {
        static FrameworkSetting* const setting = new FrameworkSetting(settingLines);
        return *setting;
    }

private:
    explicit FrameworkSetting(const std::string& settingLines) : folder_(ProcessFolder()) {
        const std::filesystem::path settings = folder_ / "registry.reg";
        std::ofstream(settings, std::ios::binary)
            << "Windows Registry Editor Version 5.00\n\n"
               "[HKEY_LOCAL_MACHINE\\Software\\Omrik\\ZOR\\Oxlet A]\n"
            << settingLines;
        ::setenv("KE_REGISTRY_FILE", settings.c_str(), 1);
        broker_ = host::CTestBroker::Create();
        if (FAILED(atl::CreateObject<CFramework, IKeFramework>(framework_)))
            std::abort();
        broker_->SetFramework(framework_);
        if (FAILED(framework_.TryAs<ISetSubsystemAccess>()->SetSubsystemAccess(broker_)))
            std::abort();
    }

public:
    FrameworkSetting(const FrameworkSetting&) = delete;
    FrameworkSetting& operator=(const FrameworkSetting&) = delete;

    ISubsystemAccess* broker() const { return broker_; }
    IKeFramework* framework() const { return framework_; }
    // The process's scratch folder (native form), reused by every input.
    const std::filesystem::path& folder() const { return folder_; }

    // The system's form of a native path.
    static std::wstring SystemPath(const std::filesystem::path& path) {
        return win32::FromNativePath(path.string());
    }

    // Keeps an object for the rest of the process (see above).
    template <class T>
    static T* Keep(CComPtr<T>& object) {
        return object.Detach();
    }

private:
    std::filesystem::path folder_;
    CComPtr<CComObject<host::CTestBroker>> broker_;
    CComPtr<IKeFramework> framework_;
};

// Writes bytes to a file in place of what it held.
inline void WriteFile(const std::filesystem::path& path, const std::uint8_t* data,
                      std::size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace ke::fuzz
