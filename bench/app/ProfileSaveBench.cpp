// The profile save's upload body with a 1000 x 1000 photo and its three crops, and the JPEG
// encode of the four parts. Allocated bytes stand for bytes copied: the pictures' bytes are
// shared into the form, so only the body's one allocation should hold a copy of them.
#include "CountingMalloc.h"
#include "module/app/UniversalActions.h"
#include "module/profiles/photos/CreatePhoto.h"
#include "module/users/User.h"
#include "module/utils/Multipart.h"

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace lumo;

namespace {

// A photo with detail, so the JPEGs have a realistic size.
QImage photo()
{
    QImage image(1000, 1000, QImage::Format_RGB32);
    QPainter p(&image);
    for (int y = 0; y < 1000; y += 20)
        for (int x = 0; x < 1000; x += 20)
            p.fillRect(x, y, 20, 20, QColor((x * 7 + y) % 256, (y * 3) % 256, (x + y * 5) % 256));
    p.end();
    return image;
}

void prepare()
{
    if (CreatePhoto::photoBA.isEmpty())
        CreatePhoto::prepare(photo(), QRect(400, 300, 200, 200), {}, {});
}

qint64 pictureBytes()
{
    return CreatePhoto::photoBA.size() + CreatePhoto::avatar.size() +
           CreatePhoto::avatarBig.size() + CreatePhoto::avatarPreview.size();
}

void composeBody(benchmark::State& state)
{
    prepare();
    UserPtr me = User::make(QStringLiteral("a00000000000000000000000000000a1"));
    me->setName(QStringLiteral("Marta Ли"));
    me->setBirthday(631152000000.0);
    long long allocs = 0;
    long long bytes = 0;
    qint64 body = 0;
    for (auto _ : state) {
        const long long a0 = zb::bench::allocations();
        const long long b0 = zb::bench::allocatedBytes();
        Multipart form(UniversalActions::uploadUrl());
        UniversalActions::composeProfileForm(form, *me, QStringLiteral("session-id"));
        benchmark::DoNotOptimize(form.request());
        body = form.body().size();
        allocs += zb::bench::allocations() - a0;
        bytes += zb::bench::allocatedBytes() - b0;
        benchmark::DoNotOptimize(form.body().constData());
    }
    const double n = double(state.iterations());
    state.counters["allocs"] = double(allocs) / n;
    state.counters["alloc_bytes"] = double(bytes) / n;
    state.counters["picture_bytes"] = double(pictureBytes());
    state.counters["body_bytes"] = double(body);
    // 1.0 when each picture byte is copied once (into the body) and nothing else is large.
    state.counters["alloc_per_picture_byte"] = double(bytes) / n / double(pictureBytes());
    state.SetBytesProcessed(state.iterations() * body);
}
BENCHMARK(composeBody)->Name("profile save/compose the upload body, 1000x1000 and 3 crops");

void encodeFour(benchmark::State& state)
{
    prepare();
    const QImage* parts[] = {&CreatePhoto::photo, &CreatePhoto::avatarBD, &CreatePhoto::avatarBigBD,
                             &CreatePhoto::avatarPreviewBD};
    qint64 out = 0;
    for (auto _ : state) {
        out = 0;
        for (const QImage* part : parts) {
            const QByteArray jpeg = CreatePhoto::jpeg(*part);
            out += jpeg.size();
            benchmark::DoNotOptimize(jpeg.constData());
        }
    }
    state.counters["jpeg_bytes"] = double(out);
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(encodeFour)
    ->Name("profile save/JPEG encode of the four parts at quality 80")
    ->Unit(benchmark::kMillisecond);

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
