// Time from the module's start to "showApp" with the string bundles served by the stand-in
// on loopback, split into our own work (main-thread CPU time) and the wait for the network
// (the rest of the wall time). Baseline in the same run: a bare Qt Quick item tree that
// sends one bubbling event.
#include "StandinProcess.h"

#include "events/Event.h"
#include "module/app/Lumo.h"
#include "module/app/ScreenHistory.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/StringStore.h"
#include "module/ui/menu/PopUper.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>

using namespace lumo;

using namespace Qt::StringLiterals;

namespace {

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double g_baselineMs = 0;
double g_startMs = 0;

void resetModule()
{
    PopUper::reset();
    lumo::Lumo::reset();
    lumo::LumoPreloader::reset();
    lumo::StringStore::instance().reset();
    lumo::ScreenHistory::reset();
}

// Runs the loop until `done` holds; false after 10 s.
template <class Pred>
bool spin(Pred done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

void BM_Baseline_BareItemEvent(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        auto window = std::make_unique<QQuickWindow>();
        window->resize(1280, 720);
        auto* item = new QQuickItem(window->contentItem());
        int shown = 0;
        zb::events::addListener(window->contentItem(), u"showApp"_s, window->contentItem(),
                                [&shown](zb::events::Event&) { ++shown; });
        zb::events::Event e(u"showApp"_s, true);
        zb::events::dispatch(item, e);
        benchmark::DoNotOptimize(shown);
        const double ms = double(wall.nsecsElapsed()) / 1e6;
        total += ms;
        state.SetIterationTime(ms / 1e3);
    }
    g_baselineMs = total / double(state.iterations());
}

void BM_StartToShowApp(benchmark::State& state)
{
    const char* lang = state.range(0) == 0 ? "en" : "ar";
    double wallSum = 0, cpuSum = 0;
    for (auto _ : state) {
        resetModule();
        auto window = std::make_unique<QQuickWindow>();
        window->resize(1280, 720);
        QQuickItem* container = window->contentItem();
        int shown = 0;
        double cpuAtShow = 0, wallAtShow = 0;
        QElapsedTimer wall;
        zb::events::addListener(container, u"showApp"_s, container, [&](zb::events::Event&) {
            ++shown;
            cpuAtShow = threadCpuMs();
            wallAtShow = double(wall.nsecsElapsed()) / 1e6;
        });
        const double cpu0 = threadCpuMs();
        wall.start();
        lumo::startModule({{u"lang"_s, QString::fromLatin1(lang)}, {u"mode"_s, u"gp"_s}}, container);
        if (!spin([&] { return shown > 0; })) {
            state.SkipWithError("no showApp");
            return;
        }
        wallSum += wallAtShow;
        cpuSum += cpuAtShow - cpu0;
        state.SetIterationTime(wallAtShow / 1e3);
        window.reset();
    }
    const double n = double(state.iterations());
    state.counters["own_ms"] = cpuSum / n;
    state.counters["network_wait_ms"] = (wallSum - cpuSum) / n;
    if (state.range(0) == 0)
        g_startMs = wallSum / n;
}

BENCHMARK(BM_Baseline_BareItemEvent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartToShowApp)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QTemporaryDir data;
    qputenv("ZEMBRIO_DATA_DIR", data.path().toLocal8Bit());
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(u"zb.*=false"_s);

    StandinProcess standin;
    if (!standin.start(QStringLiteral(ZB_STANDIN), QStringLiteral(ZB_STANDIN_FIXTURES))) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(standin.error()));
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_baselineMs > 0 && g_startMs > 0)
        std::printf("start to showApp (en) / bare item event: %.1fx (%.2f ms vs %.3f ms)\n", g_startMs / g_baselineMs,
                    g_startMs, g_baselineMs);
    resetModule();
    return 0;
}
