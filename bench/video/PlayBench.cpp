// Playing two 640x480 30 fps H.264 streams at once, as a room does: each stream's tags go to its
// own player at the stream's pace, each picture to a surface in a window that renders it. The
// figures are the process's CPU over wall time (decode plus display) and the memory each
// playing stream holds; beside them, ffmpeg decoding the same two streams at the same pace
// (-re, to a null output), its CPU and peak memory, in the same run.
#include "module/video/stream/VideoSurface.h"
#include "platform/media/Camera.h"
#include "platform/media/Encode.h"
#include "platform/media/Playback.h"

#include <cstdio>
#include <memory>
#include <vector>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

constexpr int kFps = 30;
constexpr int kSeconds = 10;
constexpr int kStreams = 2;

struct Tag {
    quint32 timestamp;
    QByteArray body;
};

// Ten seconds of the synthetic camera, as a camera publishes it.
const std::vector<Tag>& clip()
{
    // Built on the first call and kept until exit, so both benchmarks play the same tags.
    // twoStreams calls clip() before it first reads the CPU time, which keeps the encoding out of
    // its figures.
    static const std::vector<Tag> tags = [] {
        std::vector<Tag> out;
        zb::media::VideoSettings settings;
        settings.size = {640, 480};
        settings.fps = kFps;
        settings.bitrateKbps = 1500;
        settings.keyframeInterval = 2 * kFps;
        auto encoder = zb::media::VideoEncoder::open(settings);
        zb::media::SyntheticCamera camera;
        // Without an encoder or the camera mode the clip stays empty; twoStreams tests for that
        // and skips itself.
        if (!encoder || !camera.setMode(settings.size, kFps))
            return out;
        for (int i = 0; i < kSeconds * kFps; ++i) {
            auto picture = camera.grab();
            // Timestamps are whole milliseconds, rounded down: pictures 0, 1, 2 and 3 get 0, 33,
            // 66 and 100, and the last one, 299, gets 9966.
            auto tags = (*encoder)->encode(*picture, quint32(i * 1000 / kFps));
            if (!picture || !tags)
                return std::vector<Tag>{};
            for (const zb::media::MediaTag& t : *tags)
                out.push_back({t.timestamp, t.body});
        }
        return out;
    }();
    return tags;
}

// Appends the low `bytes` bytes of v, highest first, the byte order of FLV: putBe(f, 300, 3)
// appends 00 01 2C. Bits above that width are dropped.
void putBe(QByteArray& out, quint32 v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char(v >> (8 * i)));
}

// The clip as an FLV file, for ffmpeg.
QString writeFlv(const QString& path)
{
    // The length is given because the literal holds zero bytes, at which a plain C string would
    // end.
    QByteArray f("FLV\x01\x01\x00\x00\x00\x09", 9);
    // In FLV each tag is preceded by the size of the one before it; before the first tag that size
    // is 0.
    putBe(f, 0, 4);
    for (const Tag& t : clip()) {
        // The tag header takes 11 bytes: type 9 for video, three of body size, three of timestamp,
        // one more of timestamp and three of stream id, which is 0.
        f.append(char(9));
        putBe(f, quint32(t.body.size()), 3);
        putBe(f, t.timestamp & 0xFFFFFF, 3);
        // FLV stores the top eight bits of the timestamp after the low 24, so this byte has to
        // follow them.
        f.append(char(t.timestamp >> 24));
        putBe(f, 0, 3);
        f.append(t.body);
        // The trailing size counts header and body but not itself: a body of 1000 bytes gives
        // 1011.
        putBe(f, quint32(t.body.size() + 11), 4);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(f) != f.size())
        return {};
    return path;
}

// User plus system time. RUSAGE_SELF covers all threads of this process, so decoding and rendering
// count on whichever thread they run; RUSAGE_CHILDREN covers only children that have ended and
// been waited for.
double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

qint64 rssBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The second column of statm is the resident size in pages, turned into bytes here at 4096 a
    // page. An unreadable file gives 0.
    const QList<QByteArray> cols = f.readAll().split(' ');
    return cols.size() > 1 ? cols[1].toLongLong() * 4096 : 0;
}

// Sleeps between events, so waiting costs no CPU.
void runLoop(qint64 ms)
{
    QElapsedTimer t;
    t.start();
    // WaitForMoreEvents blocks until something happens, so without this timer a quiet loop would
    // never get back to the time check. The wait can run over by about one tick.
    QTimer tick;
    tick.start(5);
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void twoStreams(benchmark::State& state)
{
    if (clip().empty()) {
        state.SkipWithError("no H.264 encoder");
        return;
    }
    QQuickWindow window;
    window.resize(660, 250);
    window.show();
    int rendered = 0;
    // Counts swaps of the whole window, not pictures of a stream: when both surfaces change within
    // one swap, that is one.
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++rendered; });
    // The window gets time to appear and draw before the memory baseline is read, so its own
    // start-up cost is not charged to the streams.
    runLoop(300);
    const qint64 rssBefore = rssBytes();
    // Locals are destroyed in reverse order: the surfaces go first, then the players they are
    // attached to, then the window whose content item they were given.
    std::vector<std::unique_ptr<zb::media::StreamPlayer>> players;
    std::vector<std::unique_ptr<lumo::VideoSurface>> surfaces;
    for (int i = 0; i < kStreams; ++i) {
        players.push_back(std::make_unique<zb::media::StreamPlayer>());
        auto surface = std::make_unique<lumo::VideoSurface>(window.contentItem());
        // The surfaces lie side by side with a gap of 10: x 10 to 330 and 340 to 660, which just
        // fills the 660 wide window.
        surface->setPosition(QPointF(10 + i * 330, 10));
        surface->setSize(QSizeF(320, 240));
        surface->attach(players.back().get());
        surfaces.push_back(std::move(surface));
    }
    double cpu = 0, wall = 0;
    qint64 shown = 0, rssPlaying = 0;
    for (auto _ : state) {
        const double cpu0 = cpuSeconds(RUSAGE_SELF);
        QElapsedTimer t;
        t.start();
        size_t next = 0;
        rendered = 0;
        const std::vector<Tag>& tags = clip();
        // Each tag when its time comes, to both players: the pace of a live stream. The loop
        // sleeps between events; a 5 ms tick wakes it for the next tag.
        QTimer tick;
        tick.start(5);
        while (next < tags.size()) {
            // More than one tag can be due after a late wake-up, so this sends all that are due
            // before it sleeps again.
            while (next < tags.size() && tags[next].timestamp <= t.elapsed()) {
                for (auto& p : players)
                    p->pushVideo(tags[next].timestamp, tags[next].body);
                ++next;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        // Lets the last pictures be decoded and shown. This time counts in both cpu and wall, so a
        // pass lasts a little over ten seconds.
        runLoop(200);
        wall += double(t.elapsed()) / 1000;
        cpu += cpuSeconds(RUSAGE_SELF) - cpu0;
        shown += rendered;
        // Read while the players and surfaces still exist, so what they hold is in the figure.
        rssPlaying = rssBytes();
    }
    const double share = 100 * cpu / wall;
    // Growth since the baseline, split evenly: from 60 MiB to 100 MiB is 20 per stream, surfaces
    // included.
    const double perStreamMb = double(rssPlaying - rssBefore) / kStreams / (1 << 20);
    state.counters["cpu_pct_of_a_core"] = share;
    state.counters["mb_per_stream"] = perStreamMb;
    state.counters["frames_rendered_per_s"] = double(shown) / wall;
    std::printf("client, %d streams of 640x480 at %d fps: %.1f%% of one core (decode and display), "
                "%.1f MB held per playing stream, %.0f window frames per second\n",
                kStreams, kFps, share, perStreamMb, double(shown) / wall);
}
// One iteration already plays the full clip in real time.
BENCHMARK(twoStreams)
    ->Name("play/2 streams, decode and display")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void ffmpegAlone(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString flv = writeFlv(dir.filePath(QStringLiteral("clip.flv")));
    if (flv.isEmpty()) {
        state.SkipWithError("no clip");
        return;
    }
    double cpu = 0, wall = 0;
    long peakKb = 0;
    for (auto _ : state) {
        // Both processes are waited for before the second reading, since a child's CPU time is
        // added to RUSAGE_CHILDREN only then.
        const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
        QElapsedTimer t;
        t.start();
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int i = 0; i < kStreams; ++i) {
            auto p = std::make_unique<QProcess>();
            p->start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-re"),
                      QStringLiteral("-threads"), QStringLiteral("1"), QStringLiteral("-i"), flv,
                      QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
            runs.push_back(std::move(p));
        }
        for (auto& p : runs)
            p->waitForFinished(60000);
        wall += double(t.elapsed()) / 1000;
        cpu += cpuSeconds(RUSAGE_CHILDREN) - cpu0;
        rusage u{};
        getrusage(RUSAGE_CHILDREN, &u);
        // For children, ru_maxrss is the peak of the largest one, not a sum, and Linux gives it in
        // KiB. So it is a figure per process and is not divided by kStreams.
        peakKb = u.ru_maxrss;
    }
    const double share = 100 * cpu / wall;
    state.counters["cpu_pct_of_a_core"] = share;
    state.counters["peak_mb_per_ffmpeg"] = double(peakKb) / 1024;
    std::printf("ffmpeg alone, %d streams decoded to a null output at the same pace: %.1f%% of one "
                "core, %.1f MB peak per ffmpeg process\n",
                kStreams, share, double(peakKb) / 1024);
}
BENCHMARK(ffmpegAlone)
    ->Name("play/ffmpeg alone, 2 streams")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    // The window needs the application object to exist first. Qt also takes its own options out of
    // argv before the benchmark library reads the rest.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
