/*
 * Keeps one time per benchmark name while results are printed, then divides the times of the
 * chosen pairs. ReportRuns fills the map and Finalize reads it, so a pair needs both its names
 * reported before the end.
 */
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zb::bench {

// The console table, then each measured benchmark against its baseline ("ratio A / B = x",
// real time per iteration) once all have run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    explicit RatioReporter(Pairs pairs) : m_pairs(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration)
                m_ns[r.benchmark_name()] = r.GetAdjustedRealTime() * unitToNs(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [measured, baseline] : m_pairs) {
            const auto m = m_ns.find(measured);
            const auto b = m_ns.find(baseline);
            // A name that did not run, say under a filter, drops its pair silently.
            if (m != m_ns.end() && b != m_ns.end() && b->second > 0)
                std::printf("ratio %s / %s = %.2f\n", measured.c_str(), baseline.c_str(), m->second / b->second);
        }
    }

private:
    static double unitToNs(benchmark::TimeUnit u)
    {
        switch (u) {
        case benchmark::kSecond:
            return 1e9;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kMicrosecond:
            return 1e3;
        default:
            return 1;
        }
    }
    Pairs m_pairs;
    std::map<std::string, double> m_ns;
};

} // namespace zb::bench
