// Opening the coins shop with its real skins in an offscreen window on the software renderer:
// from the tap (showCoinsShop) to the first frame drawn with every tile skinned. The budget is
// one frame (16.7 ms at 60 Hz); the aim is well under 200 ms.

#include "ManualClock.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/economy/shop/BuyCoins.h"
#include "module/economy/shop/CoinsPack.h"
#include "module/economy/shop/PopupShortStore.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/pictures/BitmapLoaderManager.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

using namespace lumo;

// World builds a full-window PopUper layer from inline QML and installs the shop's makers; after
// that, showCoinsShop() opens the shop with no reference to the layer. openCoinsShop() times that
// call plus the grab of the window, then pauses the timer to count tiles and close everything. The
// layer and the makers must be there before the first opening. The imports link in the static QML
// modules.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_EconomyPlugin)

namespace {

struct World {
    QQmlEngine engine;
    QQuickWindow window;
    zb::test::ManualClock clock{1000};
    QQuickItem* layer = nullptr;

    World()
    {
        // The window, Settings and the layer use the same 1280 by 720, so sizes taken from any of
        // them agree.
        window.resize(1280, 720);
        Settings::W = 1280;
        Settings::H = 720;
        // Pictures never arrive: the bench measures the shop, not the network.
        BitmapLoaderManager::setTransport([](const QUrl&, std::function<void(Fetched)>) {});
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport Lumo.Ui\nPopUper { width: 1280; height: 720 }\n",
                  QUrl(QStringLiteral("qrc:/bench/Layer.qml")));
        // create() hands the object to the caller, and the visual parent set next doesn't own it,
        // so the destructor deletes it.
        layer = qobject_cast<QQuickItem*>(c.create());
        layer->setParentItem(window.contentItem());
        PopupShortStore::installMakers();
        window.show();
        for (int i = 0; i < 20 && !window.isExposed(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Runs before the members are destroyed, so the layer goes while the engine and the window
    // still exist.
    ~World() { delete layer; }
};

World* g_world = nullptr;

// Gives null when no screen is open or when the top one is not the coins shop; the caller then
// reports 0 tiles.
PopupShortStore* shownShop()
{
    IPopUp* top = PopUper::currentScreen();
    return top ? qobject_cast<PopupShortStore*>(top->popupItem()) : nullptr;
}

void openCoinsShop(benchmark::State& state)
{
    World& w = *g_world;
    int tiles = 0, skinned = 0;
    for (auto _ : state) {
        PopUper::showCoinsShop(QStringLiteral("click-coins"));
        // Grabbed with no event processing in between, so what the frame shows must have been
        // built during the call above.
        benchmark::DoNotOptimize(w.window.grabWindow());
        state.PauseTiming();
        PopupShortStore* shop = shownShop();
        tiles = shop ? int(shop->tiles().size()) : 0;
        skinned = 0;
        // A tile counts only if it has a skin and a width above 0. When the skinned and tiles
        // counters are equal, no tile was left bare or unsized.
        if (shop)
            for (CoinsPack* t : shop->tiles())
                skinned += t->skinItem() && t->width() > 0 ? 1 : 0;
        // Closes the shop and then forces the deferred deletes, so the next iteration doesn't
        // start with leftovers of this one.
        PopUper::closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["tiles"] = tiles;
    state.counters["skinned"] = skinned;
}
BENCHMARK(openCoinsShop)
    ->Name("shop/tap to the frame with every tile")
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    // The state is reset before World installs its transport and makers, and again after World is
    // gone.
    resetModuleState();
    {
        World world;
        g_world = &world;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_world = nullptr;
    }
    resetModuleState();
    return 0;
}
