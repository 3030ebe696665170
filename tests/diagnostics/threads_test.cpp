// One monitor shared by threads: sampling, reading the history, changing the settings and
// replacing the tracker at once (the sanitizers watch the shared state).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/diagnostics/monitor_fixture.h"

namespace ke::test {
namespace {

TEST_F(MonitorTest, SamplingAndReadingFromSeveralThreadsNeverRace) {
    script->step = 1000;
    CComPtr<IKeMemoryMonitor> monitor = NewMonitor();
    ASSERT_EQ(monitor->put_HistoryLength(20), S_OK);
    ASSERT_EQ(monitor->put_LogInterval(7), S_OK);
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};

    std::thread sampler([&] {
        for (int i = 0; i < 2000; ++i)
            if (monitor->RecordSample() != S_OK)
                ++failures;
        done = true;
    });
    std::thread reader([&] {
        while (!done) {
            // The readings only rise, so any snapshot of the history is ascending.
            const std::vector<LONG> samples = Samples(monitor);
            for (std::size_t i = 1; i < samples.size(); ++i)
                if (samples[i] <= samples[i - 1])
                    ++failures;
            if (samples.size() > 20)
                ++failures;
            LONG leak = 0;
            if (monitor->get_MemoryLeak(&leak) != S_OK || leak < 0)
                ++failures;
        }
    });
    std::thread changer([&] {
        CComPtr<ISetSubsystemAccess> access = monitor.TryAs<ISetSubsystemAccess>();
        for (int i = 0; !done; ++i) {
            monitor->put_LogInterval(i % 5);
            if (i % 50 == 0)
                monitor->ClearHistory();
            // A new broker replaces the tracker while the sampler reads through it.
            if (i % 10 == 0)
                access->SetSubsystemAccess(&broker);
        }
    });
    sampler.join();
    reader.join();
    changer.join();
    EXPECT_EQ(failures, 0);
    LONG count = 0;
    ASSERT_EQ(monitor->get_SampleCount(&count), S_OK);
    EXPECT_LE(count, 20);
}

}  // namespace
}  // namespace ke::test
