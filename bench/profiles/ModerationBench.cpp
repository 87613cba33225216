// The evidence of each kind of claim drawn and encoded (a 200 x 112 video frame, an excerpt of
// eight chat lines, a nickname card) and a 500-line activity-log page read and made rich text.
// The bytes of each picture are reported as a counter.
#include "module/profiles/moderation/ActivityLog.h"
#include "module/profiles/moderation/UserModeration.h"
#include "module/users/User.h"

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace lumo;

namespace {

// Fills the picture with a repeatable pattern, since a flat picture would compress to almost
// nothing and make encoding look cheap. The seed shifts red and green only: pixel (10, 2) with
// seed 5 is red 75, green 31, blue 8.
QImage noisy(int w, int h, int seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 7 + seed) % 256, (y * 13 + seed) % 256, (x ^ y) % 256));
    return img;
}

void BM_VideoFrame(benchmark::State& state)
{
    // Made once outside the loop, so only scaling, drawing and encoding are timed.
    const QImage camera = noisy(640, 360, 1);
    qint64 bytes = 0;
    for (auto _ : state) {
        const QSize size = UserModeration::frameSize(camera.size());
        QImage frame(size, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so it is filled before anything is drawn on it.
        frame.fill(Qt::white);
        QPainter p(&frame);
        p.drawImage(QRect(QPoint(), size), camera);
        // Painting must end before the picture is read for encoding.
        p.end();
        bytes = UserModeration::jpeg(frame).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_VideoFrame)->Unit(benchmark::kMillisecond);

void BM_ChatExcerpt(benchmark::State& state)
{
    QList<QImage> lines;
    // Each line is one pixel taller than the one before, so the stacking cannot rely on equal
    // heights: eight lines run from 40 to 47 pixels, 348 together.
    for (int i = 0; i < UserModeration::EXCERPT_LINES; ++i)
        lines.append(noisy(340, 40 + i, i));
    qint64 bytes = 0;
    for (auto _ : state) {
        double y = 0;
        bytes = UserModeration::jpeg(UserModeration::stackExcerpt(lines, 3, &y)).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ChatExcerpt)->Unit(benchmark::kMillisecond);

void BM_NicknameCard(benchmark::State& state)
{
    // The user and the avatar are prepared once; each iteration draws the card anew and encodes
    // it.
    const UserPtr user = User::make(QStringLiteral("b00000000000000000000000000000b1"));
    user->setName(QStringLiteral("Boris the reporter"));
    const QImage avatar = noisy(100, 100, 5);
    qint64 bytes = 0;
    for (auto _ : state) {
        bytes = UserModeration::jpeg(
                    UserModeration::nickCard(*user, avatar, QStringLiteral("Reported nickname")))
                    .size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_NicknameCard)->Unit(benchmark::kMillisecond);

void BM_LogPage500(benchmark::State& state)
{
    QStringList page;
    for (int i = 0; i < 500; ++i)
        page << QStringLiteral("17669%1log_buy_gift_set|250M-%2|12E3|G12|"
                               "a00000000000000000000000000000a1|valentine")
                    .arg(i % 100000, 5, 10, QLatin1Char('0'))
                    .arg(i);
    const ActivityLog::Texts texts{
        .text = [](const QString& key) -> std::optional<QString> {
            return key == u"log_buy_gift_set" ? QStringLiteral("Bought %set% with %gift% for %to%")
                                              : key;
        },
        .count = [](qint64 n) { return QString::number(n); },
        .time = [](qint64 s) { return QString::number(s); },
    };
    for (auto _ : state) {
        const QStringList ids = ActivityLog::userIds(page);
        // The id count and the HTML lengths go into one sum that is handed to DoNotOptimize, so
        // the compiler cannot drop any of the work as unused.
        qsizetype total = ids.size();
        // Parsing is repeated for each line in every iteration; nothing parsed is kept between
        // rounds. The two callbacks answer at once with a fixed name and a short path, which keeps
        // lookups out of the figure.
        for (const QString& text : page)
            total += ActivityLog::toHtml(
                         ActivityLog::parse(text, texts),
                         [](const QString&) { return QStringLiteral("Ann"); },
                         [](const QString& id) { return QString(QStringLiteral("g/") + id); })
                         .size();
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_LogPage500)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, which chooses its platform plugin on construction;
    // this way no display is needed. The application itself is needed for drawing text with fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
