// A benchmark run over the shared setting, and the console output that keeps the real time per
// iteration of each run so that main can print ratios between runs measured in the same process.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    // The time of the run whose name is `name` or starts with `name` and "/"; 0 when none ran.
    double TimeOf(const std::string& name) const {
        for (const auto& [run, time] : times_)
            if (run == name || run.starts_with(name + "/"))
                return time;
        return 0;
    }
    // Prints "<label> <ratio>x", the time of `numerator` over that of `denominator`, when
    // both ran.
    void PrintRatio(const std::string& label, const std::string& numerator,
                    const std::string& denominator) const {
        const double over = TimeOf(numerator);
        const double under = TimeOf(denominator);
        if (over > 0 && under > 0)
            std::printf("%s %.2fx\n", label.c_str(), over / under);
    }

private:
    std::map<std::string, double> times_;
};

// Reads the benchmark options, builds what the benchmarks share with `prepare` before any of
// them is timed, and runs those the options name, reporting to `reporter` (the console when
// null).
template <class Prepare>
void RunBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter* reporter, Prepare prepare) {
    benchmark::Initialize(&argc, argv);
    prepare();
    benchmark::RunSpecifiedBenchmarks(reporter);
    benchmark::Shutdown();
}
