// Cold start of zembrio to the module's "showApp" with a cached module, against a bare Qt
// Quick window program started the same way (offscreen, fresh process each run), the two
// started alternately.

#include "Paired.h"

#include <optional>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Milliseconds from start until a line with `marker` appears; nullopt on failure.
std::optional<double> timeToLine(const QString& program, const QStringList& args,
                                 const QProcessEnvironment& env, const QByteArray& marker)
{
    QProcess p;
    p.setProcessEnvironment(env);
    // Merging the two channels lets the marker be found whether the program prints it to stdout or
    // to stderr.
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    // The clock starts before the process does, so creating the process and loading its libraries
    // count towards the result.
    clock.start();
    p.start(program, args);
    QByteArray out;
    QDeadlineTimer deadline(20000);
    std::optional<double> ms;
    // No event loop runs here; the waitFor call drives the QProcess. The loop also ends when the
    // program exits early, so a crash gives nullopt at once and not after 20 s. Output is searched
    // before the state is looked at again, so a program that prints its marker and quits still
    // counts.
    while (!deadline.hasExpired() && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(20);
        // Output is accumulated because a marker may arrive split over two reads.
        out += p.readAll();
        if (out.contains(marker)) {
            ms = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    // Reached on success, timeout and early exit alike. Waiting after the kill keeps a dying
    // process from competing with the next timed start.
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
        // The XDG rules want a runtime directory that only its owner can use, and this path
        // becomes XDG_RUNTIME_DIR below.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        env.insert(QStringLiteral("ZEMBRIO_DATA_DIR"), dir.filePath(QStringLiteral("data")));
        standin.start(QStringLiteral(ZB_STANDIN),
                      {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                       QStringLiteral("--info"), dir.filePath(QStringLiteral("info")),
                       QStringLiteral("--module"), QStringLiteral(ZB_LUMO_STUB)});
        QByteArray out;
        QDeadlineTimer deadline(15000);
        while (!out.contains('\n') && !deadline.hasExpired()) {
            standin.waitForReadyRead(50);
            out += standin.readAllStandardOutput();
        }
        // Without a complete line, indexOf() gives -1, left() gives an empty array and config
        // stays empty, which the benchmark checks before timing.
        config = QJsonDocument::fromJson(out.left(out.indexOf('\n')))
                     .object()
                     .value(QStringLiteral("config"))
                     .toString();
        // Fill the cache once.
        timeToLine(QStringLiteral(ZB_LAUNCHER), {QStringLiteral("--config"), config}, env,
                   "lumo: showApp");
    }
    ~World()
    {
        standin.terminate();
        if (!standin.waitForFinished(5000))
            standin.kill();
    }
};

// Each op is one process start, timed by the op itself from start to its line.
void coldStartToShowApp(benchmark::State& state)
{
    World world;
    if (world.config.isEmpty()) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    const auto start = [&](const QString& program, const QStringList& args,
                           const QByteArray& marker) {
        // The program, arguments and marker are copied because the closure outlives this call;
        // state and world are references and must live until paired() returns.
        return [&state, &world, program, args, marker] {
            const auto ms = timeToLine(program, args, world.env, marker);
            if (!ms)
                state.SkipWithError("a program did not come up");
            // A failed start still has to return a number, so it yields 0. The division turns
            // milliseconds into seconds: 250 ms becomes 0.25.
            return ms.value_or(0) / 1000.0;
        };
    };
    zb::bench::paired(
        state,
        zb::bench::Side{"a bare Qt Quick program", start(QStringLiteral(ZB_BARE), {}, "shown")},
        zb::bench::Side{"zembrio to showApp",
                        start(QStringLiteral(ZB_LAUNCHER),
                              {QStringLiteral("--config"), world.config}, "lumo: showApp")},
        zb::bench::Options{.rounds = 10, .ops = 1});
}
ZB_PAIRED(coldStartToShowApp)->Name("cold start/to showApp");

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return zb::bench::run(argc, argv);
}
