// The log library stand-in as the diagnostic log uses it: loaded with dlopen and driven only
// through DllGetClassObject and its interfaces.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "host/server_library.h"
#include "platform/atl/com_ptr.h"
#include "tests/hesk/log_lines.h"
#include "tests/support/temp_folder.h"
#include "typelib/hesk.h"
#include "tests/support/run_threads.h"
#include "tests/support/lock_server_check.h"

namespace {

using ke::test::ReadLogFile;
using ke::test::TempFolder;
using ke::test::WriteRecords;

const ke::host::ServerLibrary& Hesk() {
    static const ke::host::ServerLibrary library(std::string(KE_HESK_TEST_DIR) + "/libHesk.so");
    return library;
}

class HeskLibrary : public ::testing::Test {
protected:
    // The failure switch is cleared before the manager is created, so that a value from the
    // environment cannot affect the setup.
    void SetUp() override {
        unsetenv("KE_HESK_FAIL");
        ASSERT_EQ(Hesk().CreateInstance(CLSID_HeskLogManager, IID_IHeskLogManager,
                                        reinterpret_cast<void**>(&manager)),
                  S_OK);
        // A second interface on the manager, with a reference of its own: both pointers have to be
        // released before the manager can go.
        ASSERT_EQ(manager->QueryInterface(&settings.p), S_OK);
    }
    void TearDown() override { unsetenv("KE_HESK_FAIL"); }

    // An initialised manager's started log on folder/name, with its writer.
    CComPtr<IHeskLogWriter> StartedLog(const std::string& name) {
        // These are EXPECT checks because the fatal ASSERT forms return without a value and do not
        // compile in a function that returns one.
        EXPECT_EQ(manager->Initialize(), S_OK);
        EXPECT_EQ(manager->OpenLog(name.c_str(), (folder.path().string() + "/").c_str(), &log),
                  S_OK);
        EXPECT_EQ(log->StartLog(), S_OK);
        CComPtr<IHeskLogWriter> writer;
        EXPECT_EQ(log->QueryInterface(&writer.p), S_OK);
        return writer;
    }

    // Members are destroyed in reverse order, so the folder declared first is removed last, after
    // the log and manager pointers have been released.
    TempFolder folder;
    CComPtr<IHeskLogManager> manager;
    CComPtr<IHeskLogSettings> settings;
    CComPtr<IHeskLog> log;
};

TEST_F(HeskLibrary, OpenLogChecksItsArgumentsAndState) {
    CComPtr<IHeskLog> opened;
    const std::string dir = folder.path().string() + "/";
    // The arguments are valid, so the error comes from the manager's state: Initialize has not
    // been called yet.
    EXPECT_EQ(manager->OpenLog("a.log", dir.c_str(), &opened), E_UNEXPECTED);
    ASSERT_EQ(manager->Initialize(), S_OK);
    EXPECT_EQ(manager->OpenLog("a.log", dir.c_str(), nullptr), E_POINTER);
    EXPECT_EQ(manager->OpenLog("", dir.c_str(), &opened), E_INVALIDARG);
    EXPECT_EQ(manager->OpenLog(nullptr, dir.c_str(), &opened), E_INVALIDARG);
    // The folder does not exist. Any failure code is accepted, but the out pointer must stay null,
    // as the next check shows.
    EXPECT_TRUE(FAILED(manager->OpenLog("a.log", (dir + "missing/").c_str(), &opened)));
    EXPECT_EQ(opened, nullptr);
    // Windows-shape folders work as the diagnostic log passes them.
    std::string windowsDir = dir;
    for (char& c : windowsDir)
        if (c == '/')
            c = '\\';
    EXPECT_EQ(manager->OpenLog("a.log", windowsDir.c_str(), &opened), S_OK);
    EXPECT_EQ(manager->Uninitialize(), S_OK);
    // Initialize and Uninitialize pair up, so a second Uninitialize is a wrong call and not a
    // silent no-op.
    EXPECT_EQ(manager->Uninitialize(), E_UNEXPECTED);
}

TEST_F(HeskLibrary, WritesOnlyWhileStartedAndWithinTheLevelMask) {
    CComPtr<IHeskLogWriter> writer = StartedLog("w.log");
    LONG mask = 0;
    ASSERT_EQ(settings->GetLevelMask(&mask), S_OK);
    // -1 has all bits set, so every level passes until a narrower mask is set.
    EXPECT_EQ(mask, -1);
    EXPECT_EQ(writer->PutText(4, 32, "n", "kept"), S_OK);
    ASSERT_EQ(settings->SetLevelMask(1), S_OK);
    // A write passes when its mask shares a bit with the level mask: 4 & 1 is 0, so nothing is
    // written. S_FALSE is a success code, so a caller that tests with FAILED does not take a
    // masked write for an error.
    EXPECT_EQ(writer->PutText(4, 32, "n", "masked out"), S_FALSE);
    EXPECT_EQ(writer->PutValue(1, 32, "n", 5, "kept too"), S_OK);
    EXPECT_EQ(settings->SetOption5(9), S_OK);
    const BYTE data[] = {1, 2};
    // A length of 2 with no data is refused, and the kinds below show that it leaves no line
    // behind.
    EXPECT_EQ(writer->PutBytes(1, 32, "n", nullptr, 2, "bad"), E_INVALIDARG);
    EXPECT_EQ(writer->PutBytesValue(1, 32, "n", 3, data, 2, "bytes"), S_OK);
    EXPECT_EQ(log->StopLog(), S_OK);
    EXPECT_EQ(writer->PutText(1, 32, "n", "after stop"), S_FALSE);

    const auto records = ReadLogFile(folder.File("w.log"));
    std::vector<std::string> kinds;
    for (const auto& r : records)
        kinds.push_back(r.kind);
    // Six lines from nine calls: the masked write, the refused bytes and the write after the stop
    // are the ones that left nothing. Setting option 5 writes a line of its own.
    EXPECT_THAT(kinds,
                ::testing::ElementsAre("START", "TEXT", "VALUE", "OPTION5", "BYTESVALUE", "STOP"));
    EXPECT_EQ(records[1]["text"], "kept");
    EXPECT_EQ(records[2]["value"], "5");
    EXPECT_EQ(records[3]["value"], "9");
    // The byte count, a colon, then two hex digits for each byte: {1, 2} becomes 2:0102.
    EXPECT_EQ(records[4]["bytes"], "2:0102");
}

TEST_F(HeskLibrary, LinesFromManyThreadsNeverInterleave) {
    CComPtr<IHeskLogWriter> writer = StartedLog("threads.log");
    constexpr int kThreads = 8, kLines = 200;
    // Long lines give a line written in several pieces more chance to be cut by another thread.
    const std::string longText(3000, 'x');
    ke::test::RunThreads(kThreads, [&](int t) {
        const std::string name = "thread" + std::to_string(t);
        for (int i = 0; i < kLines; ++i)
            writer->PutValue(1, 32, name.c_str(), i, longText.c_str());
    });
    // Read while the log is still started, so every line must have reached the file when its call
    // returned. The filter drops the START line, which leaves 8 * 200 = 1600 records.
    const auto records = WriteRecords(ReadLogFile(folder.File("threads.log")));
    ASSERT_EQ(records.size(), static_cast<size_t>(kThreads * kLines));
    for (const auto& r : records) {
        ASSERT_TRUE(r.wellFormed);
        ASSERT_EQ(r["text"], longText);
    }
}

TEST_F(HeskLibrary, FailureSwitchAndUnloadRule) {
    setenv("KE_HESK_FAIL", "Initialize,OpenLog", 1);
    EXPECT_EQ(manager->Initialize(), E_FAIL);
    unsetenv("KE_HESK_FAIL");
    EXPECT_EQ(Hesk().CanUnloadNow(), S_FALSE);
    // Both pointers refer to the manager, so releasing just one would leave the library in use.
    settings.Release();
    manager.Release();
    EXPECT_EQ(Hesk().CanUnloadNow(), S_OK);
    ke::test::ExpectLockServerHoldsTheServer(Hesk(), CLSID_HeskLogManager);
}

// The library that is installed has no test switches: with both set, every call goes through
// and nothing is traced.
TEST(InstalledHeskLibrary, HasNoTestSwitches) {
    TempFolder folder;
    setenv("KE_HESK_TRACE", folder.File("trace.txt").c_str(), 1);
    setenv("KE_HESK_FAIL", "DllGetClassObject,CreateInstance,Initialize,OpenLog,Uninitialize", 1);
    {
        const ke::host::ServerLibrary installed(std::string(KE_LIB_DIR) + "/libHesk.so");
        CComPtr<IHeskLogManager> manager;
        EXPECT_EQ(installed.CreateInstance(CLSID_HeskLogManager, IID_IHeskLogManager,
                                           reinterpret_cast<void**>(&manager)),
                  S_OK);
        ASSERT_TRUE(manager);
        EXPECT_EQ(manager->Initialize(), S_OK);
        CComPtr<IHeskLog> log;
        EXPECT_EQ(manager->OpenLog("a.log", (folder.path().string() + "/").c_str(), &log), S_OK);
        log.Release();
        EXPECT_EQ(manager->Uninitialize(), S_OK);
    }
    unsetenv("KE_HESK_TRACE");
    unsetenv("KE_HESK_FAIL");
    EXPECT_FALSE(std::filesystem::exists(folder.File("trace.txt")));
}

}  // namespace
