// A screen of 60 round avatars fetched from the stand-in on loopback: the time from setting
// their addresses to the frame that shows them all, from a cold cache and from a warm one;
// the bytes the cache holds for them; and drawing one letter avatar.

#include "module/core/ModuleState.h"
#include "module/ui/pictures/Avatar.h"
#include "module/ui/pictures/AvatarGenerator.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "platform/config/Deployment.h"
#include "platform/net/Http.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace lumo;

namespace {

constexpr int COUNT = 60;
constexpr int COLUMNS = 10;
constexpr int SIDE = 56;

// The stand-in, started here on an ephemeral port and stopped by its own process handle.
struct Standin {
    QTemporaryDir dir;
    QProcess process;
    QString authority;

    // Launches the process and reads its output as one JSON object per line until a "listening"
    // event names the config file; that config becomes the deployment, and its hosts.images the
    // authority for urlOf. False if the process does not launch in 10 s, no such event comes in 15
    // s, the config cannot be read or the images host is empty.
    bool start()
    {
        process.setProgram(QStringLiteral(ZB_STANDIN));
        // Port 0 lets the system pick a free port, so the address is known only from the config
        // read below.
        process.setArguments({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                              QStringLiteral("--info"), dir.filePath(QStringLiteral("info"))});
        process.start();
        if (!process.waitForStarted(10000))
            return false;
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired()) {
            // canReadLine holds back half-written lines; a line that is not JSON parses to an
            // empty object and is skipped.
            while (process.canReadLine()) {
                const QJsonObject line = QJsonDocument::fromJson(process.readLine()).object();
                if (line.value(QStringLiteral("event")).toString() != u"listening")
                    continue;
                QJsonObject config;
                QString error;
                if (!zb::config::readFile(line.value(QStringLiteral("config")).toString(), config,
                                          error))
                    return false;
                zb::config::setDeployment(config);
                zb::net::reloadTrust();
                authority = config.value(QStringLiteral("hosts"))
                                .toObject()
                                .value(QStringLiteral("images"))
                                .toString();
                return !authority.isEmpty();
            }
            // No event loop runs yet, so this wait is what takes in output; the 100 ms slice lets
            // the deadline be checked while the process is silent.
            process.waitForReadyRead(100);
        }
        return false;
    }
    // Its request log is not read here.
    void drain() { process.readAllStandardOutput(); }
    ~Standin()
    {
        // A polite stop first, a kill after 5 s. The members are destroyed after this body,
        // process before dir, so the directory outlasts the process that was given a path in it.
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }
};

// Points at a local of main, set before the benchmarks run.
Standin* g_standin = nullptr;

// The u parameter turns three photos into 60 distinct addresses: i = 4 gives
// coffee_100_100.jpg?u=4. The same i gives the same address on every screen, which the warm
// benchmark relies on.
QString urlOf(int i)
{
    static const char* const photos[] = {"astronaut", "coffee", "chelsea"};
    return QStringLiteral("https://") + g_standin->authority + QStringLiteral("/photos/") +
           QLatin1String(photos[i % 3]) + QStringLiteral("_100_100.jpg?u=") + QString::number(i);
}

// One screen: a window with 60 avatars in a grid.
struct Screen {
    QQuickWindow window;
    // Declared after window, so the avatars are destroyed before the item tree they were made
    // under.
    std::vector<std::unique_ptr<Avatar>> avatars;

    Screen()
    {
        // Ten columns and six rows at a pitch of 60 make 600 by 360, so every avatar lies inside
        // the window.
        window.resize(COLUMNS * (SIDE + 4), (COUNT / COLUMNS) * (SIDE + 4));
        for (int i = 0; i < COUNT; ++i) {
            auto avatar = std::make_unique<Avatar>(window.contentItem());
            avatar->setPosition(
                {double((i % COLUMNS) * (SIDE + 4)), double((i / COLUMNS) * (SIDE + 4))});
            avatar->setSize({SIDE, SIDE});
            avatars.push_back(std::move(avatar));
        }
        window.show();
        // Renders once here, so the first frame's setup stays out of the time taken around
        // showAll.
        window.grabWindow();
    }
    bool allShown() const
    {
        for (const auto& a : avatars)
            if (!a->hasPicture())
                return false;
        return true;
    }
    // Sets every address and waits for the frame that shows all of them; false on time-out.
    bool showAll()
    {
        for (int i = 0; i < COUNT; ++i)
            avatars[size_t(i)]->setUrl(urlOf(i));
        QDeadlineTimer deadline(20000);
        while (!allShown()) {
            if (deadline.hasExpired()) {
                int shown = 0;
                for (const auto& a : avatars)
                    shown += a->hasPicture();
                std::fprintf(stderr, "%d of %d avatars shown, %d transfers open\n", shown, COUNT,
                             BitmapLoaderManager::loadingCount());
                return false;
            }
            // Nothing else runs the event loop during a benchmark, so replies are handled here;
            // the 5 ms cap returns control to the two checks above.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // Rendering the complete frame is part of the measured time.
        window.grabWindow();
        return true;
    }
};

// Sums decoded pixels, not the files as transferred: 100 by 100 at four bytes a pixel counts
// 40,000.
qint64 cacheBytes()
{
    qint64 bytes = 0;
    for (const QImage& picture : BitmapLoaderManager::loadeds().items())
        bytes += picture.sizeInBytes();
    return bytes;
}

void screenCold(benchmark::State& state)
{
    for (auto _ : state) {
        // The previous iteration's Screen is already gone here, and the new one is built after the
        // reset but before the clock starts.
        resetModuleState();
        Screen screen;
        const auto start = std::chrono::steady_clock::now();
        if (!screen.showAll()) {
            state.SkipWithError("avatars did not arrive");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Plain counters are overwritten, so the report shows the last iteration; 60 decodes give
        // 1.
        state.counters["decodes_per_avatar"] = double(BitmapLoaderManager::decodeCount()) / COUNT;
        state.counters["cache_bytes"] = double(cacheBytes());
        g_standin->drain();
    }
}
BENCHMARK(screenCold)
    ->Name("avatars/60 from a cold cache")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void screenWarm(benchmark::State& state)
{
    resetModuleState();
    {
        // This scope destroys the filling screen before timing, so the timed screens can reuse
        // only what outlives it.
        Screen first;
        if (!first.showAll()) {
            state.SkipWithError("avatars did not arrive");
            return;
        }
    }
    // Subtracted below so that only decodes during the timed screens count: 60 before and 60 after
    // give 0.
    const int decodedOnce = BitmapLoaderManager::decodeCount();
    for (auto _ : state) {
        Screen screen;
        const auto start = std::chrono::steady_clock::now();
        screen.showAll();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["decodes_on_warm_screens"] =
        double(BitmapLoaderManager::decodeCount() - decodedOnce);
    state.counters["cache_bytes"] = double(cacheBytes());
    std::printf("warm screens: %d pictures decoded for %d avatars, %lld bytes cached\n",
                BitmapLoaderManager::decodeCount(), COUNT, static_cast<long long>(cacheBytes()));
}
BENCHMARK(screenWarm)
    ->Name("avatars/60 from a warm cache")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void letterAvatar(benchmark::State& state)
{
    int i = 0;
    // Four scripts in turn, so the mean time does not rest on one kind of letter.
    const QString names[] = {QStringLiteral("anna"), QStringLiteral("Борис"),
                             QString::fromUtf8("سارة"), QString::fromUtf8("민준")};
    for (auto _ : state) {
        const QImage avatar = AvatarGenerator::generate(names[i++ % 4], 100, 100);
        benchmark::DoNotOptimize(avatar.constBits());
    }
}
BENCHMARK(letterAvatar)->Name("avatars/letter avatar 100x100")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Both variables must be set before QGuiApplication is built, since it picks its platform
    // plugin then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    Standin standin;
    if (!standin.start()) {
        std::fprintf(stderr, "the stand-in did not start\n");
        return 1;
    }
    g_standin = &standin;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    resetModuleState();
    return 0;
}
