// The all-gifts sheet of a user with 500 gifts, with its real skins in an offscreen window on
// the software renderer: the first page up to the drawn frame, and each later page of 16 up to
// the drawn frame while the user pages to the end (the budget of a frame at 60 Hz is 16.7 ms).

#include "ManualClock.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/economy/gifts/SwipeAllGifts.h"
#include "module/lang/StringStore.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/users/User.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

using namespace lumo;

// World supplies the engine, the window, the owner and one canned picture; fill() puts the gifts
// in the pool, and open() and drop() bracket the life of a sheet. firstPage() times a new sheet
// per iteration, while nextPage() keeps one sheet across iterations and times only the growth.
// Both need fill() before open(), since the sheet shows the pooled gifts of the user it is given.
// The imports bring in the static QML modules that hold the skins.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_EconomyPlugin)

namespace {

constexpr int kGifts = 500;
const QString kOwner = QStringLiteral("b00000000000000000000000000000b1");

// Encodes one plain square in memory; the transport hands these same bytes out for any address.
QByteArray png(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct World {
    QQmlEngine engine;
    QQuickWindow window;
    zb::test::ManualClock clock{1'700'000'000'000};
    UserPtr owner = User::make(kOwner);

    World()
    {
        window.resize(360, 640);
        Settings::IMG_URL = QStringLiteral("https://img.test");
        Settings::RESOLUTION = QStringLiteral("s");
        const QByteArray picture = png(90);
        // Calls done before it returns, so no network delay enters the measurements.
        BitmapLoaderManager::setTransport(
            [picture](const QUrl&, std::function<void(Fetched)> done) {
                done({picture, {}});
            });
        StringStore::instance().setLocaleChain({QStringLiteral("en")});
        window.show();
        for (int i = 0; i < 20 && !window.isExposed(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Lists the gifts newest first: the dates fall by 1 ms from g = 499 to g = 0. Ids wrap at 200,
    // so g = 499 gives id 100 and g = 0 gives id 1; ids 1 to 100 occur three times and 101 to 200
    // twice.
    void fill()
    {
        QVariantList gifts;
        for (int g = kGifts - 1; g >= 0; --g)
            gifts << QVariantMap{{QStringLiteral("id"), QString::number(g % 200 + 1)},
                                 {QStringLiteral("date"), 1'600'000'000'000.0 + g},
                                 {QStringLiteral("fromId"), kOwner}};
        SwipeAllGifts::addPresentsToPool(gifts, kOwner);
    }
    // The user is set last, when the sheet already has its context, size and window. The window's
    // content item is only its visual parent, so the caller has to pass the sheet to drop().
    SwipeAllGifts* open()
    {
        auto* sheet = new SwipeAllGifts;
        QQmlEngine::setContextForObject(sheet, engine.rootContext());
        sheet->setSize(window.size());
        sheet->setParentItem(window.contentItem());
        sheet->setUser(owner);
        return sheet;
    }
    void drop(SwipeAllGifts* sheet)
    {
        delete sheet;
        // Objects released with deleteLater() wait for an event loop, and none runs here, so their
        // deletion is forced now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

World* g_world = nullptr;

void firstPage(benchmark::State& state)
{
    World& w = *g_world;
    w.fill();
    int shown = 0;
    for (auto _ : state) {
        SwipeAllGifts* sheet = w.open();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(w.window.grabWindow());
        // Read inside the loop because the sheet is gone after the iteration; the counter keeps
        // the value of the last one.
        shown = sheet->shownCount();
        state.PauseTiming();
        w.drop(sheet);
        state.ResumeTiming();
    }
    state.counters["thumbnails"] = shown;
}
BENCHMARK(firstPage)
    ->Name("all-gifts/first page of 500 gifts to the drawn frame")
    ->Unit(benchmark::kMillisecond);

// The first page is opened before timing starts. The iteration count follows from (500 + 15) / 16
// = 32 pages less that first one, so 31; the last step goes from 496 to 500 and adds only 4 gifts.
void nextPage(benchmark::State& state)
{
    World& w = *g_world;
    w.fill();
    SwipeAllGifts* sheet = w.open();
    QCoreApplication::processEvents();
    int pages = 0;
    for (auto _ : state) {
        // Once all the gifts are shown there is no page left to add, so a new sheet is brought to
        // its first page with the timer paused.
        if (sheet->shownCount() >= kGifts) {
            state.PauseTiming();
            w.drop(sheet);
            sheet = w.open();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
        sheet->showMoreGifts();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(w.window.grabWindow());
        ++pages;
    }
    state.counters["pages"] = pages;
    // The count has to be read before drop() deletes the sheet.
    state.counters["thumbnails at end"] = sheet->shownCount();
    w.drop(sheet);
}
// One run pages a sheet from its first page to its last: 31 more pages of 16.
BENCHMARK(nextPage)
    ->Name("all-gifts/one more page of 16 to the drawn frame")
    ->Iterations((kGifts + 15) / 16 - 1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    resetModuleState();
    {
        // Lives in its own block, so the window and engine are gone before the state is reset and
        // the application ends.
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
