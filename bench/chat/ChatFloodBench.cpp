// The open chat list under a flood of 100 lines a second (and of 1000) for a minute of frames at 60
// Hz: each frame takes in the lines due, runs the frame step (deferred calls, scroll animation) and
// renders the window. Reports the frame time (mean, 99th percentile, worst), the frames over
// the 16.7 ms budget, the process's resident memory after 10 s and at the end, and the lines
// left in the list. Once at the newest end (trims at 35 lines), once scrolled away (at 125).

#include "ManualClock.h"
#include "module/chat/line/MessageModel.h"
#include "module/chat/list/ChatScrollerBased.h"
#include "module/chat/text/MessageRender.h"
#include "module/core/ModuleState.h"
#include "module/ui/FrameTicker.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include <QGuiApplication>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace lumo;

namespace {

// flood() stamps a frame's start, adds the lines due, moves the manual clock on, ticks, grabs the
// window and stores the elapsed milliseconds. The counters and the printed summary are worked out
// from the stored times once the frames are done. main() sets the order: platform choice,
// application, clock, state reset, then pool(), because messages name their senders by the ids
// registered there. A run makes its own window and list, while the users and the clock are shared
// between runs.
constexpr int kSeconds = 60;
constexpr int kFps = 60;
constexpr double kBudgetMs = 1000.0 / kFps;
const QString kText =
    QStringLiteral(" Hello everyone, is anybody watching the broadcast tonight? مرحبا 안녕 :)");

// Points at the clock on main()'s stack and is set before the benchmarks run; flood() moves
// program time through it, while the measurements use steady_clock.
zb::test::ManualClock* g_clock = nullptr;

// Pads the number with zeros to 31 digits, so an id has 32 characters with its u: sender(7) is u,
// thirty zeros and 7.
QString sender(int i)
{
    return QStringLiteral("u%1").arg(i, 31, 10, QLatin1Char('0'));
}

void pool()
{
    for (int i = 0; i < 25; ++i) {
        UserPtr u = User::make(sender(i));
        u->setName(QStringLiteral("User%1").arg(i));
        u->setLvl(i % 25);
        u->setOnline(i % 2);
        PoolUsers::addUser(u);
    }
    // Number 99 lies outside the 0 to 24 that message() uses, so none of the flood's lines comes
    // from the user set as My.
    UserPtr me = User::make(sender(99));
    me->setName(QStringLiteral("Me"));
    PoolUsers::addUser(me);
    My::setInfo(me);
}

MessageModelPtr message(int i)
{
    auto m = MessageModel::make();
    m->setFromId(sender(i % 25));
    m->setText(kText + QString::number(i));
    return m;
}

// The first two fields of statm are the total and resident sizes in pages, hence the page size
// factor. If the file can't be read, both stay 0 and so does the result.
double residentKb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1024.0;
}

void flood(benchmark::State& state)
{
    const bool scrolledAway = state.range(0) != 0;
    const int linesPerSecond = int(state.range(1));
    for (auto _ : state) {
        QQuickWindow window;
        window.resize(360, 640);
        auto* list = new ChatScrollerBased(window.contentItem());
        list->setSize(QSizeF(360, 640));
        window.show();
        std::vector<double> frames;
        frames.reserve(kSeconds * kFps);
        double rss10 = 0;
        int sent = 0;
        for (int f = 0; f < kSeconds * kFps; ++f) {
            const auto start = std::chrono::steady_clock::now();
            // Counts from the start of the run, not per frame, so rounding never adds up: at 100
            // lines a second the totals go 1, 3, 5 and reach exactly 6000 at the last frame.
            const int due = (f + 1) * linesPerSecond / kFps;
            while (sent < due)
                list->addMsg(MessageRender::generate(message(sent++)));
            // Whole milliseconds: 1000 / 60 gives 16, so 3600 frames move the clock 57.6 s, a
            // little less than the nominal minute.
            g_clock->advance(1000 / kFps);
            FrameTicker::instance().tick();
            if (scrolledAway && list->count() > 40)
                list->setScrollPosition(0); // the user reads the oldest lines
            // Grabbing renders the scene before it returns, so drawing and reading back the image
            // both count in the frame time.
            benchmark::DoNotOptimize(window.grabWindow());
            const auto end = std::chrono::steady_clock::now();
            frames.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            if (f == 10 * kFps)
                rss10 = residentKb();
        }
        const double rssEnd = residentKb();
        // Sorts a copy, because the position of the worst frame is looked up in the original
        // order.
        std::vector<double> sorted = frames;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (double v : frames)
            sum += v;
        const auto worst = std::max_element(frames.begin(), frames.end()) - frames.begin();
        const auto dropped =
            std::count_if(frames.begin(), frames.end(), [](double v) { return v > kBudgetMs; });
        state.counters["frame_ms_mean"] = sum / double(frames.size());
        // With 3600 frames this is index 3564, which leaves 35 entries above it.
        state.counters["frame_ms_p99"] = sorted[sorted.size() * 99 / 100];
        state.counters["frame_ms_max"] = sorted.back();
        state.counters["dropped"] = double(dropped);
        state.counters["rss_kb_10s"] = rss10;
        state.counters["rss_kb_end"] = rssEnd;
        state.counters["lines_kept"] = list->count();
        state.counters["queued"] = list->queuedCount();
        std::printf("flood %s, %d lines/s: %d lines in %d frames; frame mean %.2f ms, p99 %.2f "
                    "ms, max %.2f ms (frame %lld); dropped %lld of %zu; RSS %.0f kB at 10 s, %.0f "
                    "kB at the end; %d lines kept, %d queued\n",
                    scrolledAway ? "scrolled away" : "at the newest end", linesPerSecond, sent,
                    kSeconds * kFps, sum / double(frames.size()), sorted[sorted.size() * 99 / 100],
                    sorted.back(), static_cast<long long>(worst), static_cast<long long>(dropped),
                    frames.size(), rss10, rssEnd, list->count(), list->queuedCount());
        // The list goes while its window still exists, and only after the counters and the summary
        // have read its counts.
        delete list;
    }
}
BENCHMARK(flood)->Args({0, 100})->Args({1, 100})->Args({0, 1000})->Iterations(1)->Unit(
    benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the application object, which picks its platform plugin when it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    zb::test::ManualClock clock(1000);
    g_clock = &clock;
    resetModuleState();
    pool();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    resetModuleState();
    return 0;
}
