// The performance counter stand-in: which counter paths it takes, its argument rules, and the
// figure it reads for the calling process.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/win32/pdh.h"

namespace ke::win32 {
namespace {

// VmData of /proc/self/status in bytes, read as a test would.
LONGLONG OwnVmDataBytes() {
    // A line such as "VmData:   200 kB" loses its 7-character label; stoll skips the blanks and
    // stops before the unit, and 200 * 1024 gives 204800. Without such a line the result is -1.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmData:"))
            return std::stoll(line.substr(7)) * 1024;
    return -1;
}

TEST(PdhCounterPaths, OnlyThePrivateBytesOfAProcessAreServed) {
    const struct {
        const char* path;
        PDH_STATUS status;
    } cases[] = {
        {"\\Process(host)\\Private Bytes", 0},
        {"\\process(host)\\PRIVATE BYTES", 0},
        {"\\Memory\\Available Bytes", PDH_CSTATUS_NO_OBJECT},
        {"\\Processor(_Total)\\Private Bytes", PDH_CSTATUS_NO_OBJECT},
        {"\\Process\\Private Bytes", PDH_CSTATUS_NO_INSTANCE},
        // Any instance stands for the calling process, an empty one too.
        {"\\Process()\\Private Bytes", 0},
        {"\\Process(a(b)\\Private Bytes", 0},
        {"\\Process(host)\\Working Set", PDH_CSTATUS_NO_COUNTER},
        {"Process(host)\\Private Bytes", PDH_CSTATUS_BAD_COUNTERNAME},
        {"\\\\machine\\Process(host)\\Private Bytes", PDH_CSTATUS_BAD_COUNTERNAME},
        {"\\Process(host", PDH_CSTATUS_BAD_COUNTERNAME},
        {"\\Process(host)\\", PDH_CSTATUS_BAD_COUNTERNAME},
        {"\\Process(host\\Private Bytes", PDH_CSTATUS_BAD_COUNTERNAME},
        {"", PDH_CSTATUS_BAD_COUNTERNAME},
    };
    PDH_HQUERY query = nullptr;
    ASSERT_EQ(PdhOpenQueryA(nullptr, 0, &query), 0);
    for (const auto& c : cases) {
        PDH_HCOUNTER counter = reinterpret_cast<PDH_HCOUNTER>(1);
        EXPECT_EQ(PdhAddCounterA(query, c.path, 0, &counter), c.status) << c.path;
        EXPECT_EQ(counter != nullptr, c.status == 0) << c.path;
    }
    EXPECT_EQ(PdhCloseQuery(query), 0);
}

TEST(PdhHandles, NullHandlesAndArgumentsAreRefused) {
    PDH_HQUERY query = nullptr;
    EXPECT_EQ(PdhOpenQueryA("remote.blg", 0, &query), PDH_INVALID_ARGUMENT);
    EXPECT_EQ(PdhOpenQueryA(nullptr, 0, nullptr), PDH_INVALID_ARGUMENT);
    ASSERT_EQ(PdhOpenQueryA(nullptr, 0, &query), 0);
    // No counter yet: nothing to collect.
    EXPECT_EQ(PdhCollectQueryData(query), PDH_NO_DATA);
    PDH_HCOUNTER counter = nullptr;
    EXPECT_EQ(PdhAddCounterA(nullptr, "\\Process(x)\\Private Bytes", 0, &counter),
              PDH_INVALID_HANDLE);
    ASSERT_EQ(PdhAddCounterA(query, "\\Process(x)\\Private Bytes", 0, &counter), 0);
    // Before the first collection the value is 0 and marked invalid.
    PDH_RAW_COUNTER raw{};
    raw.FirstValue = -1;
    DWORD type = 0;
    ASSERT_EQ(PdhGetRawCounterValue(counter, &type, &raw), 0);
    EXPECT_EQ(raw.FirstValue, 0);
    EXPECT_EQ(raw.CStatus, static_cast<DWORD>(PDH_CSTATUS_INVALID_DATA));
    EXPECT_EQ(type, PERF_COUNTER_LARGE_RAWCOUNT);
    EXPECT_EQ(PdhGetRawCounterValue(counter, nullptr, nullptr), PDH_INVALID_ARGUMENT);

    EXPECT_EQ(PdhCollectQueryData(nullptr), PDH_INVALID_HANDLE);
    EXPECT_EQ(PdhGetRawCounterValue(nullptr, nullptr, &raw), PDH_INVALID_HANDLE);
    EXPECT_EQ(PdhCloseQuery(nullptr), PDH_INVALID_HANDLE);
    EXPECT_EQ(PdhCloseQuery(query), 0);
}

// Whatever instance the path names, the figure is the calling process's own: no process is
// looked up by name.
TEST(PdhPrivateBytes, AreTheCallingProcessesVmData) {
    PDH_HQUERY query = nullptr;
    ASSERT_EQ(PdhOpenQueryA(nullptr, 0, &query), 0);
    PDH_HCOUNTER own = nullptr, other = nullptr;
    ASSERT_EQ(PdhAddCounterA(query, "\\Process(win32_tests)\\Private Bytes", 0, &own), 0);
    ASSERT_EQ(PdhAddCounterA(query, "\\Process(init)\\Private Bytes", 0, &other), 0);
    // Memory use can change between the readings, so the collected value is bracketed by one
    // reading before and one after.
    const LONGLONG before = OwnVmDataBytes();
    ASSERT_EQ(PdhCollectQueryData(query), 0);
    const LONGLONG after = OwnVmDataBytes();
    PDH_RAW_COUNTER ownRaw{}, otherRaw{};
    ASSERT_EQ(PdhGetRawCounterValue(own, nullptr, &ownRaw), 0);
    ASSERT_EQ(PdhGetRawCounterValue(other, nullptr, &otherRaw), 0);
    EXPECT_EQ(ownRaw.CStatus, static_cast<DWORD>(PDH_CSTATUS_VALID_DATA));
    // VmData may shrink as well as grow, so the lower and upper bounds are picked by min and max.
    EXPECT_GE(ownRaw.FirstValue, std::min(before, after));
    EXPECT_LE(ownRaw.FirstValue, std::max(before, after));
    // Both values come from the same collection, so they must be exactly equal.
    EXPECT_EQ(otherRaw.FirstValue, ownRaw.FirstValue);
    // A FILETIME counts 100 ns steps from 1601, so a present-day time has a non-zero high half.
    EXPECT_NE(ownRaw.TimeStamp.dwHighDateTime, 0u);
    EXPECT_EQ(PdhCloseQuery(query), 0);
}

}  // namespace
}  // namespace ke::win32
