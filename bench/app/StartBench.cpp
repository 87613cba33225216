// Cold start of the real launcher with the real module as the platform serves it (the
// stand-in's stripped package, cached after one download): from process start to the
// module's first frame on screen, against a bare Qt Quick program's first frame, in paired
// runs (bare, ours, bare, ours, ...), each a fresh process. Offscreen (software rendering)
// and under Xvfb with OpenGL. Beside the ratios: the launcher's peak memory at that frame.
#include "Paired.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Start {
    double seconds = 0;
    double peakMiB = 0; // VmHWM when the marker came
};

// Starts `program` and waits for a line holding `marker`; nullopt when it never comes.
std::optional<Start> startToLine(const QString& program, const QStringList& args,
                                 const QProcessEnvironment& env, const QByteArray& marker)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    QByteArray out;
    QDeadlineTimer deadline(30000);
    std::optional<Start> start;
    while (!deadline.hasExpired() && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(2);
        out += p.readAll();
        if (!out.contains(marker))
            continue;
        start = Start{double(clock.nsecsElapsed()) / 1e9, 0};
        QFile status(QStringLiteral("/proc/%1/status").arg(p.processId()));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmHWM:"))
                    start->peakMiB = line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
        break;
    }
    p.kill();
    p.waitForFinished(5000);
    if (!start)
        std::fprintf(stderr, "%s never said \"%s\":\n%s\n", qPrintable(program), marker.constData(),
                     out.constData());
    return start;
}

// An X server of our own, on a display it picks itself, stopped by its PID.
class Xvfb {
public:
    bool start()
    {
        m_process.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"),
                         QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
        QByteArray out;
        QDeadlineTimer deadline(10000);
        while (!out.contains('\n') && !deadline.hasExpired() &&
               m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(50);
            out += m_process.readAllStandardOutput();
        }
        m_display = out.contains('\n') ? QStringLiteral(":") + QString::fromLatin1(out.trimmed())
                                       : QString();
        return !m_display.isEmpty();
    }
    ~Xvfb()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

// The stand-in serving the packaged module, and a data folder whose cache holds it.
struct World {
    QTemporaryDir dir;
    QProcess standin;
    QString config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    std::optional<Xvfb> x;

    explicit World(bool gl)
    {
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        env.insert(QStringLiteral("ZEMBRIO_DATA_DIR"), dir.filePath(QStringLiteral("data")));
        env.remove(QStringLiteral("QSG_RHI_BACKEND"));
        if (gl) {
            x.emplace();
            if (!x->start())
                return;
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), x->display());
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        standin.start(QStringLiteral(ZB_STANDIN),
                      {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                       QStringLiteral("--info"), dir.filePath(QStringLiteral("info"))});
        QByteArray out;
        QDeadlineTimer deadline(15000);
        while (!out.contains('\n') && !deadline.hasExpired()) {
            standin.waitForReadyRead(50);
            out += standin.readAllStandardOutput();
        }
        config = QJsonDocument::fromJson(out.left(out.indexOf('\n')))
                     .object()
                     .value(QStringLiteral("config"))
                     .toString();
        // Download once, so every timed start takes the module from the cache; the second
        // start also replays the stored sign-in, as every later one does.
        if (config.isEmpty() || !ours() || !ours())
            config.clear();
    }
    ~World()
    {
        standin.terminate();
        if (!standin.waitForFinished(5000))
            standin.kill();
        standin.waitForFinished(5000);
    }
    std::optional<Start> bare() const
    {
        return startToLine(QStringLiteral(ZB_BARE), {}, env, "shown");
    }
    std::optional<Start> ours() const
    {
        return startToLine(QStringLiteral(ZB_LAUNCHER), {QStringLiteral("--config"), config}, env,
                           "module on screen");
    }
};

void coldStart(benchmark::State& state)
{
    const bool gl = state.range(0) == 1;
    World world(gl);
    if (gl && world.x->display().isEmpty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    if (world.config.isEmpty()) {
        state.SkipWithError("the stand-in or the first start failed");
        return;
    }
    std::vector<double> peaks;
    auto side = [&state](const std::function<std::optional<Start>()>& run,
                         std::vector<double>* peak) {
        return [&state, run, peak] {
            const std::optional<Start> s = run();
            if (!s) {
                state.SkipWithError("a program did not show its first frame");
                return 0.0;
            }
            if (peak)
                peak->push_back(s->peakMiB);
            return s->seconds;
        };
    };
    zb::bench::paired(
        state,
        zb::bench::Side{"a bare Qt Quick program's first frame",
                        side([&] { return world.bare(); }, nullptr)},
        zb::bench::Side{"zembrio's first module frame", side([&] { return world.ours(); }, &peaks)},
        zb::bench::Options{.rounds = 15, .ops = 1});
    if (!peaks.empty()) {
        std::sort(peaks.begin(), peaks.end());
        state.counters["peak_MiB_median"] = peaks[peaks.size() / 2];
        state.counters["peak_MiB_max"] = peaks.back();
    }
}
ZB_PAIRED(coldStart)->Name("cold start/first module frame")->ArgName("gl")->Arg(0)->Arg(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return zb::bench::run(argc, argv);
}
