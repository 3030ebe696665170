// Debug output reaches the destination KE_DEBUG_OUTPUT names, and loads that fail say so there.
#include "platform/win32/debug_output.h"

#include <stdlib.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/win32/module.h"
#include "temp_dir.h"

namespace ke::win32 {
namespace {

class DebugOutputTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so the variable is cleared here even when a
    // test ended early on a failure.
    void TearDown() override { unsetenv("KE_DEBUG_OUTPUT"); }
    // Points the output at a file of the scratch folder; returns its path.
    std::string ToFile() const {
        const std::string file = dir_.native() + "/debug.txt";
        // setenv copies the text, so the variable stays valid after the local string is gone.
        setenv("KE_DEBUG_OUTPUT", file.c_str(), 1);
        return file;
    }
    test::TempDir dir_;
};

TEST_F(DebugOutputTest, TextsGoToTheNamedFileOneLineEach) {
    ToFile();
    OutputDebugStringA("first");
    OutputDebugStringW(L"zweite Zeile \u00e4\n");
    OutputDebugStringA(nullptr);
    EXPECT_EQ(dir_.Read("debug.txt"), "first\nzweite Zeile \xc3\xa4\n");
}

TEST_F(DebugOutputTest, StderrIsAStreamAndUnsetIsNowhere) {
    setenv("KE_DEBUG_OUTPUT", "stderr", 1);
    ::testing::internal::CaptureStderr();
    OutputDebugStringA("to the stream");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to the stream\n");

    // Null stands for a variable that is not set, "" for one set to nothing; both drop the text.
    // The setting changes between calls, so it has to take effect on the next output.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        if (value)
            setenv("KE_DEBUG_OUTPUT", value, 1);
        else
            unsetenv("KE_DEBUG_OUTPUT");
        ::testing::internal::CaptureStderr();
        OutputDebugStringA("dropped");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(DebugOutputTest, FailedLoadsNameWhatWasTried) {
    ToFile();
    const std::string folder = dir_.native();
    dir_.Write("Broken.dll", "not a library");

    // The load has to fail with null as well as leave a message; all three messages gather in the
    // same file.
    EXPECT_EQ(LoadLibraryW((dir_.windows(L"Missing.dll")).c_str()), nullptr);
    EXPECT_EQ(
        LoadLibraryExW(dir_.windows(L"Absent.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE),
        nullptr);
    EXPECT_EQ(LoadLibraryW((dir_.windows(L"Broken.dll")).c_str()), nullptr);
    const std::string text = dir_.Read("debug.txt");
    // The name appears as the caller wrote it, the tried paths in native form and in the order of
    // the attempts.
    EXPECT_NE(text.find("Library " + WideToUtf8(dir_.windows(L"Missing.dll")) +
                        " could not be loaded: no such file (tried " + folder + "/Missing.dll, " +
                        folder + "/libMissing.so, " + folder + "/Missing.mc)\n"),
              std::string::npos)
        << text;
    // LOAD_LIBRARY_AS_DATAFILE asks for messages, not code, so the text speaks of a message
    // catalog.
    EXPECT_NE(text.find("Message catalog " + WideToUtf8(dir_.windows(L"Absent.dll")) +
                        " could not be loaded: no such file (tried " + folder + "/Absent.dll"),
              std::string::npos)
        << text;
    // This file exists, so the reason starts with its path instead of "no such file"; the rest of
    // the reason is left open.
    EXPECT_NE(text.find("Library " + WideToUtf8(dir_.windows(L"Broken.dll")) +
                        " could not be loaded: " + folder + "/Broken.dll"),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace ke::win32
