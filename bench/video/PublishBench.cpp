// Publishing 640x480 at 24 fps from the synthetic camera through nginx-rtmp on loopback:
//  - CPU per frame of the whole publishing side (capture, conversion, H.264, Speex, RTMP)
//    against ffmpeg publishing the same frames with the same encoder settings;
//  - capture-to-decode latency at a player in this process, against the same path with ffmpeg
//    as the encoder and publisher (frames written to its input as they are captured).
// nginx is started here on a loopback port and stopped by its PID.
#include "Paired.h"
#include "platform/media/Camera.h"
#include "platform/media/LiveCamera.h"
#include "platform/media/LivePublisher.h"
#include "platform/media/Microphone.h"
#include "platform/media/Workers.h"
#include "platform/rtmp/Connection.h"
#include "platform/rtmp/Stream.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

namespace {

using namespace zb::media;

constexpr int kFps = 24;
constexpr int kFrames = 96; // four seconds
// Used for both sides: 200000 bytes per second for the live camera (1600 * 1000 / 8) and "1600k"
// for ffmpeg.
constexpr int kKbps = 1600;
const QSize kSize(640, 480);

// Tests done() first, then about every 2 ms, and returns false once more than ms have passed. Qt
// events are handled in between, so sockets and timers on this thread keep working. Called with a
// condition that is never true, it serves as a plain delay.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    // Sleeps in the event loop between checks: a spinning wait would count as publishing CPU.
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
        // main never calls app.exec(), and a nested loop does not by itself delete objects whose
        // deleteLater was called outside it. Naming DeferredDelete here gets them deleted during
        // the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// User and system seconds of all threads in this process. A player in this process would be
// counted too, which is why the CPU comparison runs without one.
double selfCpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Covers only children that have ended and been waited for. nginx is a child as well, but it runs
// until the program exits, so its time does not enter the ffmpeg figures.
double childrenCpu()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

class Nginx {
public:
    Nginx()
    {
        QTcpServer probe;
        // Port 0 lets the system choose a free port. The probe is closed again before nginx
        // starts, or nginx could not bind it.
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        // nginx opens its error log here at start and does not create the directory itself.
        QDir().mkpath(dir.filePath(QStringLiteral("logs")));
        QFile conf(dir.filePath(QStringLiteral("nginx.conf")));
        (void)conf.open(QIODevice::WriteOnly);
        // With the daemon and the master process off, nginx stays the single process that QProcess
        // started, so stopping that PID stops the server. The first arg() fills every %1 with the
        // directory, the second fills %2 with the port.
        conf.write(QStringLiteral("load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\n"
                                  "daemon off;\nmaster_process off;\n"
                                  "pid %1/nginx.pid;\nerror_log %1/logs/error.log warn;\n"
                                  "events { worker_connections 64; }\n"
                                  "http { access_log off; client_body_temp_path %1/body; "
                                  "proxy_temp_path %1/proxy; fastcgi_temp_path %1/fastcgi; "
                                  "uwsgi_temp_path %1/uwsgi; scgi_temp_path %1/scgi; }\n"
                                  "rtmp { server { listen 127.0.0.1:%2; chunk_size 4096;\n"
                                  "  application live { live on; record off; } } }\n")
                       .arg(dir.path())
                       .arg(port)
                       .toUtf8());
        // Closing writes out the buffered text; nginx reads the file as soon as it starts.
        conf.close();
        process.start(QStringLiteral("/usr/sbin/nginx"),
                      {QStringLiteral("-p"), dir.path(), QStringLiteral("-c"), conf.fileName()});
        process.waitForStarted(5000);
        // A started process need not be listening yet, so this tries to connect, up to 100 ms a
        // try, until one connection is accepted or 10 seconds have passed.
        waitFor(
            [&] {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, port);
                return s.waitForConnected(100);
            },
            10000);
    }
    ~Nginx()
    {
        // Asks nginx to end and kills it if it is still running after 3 seconds. This body runs
        // before the members are destroyed, so the process has been dealt with before its
        // directory is removed.
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(2000);
        }
    }
    // Without a name this is the application address a Connection connects to; with one, as for
    // ffmpeg, the stream is part of it: /live or /live/ffmpeg1.
    QString url(const QString& name = {}) const
    {
        return QStringLiteral("rtmp://127.0.0.1:%1/live%2")
            .arg(port)
            .arg(name.isEmpty() ? QString() : u'/' + name);
    }

    // Declared before process, so it is destroyed after it.
    QTemporaryDir dir;
    quint16 port = 0;
    QProcess process;
};

Nginx& nginx()
{
    // The first call starts the server and waits for it; later calls share it, so all runs of both
    // benchmarks go through the same nginx.
    static Nginx n;
    return n;
}

// A player in this process: the time each picture is decoded, by its stream timestamp.
class Player {
public:
    explicit Player(const QString& name)
    {
        m_connection.connectTo(nginx().url());
        waitFor([&] { return m_connection.isConnected(); }, 10000);
        zb::rtmp::Stream* s = m_connection.createStream();
        // The decoder is connected before play(), so no early picture is missed.
        QObject::connect(s, &zb::rtmp::Stream::video, &m_decoder, &Decoder::pushVideo);
        QObject::connect(&m_decoder, &Decoder::picture, [this](const QImage&, quint32 ts) {
            // Pictures that arrive before setClock() are not recorded. emplace keeps the first
            // time if a timestamp comes twice.
            if (m_clock)
                decoded.emplace(ts, m_clock->elapsed());
        });
        s->play(name);
        waitFor([] { return false; }, 300); // the play reaches nginx before the publisher
    }
    // Only the pointer is kept, so the clock has to be running and stay alive while events can
    // still deliver pictures.
    void setClock(const QElapsedTimer* clock) { m_clock = clock; }
    // Stream timestamp to decode time, both in milliseconds, the second read from the caller's
    // clock.
    std::map<quint32, qint64> decoded;

private:
    zb::rtmp::Connection m_connection;
    Decoder m_decoder;
    const QElapsedTimer* m_clock = nullptr;
};

// Takes a copy, so the caller's order stays as it was. With an even count it returns the upper of
// the two middle values: 3 for 1, 2, 3, 4. Empty input gives 0.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// All times are in seconds. The latencies stay 0 in a run without a player.
struct Run {
    double cpuPerFrame = 0;
    double latencyMedian = 0, latencyP95 = 0;
    int frames = 0;
};

// Our publishing side: the live camera and a tone through LivePublisher onto a stream.
Run ours(bool withPlayer)
{
    // Each run publishes under a new name, ours1, ours2 and so on, so nothing of an earlier run
    // can reach this player.
    static int n = 0;
    const QString name = QStringLiteral("ours%1").arg(++n);
    std::unique_ptr<Player> player;
    if (withPlayer)
        player = std::make_unique<Player>(name);
    zb::rtmp::Connection c;
    c.connectTo(nginx().url());
    waitFor([&] { return c.isConnected(); }, 10000);
    zb::rtmp::Stream* stream = c.createStream();
    stream->publish(name);
    // Tags are sent only after the stream reports ready; the handlers below send to it without a
    // check of their own.
    waitFor([&] { return stream->isReady(); }, 10000);

    auto source = std::make_unique<SyntheticCamera>();
    (void)source->setMode(kSize, kFps);
    LiveCamera camera(std::move(source), 0, QStringLiteral("front"));
    camera.setQuality(kKbps * 1000 / 8, 90);
    LivePublisher publisher;
    int sent = 0;
    QObject::connect(&publisher, &LivePublisher::videoTag, [&](const MediaTag& t) {
        stream->sendVideo(t.timestamp, t.body);
        // Configuration tags carry no picture, so they are sent but not counted as frames.
        if (!t.config)
            ++sent;
    });
    QObject::connect(&publisher, &LivePublisher::audioTag,
                     [&](const MediaTag& t) { stream->sendAudio(t.timestamp, t.body); });
    QElapsedTimer clock;
    // Read after the connection and the camera are set up, so only capture, encoding and sending
    // are charged to the frames.
    const double cpu0 = selfCpu();
    clock.start();
    if (player)
        player->setClock(&clock);
    publisher.attachCamera(&camera);
    publisher.attachMicrophone(std::make_shared<ToneMicrophone>(440, 0.3, 44100));
    waitFor([&] { return sent >= kFrames; }, 20000);
    Run r;
    r.frames = sent;
    // max() avoids a division by zero when no frame was sent within the 20 seconds.
    r.cpuPerFrame = (selfCpu() - cpu0) / std::max(1, sent);
    // Camera and microphone are detached before the stream is closed below, and before the local
    // camera object goes away.
    publisher.attachCamera(nullptr);
    publisher.attachMicrophone(nullptr);
    if (player) {
        waitFor([] { return false; }, 300);
        std::vector<double> lat;
        // Takes the stream timestamp as the capture time on the clock started just before the
        // camera was attached: timestamp 1000 decoded at 1042 gives 0.042 s.
        for (const auto& [ts, at] : player->decoded)
            lat.push_back(double(at - qint64(ts)) / 1000);
        r.latencyMedian = median(lat);
        std::sort(lat.begin(), lat.end());
        // Needs the sorted list. With 96 samples the index is 96 * 95 / 100 = 91; it stays below
        // the size for any list that is not empty.
        r.latencyP95 = lat.empty() ? 0 : lat[lat.size() * 95 / 100];
    }
    stream->close();
    c.close();
    return r;
}

// ffmpeg encoding and publishing the camera's frames, written to it as they are captured.
Run ffmpeg(bool withPlayer)
{
    static int n = 0;
    const QString name = QStringLiteral("ffmpeg%1").arg(++n);
    std::unique_ptr<Player> player;
    if (withPlayer)
        player = std::make_unique<Player>(name);
    SyntheticCamera camera;
    (void)camera.setMode(kSize, kFps);
    const QString rate = QStringLiteral("%1k").arg(kKbps);
    QProcess p;
    const double cpu0 = childrenCpu();
    // Raw video has no header, so the size, pixel format and rate given here must match what the
    // loop below writes. The 440 Hz sine has no end of its own: -shortest is what lets ffmpeg
    // finish when the video pipe closes. A keyframe interval of 48 is two seconds at 24 fps.
    p.start(QStringLiteral("/usr/bin/ffmpeg"),
            {QStringLiteral("-v"),
             QStringLiteral("error"),
             QStringLiteral("-f"),
             QStringLiteral("rawvideo"),
             QStringLiteral("-pix_fmt"),
             QStringLiteral("bgra"),
             QStringLiteral("-s"),
             QStringLiteral("640x480"),
             QStringLiteral("-r"),
             QString::number(kFps),
             QStringLiteral("-i"),
             QStringLiteral("pipe:0"),
             QStringLiteral("-f"),
             QStringLiteral("lavfi"),
             QStringLiteral("-i"),
             QStringLiteral("sine=frequency=440:sample_rate=44100"),
             QStringLiteral("-pix_fmt"),
             QStringLiteral("yuv420p"),
             QStringLiteral("-c:v"),
             QStringLiteral("libx264"),
             QStringLiteral("-preset"),
             QStringLiteral("veryfast"),
             QStringLiteral("-tune"),
             QStringLiteral("zerolatency"),
             QStringLiteral("-profile:v"),
             QStringLiteral("baseline"),
             QStringLiteral("-b:v"),
             rate,
             QStringLiteral("-maxrate"),
             rate,
             QStringLiteral("-bufsize"),
             rate,
             QStringLiteral("-g"),
             QStringLiteral("48"),
             QStringLiteral("-threads"),
             QStringLiteral("1"),
             QStringLiteral("-c:a"),
             QStringLiteral("libspeex"),
             QStringLiteral("-ar"),
             QStringLiteral("16000"),
             QStringLiteral("-ac"),
             QStringLiteral("1"),
             QStringLiteral("-shortest"),
             QStringLiteral("-flvflags"),
             QStringLiteral("no_duration_filesize"),
             QStringLiteral("-f"),
             QStringLiteral("flv"),
             nginx().url(name)});
    p.waitForStarted(5000);
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> written;
    for (int i = 0; i < kFrames; ++i) {
        // Paces the frames like a camera: 0, 41, 83 and 125 ms for the first four. The time is
        // worked out from the start, so delays do not add up.
        const qint64 due = qint64(i) * 1000 / kFps;
        waitFor([&] { return clock.elapsed() >= due; }, 5000);
        const QImage picture = *camera.grab();
        if (i == 0 && player)
            player->setClock(&clock);
        // Noted just before the write; the latency of frame i is counted from here.
        written.push_back(clock.elapsed());
        // QProcess buffers the bytes, 640 * 480 * 4 = 1228800 a frame, and passes them to the pipe
        // as the event loop runs in the next waitFor().
        p.write(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes());
    }
    // Ends ffmpeg's input once the buffered frames are written. Only then can it finish, and only
    // after waitForFinished() does childrenCpu() include it.
    p.closeWriteChannel();
    p.waitForFinished(20000);
    Run r;
    r.frames = kFrames;
    r.cpuPerFrame = (childrenCpu() - cpu0) / kFrames;
    if (player) {
        waitFor([] { return false; }, 300);
        std::vector<double> lat;
        for (const auto& [ts, at] : player->decoded) {
            // Turns the timestamp back into a frame number. It has to round, since timestamps are
            // whole milliseconds: 83 * 24 / 1000 is 1.992, which is frame 2 and would be cut to 1.
            // Numbers beyond the frames written are left out.
            const auto i = size_t(std::lround(double(ts) * kFps / 1000));
            if (i < written.size())
                lat.push_back(double(at - written[i]) / 1000);
        }
        r.latencyMedian = median(lat);
        std::sort(lat.begin(), lat.end());
        r.latencyP95 = lat.empty() ? 0 : lat[lat.size() * 95 / 100];
    }
    return r;
}

// The paired benchmark takes one number from each side, so the whole result of the latest run is
// kept here for the 95th percentile. These values come from that last run alone, and CPU runs
// overwrite them with latencies of 0.
Run lastOurs, lastFfmpeg;

void publishCpu(benchmark::State& state)
{
    zb::bench::paired(state,
                      zb::bench::Side{"ffmpeg publishing (CPU per frame)",
                                      [] { return (lastFfmpeg = ffmpeg(false)).cpuPerFrame; }},
                      zb::bench::Side{"LivePublisher to RTMP (CPU per frame)",
                                      [] { return (lastOurs = ours(false)).cpuPerFrame; }},
                      zb::bench::Options{3, 0.01, 1, zb::bench::Clock::Wall});
}
ZB_PAIRED(publishCpu)->Name("video/publish_640x480_24fps_cpu");

// Both sides return seconds; the counters turn the 95th percentiles into milliseconds.
void publishLatency(benchmark::State& state)
{
    zb::bench::paired(state,
                      zb::bench::Side{"ffmpeg through nginx (median latency)",
                                      [] { return (lastFfmpeg = ffmpeg(true)).latencyMedian; }},
                      zb::bench::Side{"LivePublisher through nginx (median latency)",
                                      [] { return (lastOurs = ours(true)).latencyMedian; }},
                      zb::bench::Options{3, 0.01, 1, zb::bench::Clock::Wall});
    state.counters["ours_p95_ms"] = lastOurs.latencyP95 * 1000;
    state.counters["ffmpeg_p95_ms"] = lastFfmpeg.latencyP95 * 1000;
}
ZB_PAIRED(publishLatency)->Name("video/publish_640x480_capture_to_decode");

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    return zb::bench::run(argc, argv, [](const zb::bench::PairReporter& r) {
        // The name must match the registered one exactly. A benchmark that was not found prints
        // nothing.
        if (const auto* f = r.find("video/publish_640x480_24fps_cpu"))
            std::printf("publish 640x480 at %d fps: %.2f ms CPU per frame (ffmpeg %.2f ms), %.1f%% "
                        "of one core\n",
                        kFps, f->measuredSeconds * 1e3, f->baselineSeconds * 1e3,
                        f->measuredSeconds * kFps * 100);
        if (const auto* f = r.find("video/publish_640x480_capture_to_decode"))
            std::printf("capture to decode through nginx-rtmp: median %.1f ms, p95 %.1f ms "
                        "(ffmpeg median %.1f ms, p95 %.1f ms); aim under 150 ms\n",
                        f->measuredSeconds * 1e3, lastOurs.latencyP95 * 1e3,
                        f->baselineSeconds * 1e3, lastFfmpeg.latencyP95 * 1e3);
    });
}
