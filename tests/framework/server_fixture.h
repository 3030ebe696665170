// The server as a client sees it: loaded once with dlopen from the build's lib folder, with a
// settings file of the test's own that names that folder as the log library's.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/server_library.h"
#include "host/settings_file.h"
#include "host/test_broker.h"
#include "platform/atl/com_bstr.h"
#include "platform/atl/com_ptr.h"
#include "platform/win32/codepage.h"
#include "tests/hesk/log_lines.h"
#include "tests/ke_common/error_capture.h"
#include "tests/support/temp_folder.h"
#include "typelib/diagnostic_log.h"
#include "typelib/framework.h"
#include "typelib/ids.h"

namespace ke::test {

// Loads the server library and gives each test a broker, settings and files of its own. The
// library is loaded on first use and then shared by the tests of the process, so the fixture
// separates tests through environment variables that point into a temporary folder. SetUp has to
// set these before a test makes a framework. A test then obtains a framework with or without the
// broker, works on it, and reads the results from the trace or the log files.
inline const ke::host::ServerLibrary& Server() {
    static const ke::host::ServerLibrary library(std::string(KE_LIB_DIR) +
                                                 "/libke_framework_impl.so");
    return library;
}

// Puts the path into Windows form first and widens it afterwards; the result owns its string.
inline CComBSTR WindowsPath(const std::string& nativePath) {
    return CComBSTR(win32::Utf8ToWide(ke::host::WindowsShape(nativePath)));
}

inline constexpr const char* kNoBrokerText =
    "Framework error: The object has not been given its subsystem access yet.";

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("KE_HESK_FAIL");
        setenv("KE_HESK_TRACE", folder.File("hesk.trace").c_str(), 1);
        WriteSettings(std::string(KE_HESK_TEST_DIR), std::nullopt);
        broker = ke::host::CTestBroker::Create();
        SetErrorInfo(0, nullptr);
    }
    void TearDown() override {
        broker->Clear();
        unsetenv("KE_HESK_FAIL");
        unsetenv("KE_HESK_TRACE");
    }

    // Starts from empty settings each time, so a nullopt argument means that the value is absent,
    // not that an earlier one is kept.
    void WriteSettings(std::optional<std::string> logLibraryFolder,
                       std::optional<std::string> installPath) {
        ke::host::HostSettings settings;
        settings.logLibraryFolder = std::move(logLibraryFolder);
        settings.installPath = std::move(installPath);
        ke::host::WriteSettingsFile(folder.File("registry.reg"), settings);
        setenv("KE_REGISTRY_FILE", folder.File("registry.reg").c_str(), 1);
    }

    // Uses EXPECT because the function returns a value and a fatal assertion would not compile;
    // after a failure the caller gets a null pointer.
    template <class I = IKeFramework>
    CComPtr<I> NewFramework() {
        CComPtr<I> framework;
        EXPECT_EQ(Server().CreateInstance(CLSID_KeFramework, ke::uuidof<I>(),
                                          reinterpret_cast<void**>(&framework)),
                  S_OK);
        return framework;
    }
    // A framework that has the test broker, which answers IKeFramework with it.
    template <class I = IKeFramework>
    CComPtr<I> FrameworkWithBroker() {
        CComPtr<I> framework = NewFramework<I>();
        // The broker knows the framework before it is attached, so a request for IKeFramework can
        // be answered from the start.
        broker->SetFramework(framework);
        CComPtr<ISetSubsystemAccess> access = framework.template TryAs<ISetSubsystemAccess>();
        EXPECT_EQ(access->SetSubsystemAccess(broker), S_OK);
        return framework;
    }
    // The framework's diagnostic log, opened on folder/name.
    CComPtr<IKeDiagnosticLog2> OpenedLog(IKeFramework* framework, const std::string& name) {
        CComPtr<IKeDiagnosticLog> log;
        EXPECT_EQ(framework->get_KeDiagnosticLog(&log), S_OK);
        EXPECT_EQ(log->Open(WindowsPath(folder.File(name))), S_OK);
        // Returns the newer interface of the same object, so closing it needs a query back to
        // IKeDiagnosticLog.
        return log.TryAs<IKeDiagnosticLog2>();
    }
    // Reads the file anew on each call and returns the trace from the test's beginning, not just
    // the lines added since the last call.
    std::vector<std::string> Trace() const { return ReadLines(folder.File("hesk.trace")); }
    // Leaves out lines such as START and STOP, which ReadLogFile alone returns.
    std::vector<LogRecord> Records(const std::string& name) const {
        return WriteRecords(ReadLogFile(folder.File(name)));
    }

    // GoogleTest makes a new fixture object for each test, so the folder and all file names built
    // from it are fresh as well.
    TempFolder folder;
    CComPtr<CComObject<ke::host::CTestBroker>> broker;
};

}  // namespace ke::test
