#pragma once
// Two workloads timed alternately in one process: baseline, measured, baseline, measured, …
// for many rounds. Drift (CPU clock, other load, caches warming) then moves both sides of a
// round alike, and each round gives its own ratio; the run reports their min, median and max.
//
//   void storeWrite(benchmark::State& state)
//   {
//       ... set-up shared by the rounds ...
//       zb::bench::paired(state, zb::bench::Side{"raw write", [&] { ... }},
//                         zb::bench::Side{"Store::setValue", [&] { ... }});
//   }
//   ZB_PAIRED(storeWrite)->Name("store/write");
//
//   int main(int argc, char** argv) { return zb::bench::run(argc, argv); }

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace zb::bench {

enum class Clock { Wall, ThreadCpu };

// One side of a pair. `op` is one operation; when it returns a number, that is its own
// duration in seconds (for a time only the op can see, such as a child's start-up), otherwise
// the clock times it. `before` and `after` run untimed around every op; with either of them
// ops are timed one by one, else a whole batch is timed at once.
template <class Op> struct Side {
    std::string name;
    Op op;
    std::function<void()> before = {};
    std::function<void()> after = {};
};
template <class Op> Side(std::string, Op) -> Side<Op>;
template <class Op> Side(std::string, Op, std::function<void()>) -> Side<Op>;
template <class Op> Side(std::string, Op, std::function<void()>, std::function<void()>) -> Side<Op>;

struct Options {
    int rounds = 30;
    double batchSeconds = 0.01; // each side's share of one round
    int ops = 0;                // ops per batch; 0 sizes batches to batchSeconds after a few tries
    Clock clock = Clock::Wall;
};

// The counters a paired run leaves on its benchmark::Run (also in --benchmark_out files).
inline constexpr const char* kRatioMin = "ratio_min";
inline constexpr const char* kRatioMedian = "ratio_median";
inline constexpr const char* kRatioMax = "ratio_max";
inline constexpr const char* kBaselineNs = "baseline_ns";
inline constexpr const char* kMeasuredNs = "measured_ns";
inline constexpr const char* kRounds = "rounds";

namespace detail {

inline double now(Clock c)
{
    timespec ts{};
    clock_gettime(c == Clock::Wall ? CLOCK_MONOTONIC : CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Seconds taken by `n` ops of `s`.
template <class Op> double batch(benchmark::State& state, Side<Op>& s, long n, Clock c)
{
    if constexpr (std::is_arithmetic_v<std::invoke_result_t<Op&>>) {
        double total = 0;
        for (long i = 0; i < n && !state.error_occurred(); ++i) {
            if (s.before)
                s.before();
            total += double(s.op());
            if (s.after)
                s.after();
        }
        return total;
    } else {
        if (s.before || s.after) {
            double total = 0;
            for (long i = 0; i < n && !state.error_occurred(); ++i) {
                if (s.before)
                    s.before();
                const double t0 = now(c);
                s.op();
                total += now(c) - t0;
                if (s.after)
                    s.after();
            }
            return total;
        }
        const double t0 = now(c);
        for (long i = 0; i < n; ++i)
            s.op();
        return now(c) - t0;
    }
}

// Ops per batch for about `o.batchSeconds`; the tries also warm the side up.
template <class Op> long batchSize(benchmark::State& state, Side<Op>& s, const Options& o)
{
    if (o.ops > 0)
        return o.ops;
    constexpr long kMaxOps = 1L << 32;
    for (long n = 1;; n *= 4) {
        const double t = batch(state, s, n, o.clock);
        if (state.error_occurred())
            return 1;
        if (t >= o.batchSeconds / 8 || n >= kMaxOps)
            return std::clamp(std::lround(double(n) * o.batchSeconds / std::max(t, 1e-9)), 1L,
                              kMaxOps);
    }
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

} // namespace detail

// Runs the pair as the benchmark's one iteration (register it with ZB_PAIRED). The ratio of a
// round is the measured side's time per op over the baseline's.
template <class B, class M>
void paired(benchmark::State& state, Side<B> baseline, Side<M> measured, Options o = {})
{
    for (auto _ : state) {
        const long nb = detail::batchSize(state, baseline, o);
        const long nm = detail::batchSize(state, measured, o);
        std::vector<double> ratios, tb, tm;
        for (int r = 0; r < o.rounds && !state.error_occurred(); ++r) {
            const double b = detail::batch(state, baseline, nb, o.clock) / double(nb);
            if (state.error_occurred())
                break;
            const double m = detail::batch(state, measured, nm, o.clock) / double(nm);
            if (state.error_occurred() || b <= 0)
                continue;
            ratios.push_back(m / b);
            tb.push_back(b);
            tm.push_back(m);
        }
        if (state.error_occurred())
            continue;
        if (ratios.empty()) {
            state.SkipWithError("no round measured the baseline");
            continue;
        }
        state.counters[kRatioMin] = *std::min_element(ratios.begin(), ratios.end());
        state.counters[kRatioMedian] = detail::median(ratios);
        state.counters[kRatioMax] = *std::max_element(ratios.begin(), ratios.end());
        state.counters[kBaselineNs] = detail::median(tb) * 1e9;
        state.counters[kMeasuredNs] = detail::median(tm) * 1e9;
        state.counters[kRounds] = double(ratios.size());
        state.SetLabel(measured.name + " against " + baseline.name +
                       (o.clock == Clock::ThreadCpu ? " (thread CPU time)" : " (wall time)"));
    }
}

#define ZB_PAIRED(fn) BENCHMARK(fn)->Iterations(1)

// What a paired run found, for figures a benchmark derives from several pairs.
struct Figures {
    std::string name;
    std::string label;
    double min = 0, median = 0, max = 0;
    double baselineSeconds = 0, measuredSeconds = 0; // median time per op
    int rounds = 0;
    std::vector<std::pair<std::string, double>> extra; // the benchmark's own counters
};

inline std::string duration(double seconds)
{
    const double a = std::abs(seconds);
    char buf[32];
    if (a >= 1)
        std::snprintf(buf, sizeof buf, "%.3g s", seconds);
    else if (a >= 1e-3)
        std::snprintf(buf, sizeof buf, "%.3g ms", seconds * 1e3);
    else if (a >= 1e-6)
        std::snprintf(buf, sizeof buf, "%.3g us", seconds * 1e6);
    else
        std::snprintf(buf, sizeof buf, "%.3g ns", seconds * 1e9);
    return buf;
}

// The console table for plain runs; each paired run as its ratios instead of a table row.
class PairReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> plain;
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && !r.error_occurred &&
                r.counters.count(kRatioMedian))
                print(m_figures.emplace_back(figures(r)));
            else
                plain.push_back(r);
        }
        if (!plain.empty())
            ConsoleReporter::ReportRuns(plain);
    }

    const std::vector<Figures>& figures() const { return m_figures; }
    const Figures* find(const std::string& name) const
    {
        for (const Figures& f : m_figures)
            if (f.name == name)
                return &f;
        return nullptr;
    }

private:
    static Figures figures(const Run& r)
    {
        Figures f;
        f.name = r.benchmark_name();
        const std::string suffix = "/iterations:1"; // from ZB_PAIRED, the same on every pair
        if (f.name.size() > suffix.size() &&
            f.name.compare(f.name.size() - suffix.size(), suffix.size(), suffix) == 0)
            f.name.resize(f.name.size() - suffix.size());
        f.label = r.report_label;
        for (const auto& [key, counter] : r.counters) {
            const double v = counter.value;
            if (key == kRatioMin)
                f.min = v;
            else if (key == kRatioMedian)
                f.median = v;
            else if (key == kRatioMax)
                f.max = v;
            else if (key == kBaselineNs)
                f.baselineSeconds = v / 1e9;
            else if (key == kMeasuredNs)
                f.measuredSeconds = v / 1e9;
            else if (key == kRounds)
                f.rounds = int(v);
            else
                f.extra.emplace_back(key, v);
        }
        return f;
    }

    void print(const Figures& f)
    {
        std::FILE* out = stdout;
        if (!m_explained) {
            std::fprintf(
                out,
                "paired runs: baseline and measured timed alternately; ratio = measured / baseline "
                "time per op, one per round\n");
            m_explained = true;
        }
        std::fprintf(out,
                     "%s: %s\n  ratio median %.3f, min %.3f, max %.3f over %d rounds; per op %s "
                     "against %s\n",
                     f.name.c_str(), f.label.c_str(), f.median, f.min, f.max, f.rounds,
                     duration(f.measuredSeconds).c_str(), duration(f.baselineSeconds).c_str());
        for (const auto& [key, v] : f.extra)
            std::fprintf(out, "  %s %.6g\n", key.c_str(), v);
        std::fflush(out);
    }

    std::vector<Figures> m_figures;
    bool m_explained = false;
};

// main() of a benchmark program; `after` may print figures derived from several pairs.
inline int run(int argc, char** argv, const std::function<void(const PairReporter&)>& after = {})
{
    benchmark::Initialize(&argc, argv);
    PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (after)
        after(reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace zb::bench
