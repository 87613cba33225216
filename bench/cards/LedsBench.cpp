// The buff LEDs with their real skins in an offscreen window on the software renderer: the
// rebuild of one user's row under 12 buffs, and one frame of the countdown of 50 LEDs, with
// and without drawing the frame (the budget of a frame at 60 Hz is 16.7 ms).

#include "ManualClock.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/game/Buffs.h"
#include "module/game/Cards.h"
#include "module/screens/cards/BuffLed.h"
#include "module/screens/cards/BuffsGroup.h"
#include "module/ui/FrameTicker.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/users/Server.h"

#include <algorithm>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

using namespace lumo;

// The QML modules are linked in statically, so their plugins must be imported for "import
// Lumo.Screens" to resolve. The macros belong at global scope, outside the namespace below.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ScreensPlugin)

namespace {

// Serves as both the server time and the start of each row's first buff, so ages are counted from
// one fixed moment.
constexpr double kNow = 1'000'000'000;

struct World {
    QQmlEngine engine;
    QQuickWindow window;
    zb::test::ManualClock clock{1000};
    QList<BuffsGroup*> rows;

    World()
    {
        window.resize(360, 640);
        // Pictures never arrive: the bench measures the LEDs, not the network.
        BitmapLoaderManager::setTransport([](const QUrl&, std::function<void(Fetched)>) {});
        // The benchmarks use card ids 1 to 50, all within these 60. The oldest buff starts 11000
        // before kNow against a duration of 3600000, so none has run out at the start.
        QVariantMap cards;
        for (int id = 1; id <= 60; ++id)
            cards.insert(QString::number(id), QVariantMap{{QStringLiteral("duration"), 3600000}});
        Cards::importCards(cards);
        Server::setTime(kNow);
        window.show();
        for (int i = 0; i < 20 && !window.isExposed(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    BuffsGroup* row(int y)
    {
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport Lumo.Screens\nBuffsGroup { width: 360 }\n",
                  QUrl(QStringLiteral("qrc:/bench/Row.qml")));
        auto* made = qobject_cast<BuffsGroup*>(c.create());
        // This sets only the visual parent. The row has no owner, so it is kept in rows and
        // deleted by clear().
        made->setParentItem(window.contentItem());
        made->setY(y);
        rows.append(made);
        return made;
    }
    // Ids count up while start times go back by 1000 each: buffs(11, 3) gives 11 at kNow, 12 at
    // kNow - 1000 and 13 at kNow - 2000.
    static BuffMap buffs(int first, int count)
    {
        BuffMap map;
        for (int i = 0; i < count; ++i)
            map.push_back({first + i, kNow - 1000.0 * i});
        return map;
    }
    void clear()
    {
        qDeleteAll(rows);
        rows.clear();
    }
};

World* g_world = nullptr;

void rebuildRowOf12(benchmark::State& state)
{
    World& w = *g_world;
    BuffsGroup* row = w.row(0);
    const BuffMap map = World::buffs(1, 12);
    for (auto _ : state) {
        row->setBuffs(map);
        benchmark::DoNotOptimize(row->leds().size());
    }
    state.counters["leds"] = double(row->leds().size());
    const QList<BuffLed*> leds = row->leds();
    // Shows in the report whether the LEDs really got their skins, since a rebuild without them
    // would be a different amount of work.
    state.counters["skinned"] =
        double(std::count_if(leds.begin(), leds.end(), [](BuffLed* l) { return l->skinItem(); }));
    w.clear();
    // No event loop runs between benchmarks, so pending deleteLater() calls are carried out here
    // and not left to the next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(rebuildRowOf12)->Name("leds/rebuild a row of 12 buffs")->Unit(benchmark::kMicrosecond);

void countdown50(benchmark::State& state, bool draw)
{
    World& w = *g_world;
    // Five rows of ten: row 4 sits at y = 520 with ids 41 to 50, so ids do not repeat.
    for (int r = 0; r < 5; ++r)
        w.row(r * 130)->setBuffs(World::buffs(1 + r * 10, 10));
    // Counts every row in the world, so a benchmark that skipped clear() would distort the next
    // one's number.
    int leds = 0;
    for (const BuffsGroup* row : w.rows)
        leds += int(row->leds().size());
    for (auto _ : state) {
        w.clock.advance(16);
        FrameTicker::instance().tick();
        // Without drawing, a pass covers only the tick's handlers; with it, the rendering is
        // added, so the two variants differ by the cost of drawing.
        if (draw)
            benchmark::DoNotOptimize(w.window.grabWindow());
    }
    state.counters["leds"] = leds;
    w.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK_CAPTURE(countdown50, handlers, false)
    ->Name("leds/countdown frame of 50 LEDs, handlers")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(countdown50, drawn, true)
    ->Name("leds/countdown frame of 50 LEDs, drawn")
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    resetModuleState();
    int status = 0;
    {
        // The inner scope destroys the world before the module state is reset and before the
        // application object goes.
        World world;
        g_world = &world;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_world = nullptr;
    }
    resetModuleState();
    return status;
}
