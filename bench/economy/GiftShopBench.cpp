// The gift shop with its real skins in an offscreen window on the software renderer: building
// the shop of 12 sets over a catalogue of 200 gifts up to the first drawn frame with every
// tile in place, and one set sheet with its buttons (the budget of a frame at 60 Hz is 16.7 ms).
// Both include making the skins, which a sheet does once per opening.

#include "ManualClock.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/economy/gifts/SwipeGiftShop.h"
#include "module/economy/gifts/SwipeMenuGiftSet.h"
#include "module/lang/StringStore.h"
#include "module/ui/pictures/BitmapLoaderManager.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

using namespace lumo;

// World prepares what both benchmarks share: an engine, an exposed window, canned pictures, a
// made-up catalogue and sets with their button layouts. The benchmarks reach it through g_world,
// put a new sheet into the window with place(), let events run and grab the frame. Deleting the
// sheet happens with the timer paused, so only construction and drawing are measured. The plugin
// imports link the static QML modules in, without which the skins' types would not be registered.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_EconomyPlugin)

namespace {

constexpr int kSets = 12;
// Shared out by whole division, 200 / 12 = 16 gifts to a set, so the sets use gifts 1 to 192 and
// the last 8 are only in the catalogue.
constexpr int kGifts = 200;

// Encodes a plain picture in memory, so the loader has real JPEG data to decode without a file or
// a network.
QByteArray jpeg(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// Must be built after the application object and destroyed before it, because it holds a window.
// Members are destroyed in reverse order, so the window goes before the engine.
struct World {
    QQmlEngine engine;
    QQuickWindow window;
    zb::test::ManualClock clock{1'700'000'000'000};

    World()
    {
        window.resize(360, 640);
        Settings::IMG_URL = QStringLiteral("https://img.test");
        Settings::RESOLUTION = QStringLiteral("s");
        const QByteArray banner = jpeg(360, 240);
        const QByteArray cover = jpeg(360, 120);
        // Answers at once from memory and calls done before returning. Paths ending in _set.jpg
        // get the 240-high banner, and other requests get the 120-high cover. It has to be in
        // place before loadSets(), or the pictures would be requested without it.
        BitmapLoaderManager::setTransport(
            [banner, cover](const QUrl& url, std::function<void(Fetched)> done) {
                done({url.path().endsWith(QLatin1String("_set.jpg")) ? banner : cover, {}});
            });
        QVariantMap catalogue;
        for (int g = 1; g <= kGifts; ++g)
            catalogue.insert(QString::number(g), QVariantMap{{QStringLiteral("cost"), g * 10}});
        SwipeGiftShop::setPresentsData(catalogue);
        QVariantMap sets;
        QJsonObject bundle;
        for (int s = 1; s <= kSets; ++s) {
            const QString id = QStringLiteral("set%1").arg(s);
            QVariantList gifts;
            QJsonArray buttons;
            for (int g = 0; g < kGifts / kSets; ++g) {
                // Numbers run on from set to set: set 1 holds gifts 1 to 16, set 2 holds 17 to 32,
                // and set 12 ends at 192.
                const QString gift = QString::number((s - 1) * (kGifts / kSets) + g + 1);
                gifts << gift;
                // Only the first six gifts get a button, at x = 10, 65, 120, 175, 230 and 285.
                // With the price button added below, a set has seven.
                if (g < 6)
                    buttons.append(QJsonObject{{QStringLiteral("gift"), gift},
                                               {QStringLiteral("x"), 10 + 55 * g},
                                               {QStringLiteral("y"), 100}});
            }
            buttons.append(QJsonObject{{QStringLiteral("price"), id},
                                       {QStringLiteral("x"), 120},
                                       {QStringLiteral("y"), 200}});
            // Taken as seconds, the end date lies 100,000,000 s after the manual clock's time in
            // milliseconds, so the sets have not run out.
            sets.insert(id, QVariantMap{{QStringLiteral("enabled"), true},
                                        {QStringLiteral("priority"), s},
                                        {QStringLiteral("fullPrice"), 1000},
                                        {QStringLiteral("endDate"), 1'800'000'000},
                                        {QStringLiteral("gifts"), gifts}});
            // The layout is stored as JSON text inside a string entry, not as a nested array, and
            // its key is built from the set's id.
            bundle.insert(id + QStringLiteral("_set_buttons"),
                          QString::fromUtf8(QJsonDocument(buttons).toJson(QJsonDocument::Compact)));
            bundle.insert(id + QStringLiteral("_set_top"),
                          QStringLiteral(R"({"timerX":10,"timerY":10,"timerFill":"0x000000"})"));
        }
        StringStore::instance().addBundle(QStringLiteral("en"), StringStore::BASE, bundle);
        StringStore::instance().setLocaleChain({QStringLiteral("en")});
        // The wait that follows is bounded: 2000 turns of at most 5 ms, about 10 s. If that runs
        // out, setup goes on with the pictures that have arrived.
        SwipeGiftShop::loadSets(sets);
        // Pictures decode off the UI thread: wait until every one has settled.
        for (int i = 0; i < 2000 && (SwipeGiftShop::setImages().size() < kSets ||
                                     SwipeGiftShop::setPreview().size() < kSets);
             ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // A window becomes exposed through events, so they are pumped for up to 20 turns of 10 ms
        // before the first benchmark draws.
        window.show();
        for (int i = 0; i < 20 && !window.isExposed(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // An item made with new has no QML context, so it gets one first, before the size and parent
    // changes that it may react to. The parent item is only the visual parent and does not own the
    // sheet; the caller must delete it.
    template <class T> T* place(T* sheet)
    {
        QQmlEngine::setContextForObject(sheet, engine.rootContext());
        sheet->setSize(window.size());
        sheet->setParentItem(window.contentItem());
        return sheet;
    }
};

// Benchmark functions receive only their state, so the shared World reaches them through this
// pointer, valid while main()'s inner block runs.
World* g_world = nullptr;

void buildShop(benchmark::State& state)
{
    World& w = *g_world;
    int tiles = 0;
    for (auto _ : state) {
        auto* shop = w.place(new SwipeGiftShop);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(w.window.grabWindow());
        tiles = int(shop->tiles().size());
        state.PauseTiming();
        delete shop;
        // No exec() loop runs here to deliver deferred deletes, so they are sent by hand;
        // otherwise leftovers would pile up from one iteration to the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["tiles"] = tiles;
}
BENCHMARK(buildShop)
    ->Name("gifts/shop of 12 sets to the drawn frame")
    ->Unit(benchmark::kMillisecond);

void buildSetSheet(benchmark::State& state)
{
    World& w = *g_world;
    int buttons = 0;
    for (auto _ : state) {
        auto* sheet = new SwipeMenuGiftSet;
        // The id is set before the sheet gets its context, size and window.
        sheet->setSetId(QStringLiteral("set1"));
        w.place(sheet);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(w.window.grabWindow());
        buttons = int(sheet->buttons().size());
        state.PauseTiming();
        delete sheet;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["buttons"] = buttons;
}
BENCHMARK(buildSetSheet)
    ->Name("gifts/set sheet with 7 buttons to the drawn frame")
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    // The inner block ends World's life before the final reset and before the application goes,
    // and the pointer is cleared first.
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
