// The console output of a benchmark run, keeping the real time per iteration of each run so
// that main can print ratios between runs measured in the same process.
#pragma once

#include <benchmark/benchmark.h>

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

private:
    std::map<std::string, double> times_;
};
