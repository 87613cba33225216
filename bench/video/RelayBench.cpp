// How many frames the relay hands each of four local players when a publisher sends as fast as
// the network takes it (ffmpeg copying a 20 s clip without -re), beside nginx-rtmp doing the
// same in the same run; and the relay thread's CPU time for it. One op is one whole clip.
#include "platform/rtmp/Connection.h"
#include "platform/rtmp/Messages.h"
#include "platform/rtmp/Server.h"
#include "platform/rtmp/Stream.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace zb::rtmp;

namespace {

constexpr int kPlayers = 4;
constexpr int kSeconds = 20;
constexpr int kFps = 30;
// 600 pictures, the count that stands for 100% delivered.
constexpr int kFrames = kSeconds * kFps;

// Counts the calling thread alone, so it tells the relay's CPU only when read on the thread that
// runs the relay.
double threadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Waits for done() while handling this thread's events, which is also what drives the relay when
// it lives here. The 20 ms timer wakes the loop when nothing else does, so the condition and the
// time limit are still checked. Returns false on timeout.
bool pumpUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    QTimer tick;
    tick.start(20);
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

quint16 freePort()
{
    QTcpServer probe;
    // The system picks a free port, and the probe lets go of it on return. 0 means that none was
    // found.
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

struct Setup {
    QTemporaryDir dir;
    QString clip;
    bool ok = false;
    Setup()
    {
        clip = dir.filePath(QStringLiteral("clip.flv"));
        QProcess ff;
        // Encoding happens here, once, so that the runs only copy finished frames and the
        // publisher is limited by the network rather than by an encoder. -g 60 gives a keyframe
        // every two seconds at 30 fps.
        ff.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=size=640x480:rate=%1").arg(kFps), QStringLiteral("-t"),
                  QString::number(kSeconds), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                  QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-g"),
                  QStringLiteral("60"), QStringLiteral("-b:v"), QStringLiteral("2M"),
                  QStringLiteral("-f"), QStringLiteral("flv"), clip});
        // False if ffmpeg could not start, took over two minutes or ended with an error; both
        // benchmarks then skip.
        ok = ff.waitForFinished(120000) && ff.exitCode() == 0;
    }
};

Setup& setup()
{
    // Made on first use and kept until exit, so both relays get the same clip and its directory
    // lasts as long as it is needed.
    static Setup s;
    return s;
}

// Four players on a thread of their own, each counting the pictures it receives.
class Players : public QThread {
public:
    explicit Players(QString url) : m_url(std::move(url)) {}
    // Written on the players' thread and read by runClip on another, hence atomic.
    std::array<std::atomic<int>, kPlayers> frames{};
    // Players whose play has been confirmed; runClip holds the publisher back until this reaches
    // kPlayers.
    std::atomic<int> started{0};

protected:
    void run() override
    {
        // Created inside run() so that the connections belong to this thread and their events are
        // handled by the exec() below. They are also destroyed here, after exec() returns.
        std::vector<std::unique_ptr<Connection>> connections;
        for (int i = 0; i < kPlayers; ++i) {
            auto c = std::make_unique<Connection>();
            Connection* conn = c.get();
            QObject::connect(
                conn, &Connection::statusCode, conn, [this, conn, i](const QString& code) {
                    // Other status codes are ignored: a stream is made only once the connection
                    // has succeeded.
                    if (code != code::ConnectSuccess)
                        return;
                    Stream* s = conn->createStream();
                    QObject::connect(s, &Stream::video, s,
                                     [this, i](quint32, const QByteArray& body) {
                                         // The sequence header is decoder setup and not a picture.
                                         // Counted, it would push a complete delivery above 600.
                                         if (!isAvcSequenceHeader(body))
                                             ++frames[size_t(i)];
                                     });
                    QObject::connect(s, &Stream::statusCode, s, [this](const QString& c) {
                        if (c == code::PlayStart)
                            ++started;
                    });
                    // The same name that runClip appends to the address for the publisher.
                    s->play(QStringLiteral("cam"));
                });
            conn->connectTo(m_url);
            connections.push_back(std::move(c));
        }
        // Runs until quit() is called from the other thread.
        exec();
    }

private:
    QString m_url;
};

// ok says that the players started, not that frames came through: a failed publish shows up as 0%
// delivered.
struct Outcome {
    std::vector<double> deliveredPct;
    double relayCpu = 0;
    bool ok = false;
};

// Plays one clip through the server at `url`; `relayThreadCpu` reads the relay's CPU when it
// runs on this thread.
Outcome runClip(const QString& url, bool relayOnThisThread)
{
    Outcome out;
    Players players(url);
    players.start();
    // The publisher must not start earlier, or a late player would miss frames that the relay did
    // not lose.
    if (!pumpUntil([&] { return players.started.load() == kPlayers; }, 20000)) {
        // The thread has to end before the Players object goes out of scope, since destroying a
        // running QThread aborts the program.
        players.quit();
        players.wait();
        return out;
    }
    // Read after the players have connected, so their handshakes are not part of the relay's CPU
    // time.
    const double cpu0 = threadCpu();
    QProcess ff;
    ff.start(QStringLiteral("ffmpeg"),
             {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"),
              setup().clip, QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
              QStringLiteral("flv"), url + QStringLiteral("/cam")});
    // Pumps events instead of blocking in waitForFinished(), which would stop a relay on this
    // thread while ffmpeg is still sending to it.
    pumpUntil([&] { return ff.state() == QProcess::NotRunning; }, 120000);
    // What is still queued reaches the players, or is lost.
    int last = -1;
    // Done when two checks in a row see the same total above 0; last starts at -1, so the first
    // check can never pass. If no frame arrives at all, this gives up after 10 seconds.
    pumpUntil(
        [&] {
            int sum = 0;
            for (auto& f : players.frames)
                sum += f.load();
            const bool still = sum == last;
            last = sum;
            return still && sum > 0;
        },
        10000);
    // Two equal totals can be just a short pause, so half a second more is allowed for late
    // frames.
    QElapsedTimer settle;
    settle.start();
    pumpUntil([&] { return settle.elapsed() > 500; }, 1000);
    // Taken before the players disconnect. A relay in another process cannot be read this way and
    // is given as 0.
    out.relayCpu = relayOnThisThread ? threadCpu() - cpu0 : 0;
    players.quit();
    players.wait();
    // The thread has ended, so the counts are final: 540 pictures of 600 make 90%.
    for (auto& f : players.frames)
        out.deliveredPct.push_back(100.0 * f.load() / kFrames);
    out.ok = true;
    return out;
}

void report(benchmark::State& state, const char* name, const std::vector<Outcome>& runs,
            bool withCpu)
{
    // Pools the players of all runs, so minimum and maximum are the worst and best single player
    // in any run. Three runs of four give 12 values, and the median is the one at index 6, the
    // upper of the middle two.
    std::vector<double> all;
    double cpu = 0;
    for (const Outcome& o : runs) {
        all.insert(all.end(), o.deliveredPct.begin(), o.deliveredPct.end());
        cpu += o.relayCpu;
    }
    // Nothing is reported when no run succeeded; this also keeps the divisions by runs.size()
    // below from dividing by zero.
    if (all.empty())
        return;
    std::sort(all.begin(), all.end());
    state.counters["delivered_min_pct"] = all.front();
    state.counters["delivered_median_pct"] = all[all.size() / 2];
    state.counters["delivered_max_pct"] = all.back();
    if (withCpu)
        state.counters["relay_cpu_s"] = cpu / double(runs.size());
    std::printf("%s: frames delivered to each of %d players %.1f%% (min) %.1f%% (median) "
                "%.1f%% (max)",
                name, kPlayers, all.front(), all[all.size() / 2], all.back());
    if (withCpu)
        std::printf(", relay thread %.3f CPU s per %d s clip", cpu / double(runs.size()), kSeconds);
    std::printf("\n");
}

void relayNginx(benchmark::State& state)
{
    if (!setup().ok) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    QTemporaryDir dir;
    const quint16 port = freePort();
    QDir().mkpath(dir.filePath(QStringLiteral("logs")));
    QFile conf(dir.filePath(QStringLiteral("nginx.conf")));
    conf.open(QIODevice::WriteOnly);
    // The server stays one process in the foreground, so terminate() below reaches it directly.
    // Both benchmarks serve an application called live.
    conf.write(
        QStringLiteral("load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\n"
                       "daemon off;\nmaster_process off;\npid %1/nginx.pid;\n"
                       "error_log %1/logs/error.log warn;\nevents { worker_connections 64; }\n"
                       "http { access_log off; client_body_temp_path %1/body; proxy_temp_path "
                       "%1/proxy; fastcgi_temp_path %1/fastcgi; uwsgi_temp_path %1/uwsgi; "
                       "scgi_temp_path %1/scgi; }\n"
                       "rtmp { server { listen 127.0.0.1:%2; chunk_size 4096;\n"
                       "  application live { live on; record off; } } }\n")
            .arg(dir.path())
            .arg(port)
            .toUtf8());
    conf.close();
    QProcess nginx;
    nginx.start(QStringLiteral("/usr/sbin/nginx"),
                {QStringLiteral("-p"), dir.path(), QStringLiteral("-c"), conf.fileName()});
    if (!nginx.waitForStarted(5000)) {
        state.SkipWithError("no nginx");
        return;
    }
    // waitForStarted() only says that the process exists; this gives nginx time to open its port.
    QThread::msleep(300);
    const QString url = QStringLiteral("rtmp://127.0.0.1:%1/live").arg(port);
    std::vector<Outcome> runs;
    for (auto _ : state) {
        // False because nginx does its work in its own process, out of reach of this thread's CPU
        // clock.
        Outcome o = runClip(url, false);
        if (!o.ok) {
            state.SkipWithError("players did not start");
            break;
        }
        runs.push_back(o);
    }
    // Reached after a failed run too, since the loop above is left with break and not with return.
    nginx.terminate();
    nginx.waitForFinished(3000);
    report(state, "nginx-rtmp", runs, false);
}
BENCHMARK(relayNginx)
    ->Name("relay/nginx-rtmp, 4 players")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void relayOurs(benchmark::State& state)
{
    if (!setup().ok) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    // Lives on this thread, so it works only while runClip pumps events, and threadCpu() can
    // measure it. The players have a thread of their own and ffmpeg a process, so neither adds to
    // that figure.
    Server server;
    if (!server.listen()) {
        state.SkipWithError("cannot listen");
        return;
    }
    // Added before any player connects, since their address names this application.
    server.addApp(QStringLiteral("live"));
    const QString url = QStringLiteral("rtmp://127.0.0.1:%1/live").arg(server.port());
    std::vector<Outcome> runs;
    for (auto _ : state) {
        Outcome o = runClip(url, true);
        if (!o.ok) {
            state.SkipWithError("players did not start");
            break;
        }
        runs.push_back(o);
    }
    report(state, "our relay", runs, true);
}
// Three whole clips, as for nginx, so both reports rest on the same number of samples.
BENCHMARK(relayOurs)->Name("relay/ours, 4 players")->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Sockets, timers and processes need the application object, so it comes before any benchmark
    // runs. No window is shown, so the core application is enough.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
