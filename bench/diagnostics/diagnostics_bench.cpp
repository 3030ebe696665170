// One RecordSample of the memory monitor with the real counter, beside its floor: a bare
// read of /proc/self/status (open, one read, close, find VmData) measured in the same
// iteration. Each iteration times a batch of each and reports microseconds per call, their
// ratio, and how much the heap grew over all batches after the first (it should not grow).
// The project's headers first: <fcntl.h> defines macros named like storage constants.
#include "diagnostics/memory_monitor.h"
#include "platform/atl/com_object.h"
#include "tests/ke_common/fake_broker.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

using ke::diagnostics::CKeMemoryMonitor;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBatch = 1000;

long long BareVmData() {
    char buffer[4096];
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    buffer[n > 0 ? n : 0] = '\0';
    const char* line = std::strstr(buffer, "\nVmData:");
    return line ? std::atoll(line + 8) * 1024 : 0;
}

double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

void BM_RecordSample(benchmark::State& state) {
    ke::test::FakeBroker broker;  // offers no feature: a tracker but no log
    CComPtr<CComObject<CKeMemoryMonitor>> monitor;
    if (FAILED(ke::atl::CreateObject(monitor)) || !monitor) {
        state.SkipWithError("no monitor");
        return;
    }
    monitor.TryAs<ISetSubsystemAccess>()->SetSubsystemAccess(&broker);
    // Fill the history and pass one log report, so every later call is the steady state.
    for (int i = 0; i < 200; ++i)
        monitor->RecordSample();
    const std::size_t heapStart = mallinfo2().uordblks;
    double recordTotal = 0, peerTotal = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < kBatch; ++i)
            monitor->RecordSample();
        const double record = Micros(Clock::now() - start) / kBatch;
        start = Clock::now();
        for (int i = 0; i < kBatch; ++i)
            benchmark::DoNotOptimize(BareVmData());
        const double peer = Micros(Clock::now() - start) / kBatch;
        state.SetIterationTime(record * 1e-6);
        recordTotal += record;
        peerTotal += peer;
    }
    const double heapGrowth =
        static_cast<double>(mallinfo2().uordblks) - static_cast<double>(heapStart);
    const double n = static_cast<double>(state.iterations());
    state.counters["record_us"] = recordTotal / n;
    state.counters["bare_read_us"] = peerTotal / n;
    state.counters["ratio"] = recordTotal / peerTotal;
    state.counters["heap_growth_bytes"] = heapGrowth;
    LONG count = 0;
    monitor->get_SampleCount(&count);
    if (count != 50)
        state.SkipWithError("the monitor stored no samples");
}
BENCHMARK(BM_RecordSample)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
