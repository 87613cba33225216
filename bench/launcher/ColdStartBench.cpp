// Cold start of zembrio to the module's "showApp" with a cached module, against a bare Qt
// Quick window program started the same way (offscreen, fresh process each run).

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>

namespace {

// Milliseconds from start until a line with `marker` appears; nullopt on failure.
std::optional<double> timeToLine(const QString& program, const QStringList& args,
                                 const QProcessEnvironment& env, const QByteArray& marker)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    QByteArray out;
    QDeadlineTimer deadline(20000);
    std::optional<double> ms;
    while (!deadline.hasExpired() && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(20);
        out += p.readAll();
        if (out.contains(marker)) {
            ms = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    p.kill();
    p.waitForFinished(5000);
    return ms;
}

struct World {
    QTemporaryDir dir;
    QProcess standin;
    QString config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    World()
    {
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        env.insert(QStringLiteral("ZEMBRIO_DATA_DIR"), dir.filePath(QStringLiteral("data")));
        standin.start(QStringLiteral(ZB_STANDIN), {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                                    QStringLiteral("--info"), dir.filePath(QStringLiteral("info")),
                                                    QStringLiteral("--module"), QStringLiteral(ZB_LUMO_STUB)});
        QByteArray out;
        QDeadlineTimer deadline(15000);
        while (!out.contains('\n') && !deadline.hasExpired()) {
            standin.waitForReadyRead(50);
            out += standin.readAllStandardOutput();
        }
        config = QJsonDocument::fromJson(out.left(out.indexOf('\n'))).object().value(QStringLiteral("config")).toString();
        // Fill the cache once.
        timeToLine(QStringLiteral(ZB_LAUNCHER), {QStringLiteral("--config"), config}, env, "lumo: showApp");
    }
    ~World()
    {
        standin.terminate();
        if (!standin.waitForFinished(5000))
            standin.kill();
    }
};

void BM_ColdStartToShowApp(benchmark::State& state)
{
    World world;
    if (world.config.isEmpty()) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    double bareTotal = 0;
    double launcherTotal = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto bare = timeToLine(QStringLiteral(ZB_BARE), {}, world.env, "shown");
        const auto launcher = timeToLine(QStringLiteral(ZB_LAUNCHER), {QStringLiteral("--config"), world.config},
                                         world.env, "lumo: showApp");
        if (!bare || !launcher) {
            state.SkipWithError("a program did not come up");
            return;
        }
        state.SetIterationTime(*launcher / 1000.0);
        bareTotal += *bare;
        launcherTotal += *launcher;
        ++runs;
    }
    state.counters["bare_ms"] = bareTotal / runs;
    state.counters["zembrio_ms"] = launcherTotal / runs;
    state.counters["ratio_vs_bare"] = launcherTotal / bareTotal;
}
BENCHMARK(BM_ColdStartToShowApp)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
