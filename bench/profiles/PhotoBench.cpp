// The photo path: one face detection on a 160 x 160 preview (the whole round trip through the
// worker, and the UI thread's share of it: drawing the preview and handing the bytes over), and
// the photo pipeline for a 4000 x 3000 camera JPEG (decode, the fit into 1000, the face crop,
// the two versions, four JPEGs). Baselines in the same run: the decode alone, the cascade alone.
#include "module/profiles/photos/CreatePhoto.h"
#include "module/ui/pictures/FaceDetector.h"
#include "module/ui/pictures/PictureDecoder.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace lumo;

namespace {

QImage astronaut()
{
    return QImage(QStringLiteral(ZB_SOURCE_DIR
                                 "/tools/standin/fixtures/images/photos/astronaut_400_400.jpg"));
}

QImage preview160()
{
    static const QImage p =
        astronaut().scaled(160, 160, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return p;
}

// A 4000 x 3000 camera photo: the portrait on a detailed background, as JPEG at quality 90.
const QByteArray& cameraJpeg()
{
    static const QByteArray bytes = [] {
        QImage image(4000, 3000, QImage::Format_RGB32);
        QPainter p(&image);
        for (int y = 0; y < 3000; y += 25)
            for (int x = 0; x < 4000; x += 25)
                p.fillRect(x, y, 25, 25,
                           QColor((x * 7 + y) % 256, (y * 3) % 256, (x + y * 5) % 256));
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(1000, 0, 3000, 3000), astronaut());
        p.end();
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
        return out;
    }();
    return bytes;
}

void waitAnswer(const bool& done)
{
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

void detectRoundTrip(benchmark::State& state)
{
    FaceDetector::init();
    const QImage preview = preview160();
    int faces = 0;
    for (auto _ : state) {
        bool done = false;
        FaceDetector::detect(preview, [&](const FaceDetector::Faces& f, double) {
            faces = f ? int(f->size()) : -1;
            done = true;
        });
        waitAnswer(done);
    }
    state.counters["faces"] = faces;
}
BENCHMARK(detectRoundTrip)
    ->Name("faces/one detection on a 160x160 preview, through the worker")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Baseline: the cascade alone on the same request, on this thread.
void cascadeAlone(benchmark::State& state)
{
    const QVariantList request = FaceDetector::requestOf(preview160());
    for (auto _ : state)
        benchmark::DoNotOptimize(FaceDetector::runCascade(request));
}
BENCHMARK(cascadeAlone)
    ->Name("faces/baseline: the cascade alone on the 160x160 request")
    ->Unit(benchmark::kMillisecond);

// What the UI thread spends on a request: detect() until it returns (preview drawn, bytes
// copied, message posted); the answer is awaited outside the timing.
void handOver(benchmark::State& state)
{
    FaceDetector::init();
    const QImage picture = preview160();
    for (auto _ : state) {
        bool done = false;
        FaceDetector::detect(picture, [&](const FaceDetector::Faces&, double) { done = true; });
        state.PauseTiming();
        waitAnswer(done);
        state.ResumeTiming();
    }
}
BENCHMARK(handOver)
    ->Name("faces/the UI thread's hand-over of a 160x160 picture")
    ->Unit(benchmark::kMicrosecond);

void decodeAlone(benchmark::State& state)
{
    const QByteArray& bytes = cameraJpeg();
    for (auto _ : state)
        benchmark::DoNotOptimize(decodePicture(bytes, DecodeLimits{.upright = true}).picture);
}
BENCHMARK(decodeAlone)
    ->Name("pipeline/baseline: decode of the 4000x3000 JPEG")
    ->Unit(benchmark::kMillisecond);

// The pipeline as the gallery runs it, the face found on the worker.
void pipeline(benchmark::State& state)
{
    FaceDetector::init();
    const QByteArray& bytes = cameraJpeg();
    qint64 out = 0;
    bool found = false;
    for (auto _ : state) {
        const QImage picture = decodePicture(bytes, DecodeLimits{.upright = true}).picture;
        CreatePhoto::photo = CreatePhoto::parsePhoto(picture);
        bool done = false;
        QImage avatar;
        FaceDetector::getBiggestFace(
            CreatePhoto::photo,
            [&](const QImage& a, bool f) {
                avatar = a;
                found = f;
                done = true;
            },
            CreatePhoto::AVATAR_SIDE, CreatePhoto::AVATAR_SIDE);
        waitAnswer(done);
        const QImage big = CreatePhoto::createAvatarBitmapDataBig(400, CreatePhoto::photo);
        const QImage small = CreatePhoto::createAvatarBitmapDataBig(200, CreatePhoto::photo);
        out = CreatePhoto::jpeg(CreatePhoto::photo).size() + CreatePhoto::jpeg(avatar).size() +
              CreatePhoto::jpeg(big).size() + CreatePhoto::jpeg(small).size();
    }
    state.counters["face"] = found;
    state.counters["jpeg_bytes"] = double(out);
}
BENCHMARK(pipeline)
    ->Name("pipeline/4000x3000 JPEG to the four upload JPEGs (aim: under 300 ms)")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
