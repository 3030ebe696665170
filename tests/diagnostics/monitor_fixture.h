// Monitors on a fake broker whose framework log records every line, with their readings
// scripted through the counter query seam.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "diagnostics/memory_monitor.h"
#include "platform/atl/com_object.h"
#include "platform/atl/safe_array.h"
#include "platform/win32/codepage.h"
#include "platform/win32/native_path.h"
#include "tests/diagnostics/scripted_counter.h"
#include "tests/ke_common/error_capture.h"
#include "tests/ke_common/fake_broker.h"

namespace ke::test {

class MonitorTest : public ::testing::Test {
protected:
    // A monitor reading `script`, given the broker when asked to.
    CComPtr<IKeMemoryMonitor> NewMonitor(bool withBroker = true) {
        CComPtr<CComObject<diagnostics::CKeMemoryMonitor>> object;
        EXPECT_EQ(atl::CreateObject(object), S_OK);
        object->SetCounterQueryFactory(ScriptedQueries(script));
        if (withBroker) {
            EXPECT_EQ(object->SetSubsystemAccess(&broker), S_OK);
        }
        CComPtr<IKeMemoryMonitor> monitor;
        EXPECT_EQ(object->QueryInterface(&monitor.p), S_OK);
        return monitor;
    }

    // One RecordSample per reading.
    void Feed(IKeMemoryMonitor* monitor, const std::vector<LONGLONG>& readings) {
        for (LONGLONG reading : readings) {
            script->Queue(reading);
            ASSERT_EQ(monitor->RecordSample(), S_OK);
        }
    }

    static std::vector<LONG> Samples(IKeMemoryMonitor* monitor) {
        CComSafeArray<LONG> array;
        EXPECT_EQ(monitor->get_Samples(array.GetSafeArrayPtr()), S_OK);
        EXPECT_EQ(array.GetLowerBound(), 0);
        std::vector<LONG> values;
        for (LONG i = 0; i < static_cast<LONG>(array.GetCount()); ++i)
            values.push_back(array[i]);
        return values;
    }
    static LONG Get(IKeMemoryMonitor* monitor,
                    HRESULT (STDMETHODCALLTYPE IKeMemoryMonitor::*getter)(LONG*)) {
        LONG value = -12345;
        EXPECT_EQ((monitor->*getter)(&value), S_OK);
        return value;
    }

    // The text lines the monitor wrote from line `from` on, without their prefix and without
    // its lifetime lines.
    std::vector<std::string> MonitorTexts(std::size_t from = 0) const {
        const std::string prefix = "LogText 3 32 class CKeMemoryMonitor ";
        std::vector<std::string> texts;
        const auto lines = log.Lines();
        for (std::size_t i = from; i < lines.size(); ++i)
            if (lines[i].starts_with(prefix) &&
                lines[i].find(" object class ", prefix.size()) == std::string::npos)
                texts.push_back(lines[i].substr(prefix.size()));
        return texts;
    }
    std::size_t LineCount() const { return log.Lines().size(); }

    // The path the tracker names: this program's, in Windows shape.
    static std::string ExecutablePath() {
        return win32::WideToUtf8(
            win32::FromNativePath(std::filesystem::read_symlink("/proc/self/exe").string()));
    }

    FakeLog log;
    FakeFramework framework{log};
    FakeBroker broker{&framework};
    std::shared_ptr<CounterScript> script = std::make_shared<CounterScript>();
};

}  // namespace ke::test
