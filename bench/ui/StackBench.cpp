// Opening and closing overlays through the stack with the real QML layers (offscreen), and
// the cost of a tap on a user until the sheet's first frame, with and without the reserve.

#include "ManualClock.h"
#include "module/core/Settings.h"
#include "module/screens/popups/PopupNewAlert.h"
#include "module/ui/FrameTicker.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/PopUp.h"
#include "module/ui/interim/SwipeMenuUser.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/menu/SwipeMenuContainer.h"
#include "module/ui/menu/SwipeSkinContainer.h"
#include "module/utils/FunctionUtils.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <map>

using namespace lumo;

Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ScreensPlugin)

namespace {

struct BenchHost : OverlayHost {
    bool loggedIn() const override { return true; }
    double chatListWidth() const override { return 400; }
};

// The app's two layers in an offscreen window.
struct World {
    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem* root = nullptr;
    zb::test::ManualClock clock{1000};
    BenchHost host;
    QQmlComponent sheet{&engine};

    World()
    {
        Settings::W = 760;
        Settings::H = 650;
        Settings::SCALE_N = 1.0;
        Settings::landscape = false;
        OverlayHost::install(&host);
        window.resize(760, 650);
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport Lumo.Ui\nItem { anchors.fill: parent\n"
                  "  PopUper { anchors.fill: parent }\n  SwipeMenuContainer { anchors.fill: parent }\n}\n",
                  QUrl(QStringLiteral("qrc:/bench/Root.qml")));
        root = qobject_cast<QQuickItem*>(c.create());
        root->setParentItem(window.contentItem());
        window.show();
        for (int i = 0; i < 20 && !window.isExposed(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        sheet.setData("import QtQuick\nimport Lumo.Ui\nSwipeSkinContainer {\n"
                      "  Column { width: 300; LabelButton { showed: true; setLbl: 'A' } LabelButton { showed: true; setLbl: 'B' } }\n}\n",
                      QUrl(QStringLiteral("qrc:/bench/Sheet.qml")));
    }
    void frame()
    {
        clock.advance(16);
        FrameTicker::instance().tick();
    }
    void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

World* g_world = nullptr;

void BM_DialogOpenClose_StackOnly(benchmark::State& state)
{
    World& w = *g_world;
    for (auto _ : state) {
        auto* d = new PopUp;
        d->setImplicitWidth(400);
        d->setImplicitHeight(300);
        PopUper::show(d);
        PopUper::close();
        w.flushDeletes();
    }
}
BENCHMARK(BM_DialogOpenClose_StackOnly)->Iterations(1000)->Unit(benchmark::kMicrosecond);

void BM_DialogOpenClose_Alert(benchmark::State& state)
{
    World& w = *g_world;
    for (auto _ : state) {
        auto* a = new PopupNewAlert;
        a->setState(QStringLiteral("dellSU"));
        PopUper::show(a);
        PopUper::close();
        w.flushDeletes();
    }
}
BENCHMARK(BM_DialogOpenClose_Alert)->Iterations(1000)->Unit(benchmark::kMicrosecond);

void BM_SheetOpenClose(benchmark::State& state)
{
    World& w = *g_world;
    for (auto _ : state) {
        auto* s = qobject_cast<SwipeSkinContainer*>(w.sheet.create());
        PopUper::show(s);
        for (int i = 0; i < SlideAnimation::kFrames + 1; ++i)
            w.frame();
        SwipeMenuContainer::instance()->menuBack();
        for (int i = 0; i < SlideAnimation::kFrames; ++i)
            w.frame();
        if (!PopUper::popups().isEmpty())
            state.SkipWithError("the sheet did not leave the stack");
        w.flushDeletes();
    }
}
BENCHMARK(BM_SheetOpenClose)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// Tap on a user until the first frame that shows the sheet.
void tapToFirstFrame(benchmark::State& state, bool reserve)
{
    World& w = *g_world;
    SwipeMenuContainer::setReserveEnabled(reserve);
    int n = 0;
    for (auto _ : state) {
        PopUper::showUserMenu(QStringLiteral("user%1").arg(n++));
        w.frame(); // the slide starts at this frame exit
        const QImage shown = w.window.grabWindow();
        if (shown.isNull())
            state.SkipWithError("no frame was rendered");
        benchmark::DoNotOptimize(shown);
        state.PauseTiming();
        PopUper::closeByClass(&SwipeMenuUser::staticMetaObject);
        w.flushDeletes();
        w.clock.advance(SwipeMenuContainer::kReserveDelayMs); // the reserve is rebuilt off the tap
        state.ResumeTiming();
    }
    SwipeMenuContainer::setReserveEnabled(true);
}
void BM_UserSheetTapToFirstFrame_WithReserve(benchmark::State& state) { tapToFirstFrame(state, true); }
void BM_UserSheetTapToFirstFrame_WithoutReserve(benchmark::State& state) { tapToFirstFrame(state, false); }
BENCHMARK(BM_UserSheetTapToFirstFrame_WithoutReserve)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UserSheetTapToFirstFrame_WithReserve)->Iterations(200)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration so the ratios can be printed at the end.
class Recorder : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> us;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            us[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
};

void ratio(const Recorder& rec, const char* what, const char* baseline)
{
    const auto a = rec.us.find(what), b = rec.us.find(baseline);
    if (a != rec.us.end() && b != rec.us.end() && b->second > 0)
        std::printf("%-48s %.1f us/op, %.2fx of %s (%.1f us/op)\n", what, a->second, a->second / b->second, baseline,
                    b->second);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    World world;
    g_world = &world;
    benchmark::Initialize(&argc, argv);
    Recorder rec;
    benchmark::RunSpecifiedBenchmarks(&rec);
    ratio(rec, "BM_DialogOpenClose_Alert/iterations:1000", "BM_DialogOpenClose_StackOnly/iterations:1000");
    ratio(rec, "BM_SheetOpenClose/iterations:1000", "BM_DialogOpenClose_Alert/iterations:1000");
    ratio(rec, "BM_UserSheetTapToFirstFrame_WithoutReserve/iterations:200",
          "BM_UserSheetTapToFirstFrame_WithReserve/iterations:200");
    PopUper::reset();
    OverlayHost::install(nullptr);
    benchmark::Shutdown();
    return 0;
}
