// The frame's response times on the software renderer, offscreen: a window resize across the
// 620 breakpoint in a room to the next frame with the new layout state, and a back-key press
// to the frame with a sheet closed.

#include "ManualClock.h"
#include "module/app/Lumo.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/screens/room/RoomsManager.h"
#include "module/screens/settings/SwipeMenuSettings.h"
#include "module/ui/FrameTicker.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/menu/SlideAnimation.h"
#include "module/ui/menu/SwipeMenuContainer.h"
#include "platform/config/Deployment.h"

#include <chrono>

#include <QGuiApplication>
#include <QJsonObject>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>

#include <benchmark/benchmark.h>

using namespace lumo;

namespace {

// The application object on a shown offscreen window; whatever it sends goes to a local port
// that never answers.
struct World {
    // Members are destroyed in reverse order, so the window goes before the engine, and the clock
    // outlasts both.
    zb::test::ManualClock clock{1000};
    QTcpServer sink;
    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem* stage = nullptr;
    Lumo* app = nullptr;

    World()
    {
        // Port 0 lets the system choose a free port, so serverPort() is meaningful only after this
        // call.
        sink.listen(QHostAddress::LocalHost, 0);
        const QString local = QStringLiteral("127.0.0.1:%1").arg(sink.serverPort());
        zb::config::setDeployment(QJsonObject{
            {QStringLiteral("hosts"), QJsonObject{{QStringLiteral("locale"), local},
                                                  {QStringLiteral("sideApi"), local},
                                                  {QStringLiteral("sideApiTest"), local}}}});
        resetModuleState();
        Lumo::initClass();
        window.resize(620, 400);
        // The stage does not follow the window's size by itself, which is why resize() sets both.
        stage = new QQuickItem(window.contentItem());
        stage->setSize(QSizeF(620, 400));
        app = new Lumo(&engine);
        app->preinitialize(120);
        app->creationComplete();
        app->setParentItem(stage);
        window.show();
        // Gives the window at most 20 passes of up to 10 ms to become exposed, then goes on either
        // way.
        for (int i = 0; i < 20 && !window.isExposed(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ~World()
    {
        resetModuleState();
        // setParentItem() gives the stage no ownership, so the application object is deleted here,
        // while the window and the engine still exist.
        delete app;
        resetModuleState();
        zb::config::setDeployment({});
    }
    void resize(int w, int h)
    {
        window.resize(w, h);
        stage->setSize(QSizeF(w, h));
    }
    // One frame: the frame's beat, then the scene rendered.
    QImage frame()
    {
        // Simulated time moves 16 ms per frame however long the rendering takes. The clock moves
        // before the tick so that the beat sees the new time, and grabWindow() then renders before
        // it returns, which puts the drawing inside the caller's measurement.
        clock.advance(16);
        FrameTicker::instance().tick();
        return window.grabWindow();
    }
};

// Benchmark functions receive only their state, so main() passes the world through this pointer
// and sets it before any of them runs.
World* g_world = nullptr;

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void resizeAcrossTheBreakpoint(benchmark::State& state)
{
    World& w = *g_world;
    RoomsManager::goInRoom(QStringLiteral("0_bench_room"));
    NavigationLogic::openRoomScreen();
    if (NavigationLogic::location() != NavigationLogic::ROOM) {
        state.SkipWithError("not in a room");
        return;
    }
    // Starts from the present layout and is flipped before each resize, so even the first pass
    // crosses the breakpoint: at a width of 620 it begins with 619.
    bool wide = Settings::W >= 620;
    for (auto _ : state) {
        wide = !wide;
        const auto start = std::chrono::steady_clock::now();
        w.resize(wide ? 620 : 619, 400);
        const QImage shown = w.frame();
        // Taken before the checks, so they are not part of the reported time.
        state.SetIterationTime(since(start));
        benchmark::DoNotOptimize(shown);
        if (shown.isNull() ||
            w.app->layoutState() != (wide ? Lumo::TAB_H_ROOM : Lumo::MOBILE_ROOM)) {
            state.SkipWithError("the frame did not show the new layout state");
            // SkipWithError() only marks the run as failed; the loop has to be left explicitly.
            break;
        }
    }
    state.counters["ms_per_frame_budget"] = 16;
}
BENCHMARK(resizeAcrossTheBreakpoint)
    ->Name("frame/resize 619<->620 in a room to the next frame")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A settings sheet slides in untimed; the back key goes to the window and the frames run until
// the sheet is off the layer.
void backKeyClosesTheSheet(benchmark::State& state)
{
    World& w = *g_world;
    // The resize benchmark leaves the module in a room, so this one moves to another screen first.
    NavigationLogic::openPosersScreen();
    w.resize(360, 640);
    // What leaving the room defers runs first.
    for (int i = 0; i < 4; ++i) {
        w.frame();
        QCoreApplication::processEvents();
    }
    SwipeMenuContainer* sheets = w.app->menu();
    int framesToClose = 0;
    double firstFrame = 0;
    for (auto _ : state) {
        // The reported time is the manual one below; pausing keeps the preparation out of the CPU
        // time as well.
        state.PauseTiming();
        // The last sheet's slide-out ends first: a show during a slide is dropped.
        for (int i = 0; i < SlideAnimation::kFrames + 2; ++i)
            w.frame();
        auto* sheet = new SwipeMenuSettings;
        sheet->setNeedAuth(false);
        PopUper::show(sheet);
        for (int i = 0; i < SlideAnimation::kFrames + 2; ++i)
            w.frame();
        // The frames above run no event loop of their own, so objects waiting for deleteLater()
        // are destroyed here rather than during the measured part.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!sheets->showed()) {
            state.SkipWithError(("the sheet did not show, stack " +
                                 std::to_string(PopUper::popups().size()) + " current " +
                                 std::to_string(sheets->currentMenu() != nullptr))
                                    .c_str());
            break;
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        QKeyEvent back(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
        // sendEvent() delivers the key before it returns and does not take ownership, so the event
        // can live on the stack and its handling counts towards the first frame.
        QCoreApplication::sendEvent(&w.window, &back);
        int frames = 0;
        QImage shown = w.frame();
        firstFrame += since(start);
        ++frames;
        // The limit of four slide lengths ends the loop if the sheet never closes, and the check
        // after it then reports the failure.
        while (sheets->showed() && frames < 4 * SlideAnimation::kFrames) {
            shown = w.frame();
            ++frames;
        }
        state.SetIterationTime(since(start));
        benchmark::DoNotOptimize(shown);
        if (sheets->showed()) {
            state.SkipWithError("the back key left the sheet open");
            break;
        }
        framesToClose = frames;
    }
    state.counters["frames"] = framesToClose;
    // The sum is in seconds, and kAvgIterations divides it by the number of passes: 0.012 s over 3
    // passes is shown as 4 ms.
    state.counters["first_frame_ms"] =
        benchmark::Counter(firstFrame * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(backKeyClosesTheSheet)
    ->Name("frame/back key to the frame with the sheet closed")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Both variables have to be set before the application object and the first window exist,
    // because Qt picks its platform and renderer then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication application(argc, argv);
    auto* world = new World;
    g_world = world;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The window must be gone before the QGuiApplication, which is destroyed when main() returns.
    delete world;
    return 0;
}
