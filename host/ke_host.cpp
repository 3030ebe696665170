// The sample host: loads the server as a client does, creates the framework, hands it the
// broker, opens the diagnostic log and writes a few lines to it.
//
//   ke_host [log file]
//
// The server is taken from $KE_FRAMEWORK_LIB_DIR, else from ../lib beside the program. When
// KE_REGISTRY_FILE is not set (or empty), the host writes a settings file of its own in a temporary
// folder that names that folder as the log library's.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "host/server_library.h"
#include "host/settings_file.h"
#include "host/test_broker.h"
#include "ke_common/hresults.h"
#include "platform/atl/com_bstr.h"
#include "platform/atl/safe_array.h"
#include "platform/com/runtime.h"
#include "platform/win32/codepage.h"
#include "typelib/framework.h"
#include "typelib/ids.h"

namespace fs = std::filesystem;

namespace {

fs::path ProgramFolder() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : self.parent_path();
}

std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

std::string Narrow(BSTR text) {
    return text ? ke::win32::WideToUtf8(std::wstring_view(text, SysStringLen(text))) : "";
}

std::string ErrorDescription() {
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return "(no error information)";
    CComBSTR description;
    info->GetDescription(&description);
    return Narrow(description);
}

void Check(HRESULT hr, const char* what) {
    if (FAILED(hr))
        throw std::runtime_error(std::string(what) + " failed: " + Hex(hr));
}

int Run(int argc, char** argv) {
    const char* libDirSetting = std::getenv("KE_FRAMEWORK_LIB_DIR");
    const fs::path libDir =
        fs::absolute(libDirSetting && *libDirSetting ? fs::path(libDirSetting)
                                                     : ProgramFolder() / ".." / "lib")
            .lexically_normal();

    const fs::path workDir = fs::temp_directory_path() / ("ke_host-" + std::to_string(getpid()));
    fs::create_directories(workDir);
    const fs::path logFile = argc > 1 ? fs::absolute(argv[1]) : workDir / "ke_host.log";

    // An empty KE_REGISTRY_FILE counts as unset, as the settings store reads it.
    const char* givenSettings = std::getenv("KE_REGISTRY_FILE");
    if (!givenSettings || !*givenSettings) {
        const fs::path settings = workDir / "registry.reg";
        ke::host::HostSettings values;
        values.logLibraryFolder = libDir.string();
        ke::host::WriteSettingsFile(settings, values);
        setenv("KE_REGISTRY_FILE", settings.c_str(), 1);
        std::cout << "Settings file:      " << settings.string() << "\n";
    } else {
        std::cout << "Settings file:      " << givenSettings << " (given)\n";
    }

    const ke::host::ServerLibrary server((libDir / "libke_framework_impl.so").string());
    std::cout << "Server loaded:      " << server.Path() << "\n";

    // A framework without a broker refuses its services with a catalog text.
    {
        CComPtr<IKeFramework> lonely;
        Check(server.CreateInstance(CLSID_KeFramework, IID_IKeFramework,
                                    reinterpret_cast<void**>(&lonely)),
              "Creating KeFramework");
        CComPtr<IKeDiagnosticLog> log;
        const HRESULT hr = lonely->get_KeDiagnosticLog(&log);
        std::cout << "Without a broker:   get_KeDiagnosticLog -> " << Hex(hr) << " \""
                  << ErrorDescription() << "\"\n";
    }

    auto broker = ke::host::CTestBroker::Create();
    CComPtr<IKeFramework> framework;
    Check(server.CreateInstance(CLSID_KeFramework, IID_IKeFramework,
                                reinterpret_cast<void**>(&framework)),
          "Creating KeFramework");
    broker->SetFramework(framework);
    CComPtr<ISetSubsystemAccess> access;
    Check(framework->QueryInterface(&access.p), "QueryInterface(ISetSubsystemAccess)");
    Check(access->SetSubsystemAccess(broker), "SetSubsystemAccess");
    std::cout << "Framework created:  KeFramework with the host's broker\n";

    CComPtr<IKeDiagnosticLog> log;
    Check(framework->get_KeDiagnosticLog(&log), "get_KeDiagnosticLog");
    // The system works with Windows-shape paths.
    const std::wstring logPath = ke::win32::Utf8ToWide(ke::host::WindowsShape(logFile.string()));
    Check(log->Open(CComBSTR(logPath)), "Open");
    CComPtr<IKeDiagnosticLog2> log2;
    Check(log->QueryInterface(&log2.p), "QueryInterface(IKeDiagnosticLog2)");
    log2->WriteText(3, CComBSTR(L"ke_host"), CComBSTR(L"Hello from the sample host"));
    log2->WriteValue(CComBSTR(L"ke_host"), 42, CComBSTR(L"The answer"));
    CComSafeArray<BYTE> bytes(4, 1);
    for (LONG i = 1; i <= 4; ++i)
        bytes.SetAt(i, static_cast<BYTE>(0xA0 + i));
    log2->WriteBytes(3, CComBSTR(L"ke_host"), bytes, CComBSTR(L"Four bytes"));
    std::cout << "Log lines written:  3 (text, value, bytes)\n";

    CComPtr<IKeFramework3> framework3;
    Check(framework->QueryInterface(&framework3.p), "QueryInterface(IKeFramework3)");
    CComPtr<IKeZipStorage> zip;
    const HRESULT zipHr = framework3->get_KeZipStorage(&zip);
    std::cout << "Zip storage:        get_KeZipStorage -> " << Hex(zipHr) << " \""
              << ErrorDescription() << "\"\n";
    framework3.Release();

    log->Close();
    log.Release();
    log2.Release();
    access.Release();
    framework.Release();
    broker->Clear();
    broker.Release();
    std::cout << "DllCanUnloadNow:    " << (server.CanUnloadNow() == S_OK ? "S_OK" : "S_FALSE")
              << "\n";

    std::cout << "Log file:           " << logFile.string() << "\n";
    std::ifstream written(logFile);
    for (std::string line; std::getline(written, line);)
        std::cout << "  | " << line << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "ke_host: " << e.what() << "\n";
        return 1;
    }
}
