// Publishing 640x480 at 24 fps from the synthetic camera: CPU per frame of our H.264 encode
// (picture conversion included) against ffmpeg's own libx264 run on the same frames with the
// same settings. ffmpeg's start-up is taken out by subtracting a one-frame run.
#include "Paired.h"
#include "platform/media/Camera.h"
#include "platform/media/Encode.h"

#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <time.h>

namespace {

using namespace zb::media;

// This is four seconds of video at 24 fps. The first frame is left out of the figures, so both
// sides divide by 95.
constexpr int kFrames = 96;
constexpr int kFps = 24;
constexpr int kKbps = 1600;
const QSize kSize(640, 480);

// Counts the calling thread only; work done on other threads does not show in it.
double threadCpu()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// User plus system time, in seconds, of children that have ended and been waited for. A running
// child adds nothing, so read this only after waitForFinished().
double childrenCpu()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The same pictures in two forms: in memory for our encoder and as a raw file for ffmpeg. The
// directory owns the file, so it must live as long as the path is used.
struct Frames {
    QTemporaryDir dir;
    std::vector<QImage> pictures;
    QString raw;
};

// Built on the first call and kept until the program exits, so every run of either side sees
// identical input.
Frames& frames()
{
    static Frames f = [] {
        Frames out;
        SyntheticCamera camera;
        (void)camera.setMode(kSize, kFps);
        out.raw = out.dir.filePath(QStringLiteral("frames.bgra"));
        QFile file(out.raw);
        (void)file.open(QIODevice::WriteOnly);
        for (int i = 0; i < kFrames; ++i) {
            out.pictures.push_back(*camera.grab());
            const QImage& p = out.pictures.back();
            // Rows are written one by one, without any padding at the end of a scan line, because
            // raw video has none. At four bytes a pixel a row is 640 * 4 = 2560 bytes and a frame
            // 1,228,800.
            for (int y = 0; y < p.height(); ++y)
                file.write(reinterpret_cast<const char*>(p.constScanLine(y)), p.width() * 4);
        }
        return out;
    }();
    return f;
}

// CPU seconds of one ffmpeg run over the first `count` frames.
double ffmpegRun(int count)
{
    // The counter is cumulative over all children so far, so one run's cost is the difference
    // between two readings.
    const double before = childrenCpu();
    QProcess p;
    const QString rate = QStringLiteral("%1k").arg(kKbps);
    // The size, rate, bit rate and the 48 after -g must stay equal to what VideoEncoder::open()
    // gets below, or the comparison loses its meaning. Output goes to /dev/null so that no disk
    // writing is measured.
    p.start(QStringLiteral("/usr/bin/ffmpeg"),
            {QStringLiteral("-v"),         QStringLiteral("error"),
             QStringLiteral("-f"),         QStringLiteral("rawvideo"),
             QStringLiteral("-pix_fmt"),   QStringLiteral("bgra"),
             QStringLiteral("-s"),         QStringLiteral("640x480"),
             QStringLiteral("-r"),         QString::number(kFps),
             QStringLiteral("-i"),         frames().raw,
             QStringLiteral("-frames:v"),  QString::number(count),
             QStringLiteral("-pix_fmt"),   QStringLiteral("yuv420p"),
             QStringLiteral("-c:v"),       QStringLiteral("libx264"),
             QStringLiteral("-preset"),    QStringLiteral("veryfast"),
             QStringLiteral("-tune"),      QStringLiteral("zerolatency"),
             QStringLiteral("-profile:v"), QStringLiteral("baseline"),
             QStringLiteral("-b:v"),       rate,
             QStringLiteral("-maxrate"),   rate,
             QStringLiteral("-bufsize"),   rate,
             QStringLiteral("-g"),         QStringLiteral("48"),
             QStringLiteral("-threads"),   QStringLiteral("1"),
             QStringLiteral("-f"),         QStringLiteral("flv"),
             QStringLiteral("-y"),         QStringLiteral("/dev/null")});
    p.waitForFinished(120000);
    return childrenCpu() - before;
}

// Each side returns its own CPU seconds per frame. For ffmpeg, if 96 frames cost 0.60 s and one
// frame 0.03 s, the result is 0.57 / 95 = 6 ms.
void encode640x480(benchmark::State& state)
{
    // Fetched before the pairs start, so drawing the pictures and writing the raw file fall
    // outside the measurement.
    Frames& f = frames();
    double bytes = 0;
    zb::bench::paired(
        state,
        zb::bench::Side{"ffmpeg libx264 (CPU per frame)",
                        [] { return (ffmpegRun(kFrames) - ffmpegRun(1)) / (kFrames - 1); }},
        zb::bench::Side{"VideoEncoder H.264 from QImage (CPU per frame)",
                        [&] {
                            // A fresh encoder for each op, so no state carries over from the
                            // previous round.
                            auto e = VideoEncoder::open({VideoCodec::H264, kSize, kFps, kKbps, 48});
                            if (!e) {
                                state.SkipWithError("cannot open the encoder");
                                return 0.0;
                            }
                            // The first frame pays for the open, as ffmpeg's one-frame run does.
                            (void)(*e)->encode(f.pictures[0], 0);
                            const double t0 = threadCpu();
                            // Reset for each op, so the counter after the pairs describes the last
                            // run and not a sum over all of them.
                            bytes = 0;
                            for (int i = 1; i < kFrames; ++i) {
                                // Timestamps are in milliseconds and computed from the index, so
                                // rounding does not add up: frame 1 gets 41 and frame 24 exactly
                                // 1000.
                                auto tags =
                                    (*e)->encode(f.pictures[size_t(i)], quint32(i * 1000 / kFps));
                                for (const MediaTag& t : *tags)
                                    bytes += double(t.body.size());
                            }
                            return (threadCpu() - t0) / (kFrames - 1);
                        }},
        zb::bench::Options{5, 0.01, 1, zb::bench::Clock::Wall});
    // The 95 counted frames last 95 / 24 = 3.96 s, so about 791,667 bytes read as 1600 kbit/s, the
    // rate asked for. The first frame's bytes are not included.
    state.counters["kbit_per_s"] = bytes * 8 / 1000 / ((kFrames - 1) / double(kFps));
}
ZB_PAIRED(encode640x480)->Name("media/encode_640x480_24fps");

void cameraGrab(benchmark::State& state)
{
    SyntheticCamera camera;
    (void)camera.setMode(kSize, kFps);
    for (auto _ : state)
        benchmark::DoNotOptimize(camera.grab());
}
BENCHMARK(cameraGrab)->Name("media/synthetic_camera_640x480")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // The name must match the one given to ZB_PAIRED above; nothing is printed when that benchmark
    // has no result, for instance when filtered out. Seconds per frame times 24 is the share of a
    // core: 2 ms gives 4.8%.
    return zb::bench::run(argc, argv, [](const zb::bench::PairReporter& r) {
        if (const auto* f = r.find("media/encode_640x480_24fps"))
            std::printf("encode 640x480 at %d fps: %.2f ms CPU per frame (ffmpeg %.2f ms), %.1f%% "
                        "of one core\n",
                        kFps, f->measuredSeconds * 1e3, f->baselineSeconds * 1e3,
                        f->measuredSeconds * kFps * 100);
    });
}
