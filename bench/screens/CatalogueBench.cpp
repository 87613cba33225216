// The catalogue with 300 live broadcasts: the register's update for one start, the masonry
// pass over every tile, and one screen of scrolling in a shown offscreen window on the
// software renderer, frame by frame (a frame over 16.7 ms counts as dropped).

#include "OverlayWorld.h"
#include "module/core/ModuleState.h"
#include "module/screens/catalogue/PostersLayout.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"

#include <algorithm>
#include <chrono>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

using namespace lumo;

// With a statically linked QML module nothing else in the program refers to the plugin class, so
// the linker may leave it out. The import keeps it in, and the inline QML below needs it to
// resolve `import Lumo.Screens` and, in the overlay root, `import Lumo.Ui`.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ScreensPlugin)

namespace {

constexpr int kLive = 300;

// Overlay host that reports a signed-in user, so code that asks the host takes the logged-in
// branch without a session.
struct BenchHost : OverlayHost {
    bool loggedIn() const override { return true; }
};
// Has static storage because OverlayWorld installs its address and does not take it back on
// destruction; main() clears it at the end.
BenchHost g_host;

// Gives 32 characters: a "c" and the number padded with zeros to 31 decimal digits, so uid(7) is
// "c", thirty zeros and "7".
QString uid(int n)
{
    return QStringLiteral("c%1").arg(n, 31, 10, QLatin1Char('0'));
}

// Builds the payload of one broadcast start, the same for the same n. Room id and user id are
// equal; start(5) has 5 likes and a 480 x 640 picture.
QVariantMap start(int n)
{
    // Sizes vary as real cameras do: landscape, portrait, square.
    static const int sizes[][2] = {{640, 480}, {480, 640}, {360, 360}, {1280, 720}};
    const auto& s = sizes[n % 4];
    return {{QStringLiteral("uid"), uid(n)},
            {QStringLiteral("roomId"), uid(n)},
            {QStringLiteral("likes"), n % 7},
            {QStringLiteral("metadata"),
             QVariantMap{{QStringLiteral("w"), s[0]}, {QStringLiteral("h"), s[1]}}}};
}

// Registers a user before that user's broadcast starts, and reloads once after the last start. The
// benches share one process, so it begins by setting an empty camera list.
void fillRegister()
{
    PostersScreen::setCams(QVariantList{});
    for (int i = 0; i < kLive; ++i) {
        UserPtr u = User::make(uid(i));
        // Ages run from 20 to 49, sexes alternate and levels cycle through 0 to 9.
        u->setAge(20 + i % 30);
        u->setSex(i % 2);
        u->setLvl(i % 10);
        PoolUsers::addUser(u);
        PostersScreen::broadcastStart(start(i), true);
    }
    PostersScreen::reload();
}

void registerUpdateForOneStart(benchmark::State& state)
{
    fillRegister();
    int n = 0;
    for (auto _ : state) {
        PostersScreen::broadcastStart(start(n), true);
        // Wraps from 299 to 0, so the starts repeat uids that fillRegister() has already announced
        // and the op stays one of updating a register of the same 300.
        n = (n + 1) % kLive;
    }
    state.counters["posters"] = double(PostersScreen::posters().size());
}
BENCHMARK(registerUpdateForOneStart)
    ->Name("catalogue/register update for one broadcastStarts (300 live)");

void masonryOfAllTiles(benchmark::State& state)
{
    fillRegister();
    const QList<BroadcastPtr>& list = PostersScreen::posters();
    double height = 0;
    for (auto _ : state) {
        PostersLayout layout; // a cold cache: every ratio computed again
        const auto pass = layout.updateDisplayList(list, 360, 640, 0, false);
        height = pass.contentHeight;
        benchmark::DoNotOptimize(pass);
    }
    state.counters["tiles"] = double(list.size());
    state.counters["content height"] = height;
}
BENCHMARK(masonryOfAllTiles)->Name("catalogue/masonry layout of all 300 tiles");

void scrollOneScreen(benchmark::State& state)
{
    fillRegister();
    zb::bench::OverlayWorld world(g_host, 360, 640);
    QQmlComponent c(&world.engine);
    c.setData("import QtQuick\nimport Lumo.Screens\nPostersScreen { anchors.fill: parent }\n",
              QUrl(QStringLiteral("qrc:/bench/Posters.qml")));
    // The cast gives null both when the QML fails to load and when the root is of another type.
    auto* screen = qobject_cast<PostersScreen*>(c.create());
    if (!screen) {
        state.SkipWithError("the screen was not made");
        return;
    }
    // Puts the screen in the window's scene and gives `anchors.fill: parent` a parent; it does not
    // pass ownership.
    screen->setParentItem(world.root);
    screen->setSize(QSizeF(360, 640));
    QCoreApplication::processEvents();
    // The tiles are laid out before contentHeight() is read below, and the first grab keeps the
    // cost of the first picture out of the measured frames.
    screen->layoutTiles();
    world.window.grabWindow();

    constexpr double kStep = 16; // points per frame: a screen of 640 in 40 frames
    // The furthest scroll offset. Content shorter than the 640-point view gives 0, and then y
    // stays at 0 in the loop.
    const double bottom = std::max(0.0, screen->contentHeight() - 640);
    double y = 0;
    qint64 frames = 0, dropped = 0;
    double worst = 0, total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 40; ++i) {
            const auto f0 = std::chrono::steady_clock::now();
            // Jumps back to the top when the next step would pass the end: with a bottom of 1000,
            // y goes from 992 to 0, not to 1008.
            y = y + kStep > bottom ? 0 : y + kStep;
            screen->setScrollPosition(y);
            screen->layoutTiles();
            world.frame();
            // Grabbing renders the scene before it returns, so the frame time covers scrolling,
            // layout, the beat and the painting.
            const QImage shown = world.window.grabWindow();
            benchmark::DoNotOptimize(shown);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - f0)
                    .count();
            ++frames;
            total += ms;
            worst = std::max(worst, ms);
            if (ms > 1000.0 / 60)
                ++dropped;
        }
        benchmark::DoNotOptimize(t0);
    }
    state.counters["frames"] = double(frames);
    state.counters["dropped"] = double(dropped);
    state.counters["mean frame ms"] = frames ? total / frames : 0;
    state.counters["worst frame ms"] = worst;
    state.counters["tiles made"] = screen->tilesMade();
    // An object from QQmlComponent::create() belongs to the caller, and it must go while the
    // engine and window in `world` are still alive.
    delete screen;
}
BENCHMARK(scrollOneScreen)
    ->Name("catalogue/scroll one screen (40 frames)")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    // Qt picks the platform plugin while QGuiApplication is constructed, so the variables have to
    // be set before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    resetModuleState();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    resetModuleState();
    OverlayHost::install(nullptr);
    return 0;
}
