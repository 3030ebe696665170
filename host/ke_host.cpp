// The sample host: loads the server as a client does, creates the framework, hands it the
// broker, opens the diagnostic log and writes a few lines to it, reads the product
// configuration, and writes and lists a zip storage. Its broker also hands out the host's
// product-information and connection features; when KE_DEMO_PACKAGES names a folder of data
// packages (as `make demo` does), the host makes the typical request of data package access
// on it.
//
//   ke_host [log file]
//   ke_host --help
//
// The server is taken from $KE_FRAMEWORK_LIB_DIR, else from ../lib/ke_framework beside the
// program (where an installed copy keeps it), else from ../lib (the build tree). When
// KE_REGISTRY_FILE is not set (or empty), the host writes a settings file of its own in a temporary
// folder that names that folder as the log library's. The temporary folder is removed on exit.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "host/demo_output.h"
#include "host/demo_selection.h"
#include "host/server_library.h"
#include "host/settings_file.h"
#include "host/test_broker.h"
#include "ke_common/errors/hresults.h"
#include "platform/atl/com_bstr.h"
#include "platform/atl/com_text.h"
#include "platform/atl/safe_array.h"
#include "platform/com/runtime.h"
#include "platform/win32/codepage.h"
#include "typelib/configuration.h"
#include "typelib/framework.h"
#include "typelib/storage_factories.h"
#include "typelib/ids.h"

namespace fs = std::filesystem;

namespace {

using ke::host::Check;
using ke::host::ErrorDescription;
using ke::host::Hex;
using ke::host::ListStorage;
using ke::host::Narrow;

fs::path ProgramFolder() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : self.parent_path();
}

void WriteDemoConfiguration(const fs::path& file) {
    std::ofstream(file)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<OxletConfiguration>\n"
           "  <Product><Name>Sample host product</Name><Build>42</Build></Product>\n"
           "</OxletConfiguration>\n";
}

// The product configuration: beside the server, else in the install folder.
void ShowProductConfiguration(IKeFramework* framework) {
    CComPtr<IKeFramework2> framework2;
    Check(framework->QueryInterface(&framework2.p), "QueryInterface(IKeFramework2)");
    CComPtr<IKeConfiguration> configuration;
    const HRESULT hr = framework2->get_OxletConfiguration(&configuration);
    if (FAILED(hr)) {
        std::cout << "Product config:     get_OxletConfiguration -> " << Hex(hr) << " \""
                  << ErrorDescription() << "\"\n";
        return;
    }
    CComBSTR name;
    LONG build = 0;
    Check(configuration->GetString(CComBSTR(L"Product/Name"), &name), "GetString");
    Check(configuration->GetLong(CComBSTR(L"Product/Build"), &build), "GetLong");
    std::cout << "Product config:     Product/Name = \"" << Narrow(name)
              << "\", Product/Build = " << build << "\n";
}

// A zip archive as a storage: a stream written into a sub-storage, then the archive listed.
void ShowZipStorage(IKeFramework* framework, const fs::path& archive) {
    CComPtr<IKeFramework3> framework3;
    Check(framework->QueryInterface(&framework3.p), "QueryInterface(IKeFramework3)");
    CComPtr<IKeZipStorage> zip;
    Check(framework3->get_KeZipStorage(&zip), "get_KeZipStorage");
    const CComBSTR path(ke::win32::Utf8ToWide(ke::host::WindowsShape(archive.string())));
    {
        CComPtr<IStorage> root, data;
        CComPtr<IStream> stream;
        Check(zip->Create(path, STGM_CREATE | STGM_READWRITE, &root), "IKeZipStorage::Create");
        Check(root->CreateStorage(L"Data", STGM_CREATE | STGM_READWRITE, 0, 0, &data),
              "CreateStorage");
        Check(data->CreateStream(L"hello.txt", STGM_CREATE | STGM_READWRITE, 0, 0, &stream),
              "CreateStream");
        const std::string text = "Hello from the sample host\n";
        Check(stream->Write(text.data(), static_cast<ULONG>(text.size()), nullptr), "Write");
    }
    std::cout << "Zip storage:        " << archive.string() << "\n";
    CComPtr<IStorage> root;
    Check(zip->Open(path, STGM_READ, &root), "IKeZipStorage::Open");
    ListStorage(root, "  | ");
}

constexpr const char kUsage[] =
    "usage: ke_host [log file]\n"
    "       ke_host --help\n"
    "Loads the server, writes a few lines to the diagnostic log (the given file, else one in\n"
    "a temporary folder), reads the product configuration and writes and lists a zip storage.\n"
    "KE_FRAMEWORK_LIB_DIR names the server's folder; KE_REGISTRY_FILE a settings file to use;\n"
    "KE_DEMO_PACKAGES a folder of data packages to select from (as make demo does).\n";

// A folder of the host's own (mkdtemp, so no other user can have placed it), removed with its
// contents when the host ends.
class WorkFolder {
public:
    WorkFolder() {
        std::string pattern = (fs::temp_directory_path() / "ke_host-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder in " +
                                     fs::temp_directory_path().string());
        path_ = pattern;
    }
    ~WorkFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

int Run(const char* logArgument) {
    const char* libDirSetting = std::getenv("KE_FRAMEWORK_LIB_DIR");
    fs::path libDir = ProgramFolder() / ".." / "lib" / "ke_framework";
    if (libDirSetting && *libDirSetting)
        libDir = libDirSetting;
    else if (!fs::exists(libDir / "libke_framework_impl.so"))
        libDir = ProgramFolder() / ".." / "lib";
    libDir = fs::absolute(libDir).lexically_normal();

    const WorkFolder work;
    const fs::path& workDir = work.path();
    const fs::path logFile = logArgument ? fs::absolute(logArgument) : workDir / "ke_host.log";

    // An empty KE_REGISTRY_FILE counts as unset, as the settings store reads it.
    const char* givenSettings = std::getenv("KE_REGISTRY_FILE");
    if (!givenSettings || !*givenSettings) {
        const fs::path settings = workDir / "registry.reg";
        ke::host::HostSettings values;
        values.logLibraryFolder = libDir.string();
        // The product's install folder, with a product configuration of the demo's own.
        WriteDemoConfiguration(workDir / "OxletConfiguration.xml");
        values.installPath = ke::host::WindowsShape(workDir.string());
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
    // The host's product and its connection, as data package access will ask for them.
    auto product = broker->AddProductInformationFeature(L"DEMO", L"PC-0001");
    broker->AddConnectionFeature(L"Sample host connection");
    std::cout << "Host features:      product DEMO / PC-0001, connection \"Sample host "
                 "connection\"\n";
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

    ShowProductConfiguration(framework);
    ShowZipStorage(framework, workDir / "demo.zip");
    // The typical request, over the example package that scripts/make-demo-package made.
    if (const char* packages = std::getenv("KE_DEMO_PACKAGES"); packages && *packages)
        ke::host::ShowDataPackageSelection(framework, *product,
                                           ke::host::WindowsShape(fs::absolute(packages).string()));

    log->Close();
    log.Release();
    log2.Release();
    access.Release();
    framework.Release();
    product.Release();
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
    const char* logArgument = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if ((argument.size() > 1 && argument[0] == '-') || logArgument) {
            std::cerr << "ke_host: unexpected argument '" << argument << "'\n" << kUsage;
            return 2;
        }
        logArgument = argv[i];
    }
    try {
        return Run(logArgument);
    } catch (const std::exception& e) {
        std::cerr << "ke_host: " << e.what() << "\n";
        return 1;
    }
}
