// One displayed frame of a 360 x 640 tile while an effect plays over it: the frame's beat (the
// clip's or canvas's own step) and the rendered frame, on the software renderer. The bare tile
// is the baseline; a heart is the level heart at flying size moved a little each frame; the
// drawing is a 300-point replay, measured while it builds up and dissolves.

#include "ManualClock.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/screens/effects/ActionEffects.h"
#include "module/screens/effects/EffectClips.h"
#include "module/screens/effects/Hart.h"
#include "module/screens/effects/MagicDrawPlayer.h"
#include "module/ui/FrameTicker.h"

#include <cmath>
#include <memory>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

using namespace lumo;

Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ScreensPlugin)

namespace {

// The scene shared by the benches: one tile in an offscreen window. A bench must take its items
// off the tile before it returns, or the next one would measure them too.
struct World {
    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem* tile = nullptr;
    zb::test::ManualClock clock{1000};

    World()
    {
        window.resize(360, 640);
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nRectangle { width: 360; height: 640; color: '#2b3550'\n"
                  "  Rectangle { x: 110; y: 170; width: 140; height: 180; radius: 70; "
                  "color: '#c9a38a' } }\n",
                  QUrl(QStringLiteral("qrc:/bench/Tile.qml")));
        tile = qobject_cast<QQuickItem*>(c.create());
        // A parent item puts the tile in the scene but does not own it, so the destructor deletes
        // it, before the window and engine members go.
        tile->setParentItem(window.contentItem());
        window.show();
        // Waits for the window to be exposed, but gives up after 20 tries of at most 10 ms.
        for (int i = 0; i < 20 && !window.isExposed(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ~World() { delete tile; }
    // The beat and the rendered picture of one frame.
    void frame(benchmark::State& state)
    {
        // The clock moves before the tick, so the beat runs at a time 16 ms after the last one.
        clock.advance(16);
        FrameTicker::instance().tick();
        const QImage shown = window.grabWindow();
        // A null image means nothing was painted, and the time would then be that of an empty
        // frame.
        if (shown.isNull())
            state.SkipWithError("no frame was rendered");
        benchmark::DoNotOptimize(shown);
    }
    void place(QQuickItem* item)
    {
        // The item becomes a square on the tile's longer side, centred. On the 360 x 640 tile that
        // is 640 x 640 at (-140, 0), overhanging 140 on the left and right.
        const double s = std::max(tile->width(), tile->height());
        item->setParentItem(tile);
        item->setSize(QSizeF(s, s));
        item->setPosition({(tile->width() - s) / 2, (tile->height() - s) / 2});
    }
};

// Set by main() just while its World exists; the benches run inside that span and use it
// unchecked.
World* g_world = nullptr;

void BM_BareTileFrame(benchmark::State& state)
{
    for (auto _ : state)
        g_world->frame(state);
}
BENCHMARK(BM_BareTileFrame)->Unit(benchmark::kMillisecond);

void BM_EffectClipFrame(benchmark::State& state)
{
    // The benchmark argument, 0 to 4, is used both as the clip's enum value and as the index into
    // `names`, so the labels are right as long as the two orders agree.
    const auto clip = ActionEffects::Clip(state.range(0));
    // Owned here, not by the tile: leaving the function destroys the clip and so takes it out of
    // the scene.
    std::unique_ptr<EffectClip> item(ActionEffects::make(clip));
    g_world->place(item.get());
    item->start();
    for (auto _ : state)
        g_world->frame(state);
    item->stop();
    static const char* names[] = {"tomato", "petals", "kiss", "snow_ball", "diamonds"};
    state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_EffectClipFrame)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// Two clips at once: the most a tile shows.
void BM_TwoFallingClipsFrame(benchmark::State& state)
{
    std::unique_ptr<EffectClip> petals(ActionEffects::ef_petals());
    std::unique_ptr<EffectClip> diamonds(ActionEffects::ef_diamonds());
    // Petals are placed first, so the diamonds, a later sibling, are painted over them.
    for (EffectClip* c : {petals.get(), diamonds.get()}) {
        g_world->place(c);
        c->start();
    }
    for (auto _ : state)
        g_world->frame(state);
}
BENCHMARK(BM_TwoFallingClipsFrame)->Unit(benchmark::kMillisecond);

void BM_HeartFrame(benchmark::State& state)
{
    Hart heart(g_world->tile);
    heart.setSize(QSizeF(Hart::FLY_WIDTH, 25));
    heart.setLvl(12);
    double y = 600;
    for (auto _ : state) {
        // Rises 3 points a frame from 600 to -3 and then starts again at 600, while the sine below
        // sways it up to 20 points either side of x = 170.
        y = y < 0 ? 600 : y - 3;
        heart.setPosition({170 + 20 * std::sin(y / 20), y});
        g_world->frame(state);
    }
}
BENCHMARK(BM_HeartFrame)->Unit(benchmark::kMillisecond);

void BM_DrawingReplayFrame(benchmark::State& state)
{
    auto player = std::make_unique<MagicDrawPlayer>(g_world->tile);
    player->setSide(640);
    // Two separators, then 300 x, y pairs: 602 numbers. The first point is (280, 160), and the
    // coordinates stay between 40 and 280.
    QList<int> points{MagicDrawLayer::SEPARATOR, MagicDrawLayer::SEPARATOR};
    for (int i = 0; i < 300; ++i)
        points << int(160 + 120 * std::cos(i / 15.0)) << int(160 + 120 * std::sin(i / 23.0));
    // Plays the drawing again when it ends, so a run longer than one replay goes on measuring a
    // drawing and not the bare tile.
    player->onFinishCallback = [&] { player->play(points); };
    player->play(points);
    for (auto _ : state)
        g_world->frame(state);
    // Cleared before destroy(), so that ending the player cannot start another replay through the
    // callback.
    player->onFinishCallback = nullptr;
    player->destroy();
}
BENCHMARK(BM_DrawingReplayFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    resetModuleState();
    int status = 0;
    {
        // The inner scope destroys the window, engine and tile before the module state is reset
        // and while the application object still exists.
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
