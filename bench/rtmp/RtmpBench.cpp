// CPU cost of a 2 Mbit/s, 30 fps camera stream: our client chunking it, and the server role
// relaying it to players over loopback. One iteration is one second of stream, so CPU time per
// iteration reads as CPU seconds per stream second.
#include "platform/rtmp/Connection.h"
#include "platform/rtmp/Server.h"
#include "platform/rtmp/Session.h"
#include "platform/rtmp/Stream.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace zb::rtmp;

namespace {

constexpr int kFps = 30;
constexpr int kBytesPerSecond = 2'000'000 / 8;

// One second of video tag bodies: a keyframe of a fifth of the budget, the rest shared.
std::vector<QByteArray> oneSecondOfVideo()
{
    std::vector<QByteArray> frames;
    const int key = kBytesPerSecond / 5;
    const int other = (kBytesPerSecond - key) / (kFps - 1);
    for (int i = 0; i < kFps; ++i) {
        QByteArray f(i == 0 ? key : other, char(i));
        f[0] = char(i == 0 ? 0x17 : 0x27);
        f[1] = 1;
        frames.push_back(f);
    }
    return frames;
}

// Sleeps in the event loop between events, so waiting for the network costs no CPU.
bool pumpUntil(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    QTimer tick;
    tick.start(50);  // wakes the loop to look at the deadline
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void BM_ClientChunking(benchmark::State& state)
{
    const auto frames = oneSecondOfVideo();
    Session session;
    qint64 bytes = 0;
    session.setWriter([&](QByteArrayView out) { bytes += out.size(); });
    session.setChunkSize(4096);
    quint32 ts = 0;
    for (auto _ : state) {
        for (const QByteArray& f : frames) {
            session.send(Video, 1, ts, VideoStream, f);
            ts += 33;
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["cpu_s_per_stream_s"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(state.iterations() * kBytesPerSecond);
}
BENCHMARK(BM_ClientChunking)->Unit(benchmark::kMillisecond);

// Publisher, server and players all run on this thread, as they share the event loop; the
// time therefore includes the players' own reading.
void BM_ServerRelay(benchmark::State& state)
{
    const int players = int(state.range(0));
    const auto frames = oneSecondOfVideo();
    Server server;
    if (!server.listen()) {
        state.SkipWithError("cannot listen");
        return;
    }
    ServerApp* app = server.addApp(QStringLiteral("live"));
    const QString url = QStringLiteral("rtmp://127.0.0.1:%1/live").arg(server.port());

    Connection publisher;
    publisher.connectTo(url);
    std::vector<std::unique_ptr<Connection>> viewers;
    std::vector<qint64> received(size_t(players), 0);
    for (int i = 0; i < players; ++i) {
        viewers.push_back(std::make_unique<Connection>());
        viewers.back()->connectTo(url);
    }
    const bool up = pumpUntil([&] {
        if (!publisher.isConnected())
            return false;
        for (auto& v : viewers)
            if (!v->isConnected())
                return false;
        return true;
    });
    if (!up) {
        state.SkipWithError("connections did not come up");
        return;
    }
    Stream* out = publisher.createStream();
    out->publish(QStringLiteral("cam"));
    pumpUntil([&] { return app->publishedStreams().contains(QStringLiteral("cam")); });
    for (int i = 0; i < players; ++i) {
        Stream* in = viewers[size_t(i)]->createStream();
        QObject::connect(in, &Stream::video, [&received, i](quint32, const QByteArray&) { ++received[size_t(i)]; });
        in->play(QStringLiteral("cam"));
    }
    pumpUntil([&] { return app->playerCount(QStringLiteral("cam")) == players; });

    quint32 ts = 0;
    qint64 target = 0;
    for (auto _ : state) {
        for (const QByteArray& f : frames) {
            out->sendVideo(ts, f);
            ts += 33;
        }
        target += kFps;
        if (!pumpUntil([&] {
                for (qint64 r : received)
                    if (r < target)
                        return false;
                return true;
            })) {
            state.SkipWithError("players fell behind");
            break;
        }
    }
    state.counters["cpu_s_per_stream_s"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ServerRelay)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps the CPU time of each run, to print the ratios against the baseline at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (!r.error_occurred && r.iterations > 0)
                cpu[r.benchmark_name()] = r.GetAdjustedCPUTime() / 1e3;  // ms -> s
    }
    std::map<std::string, double> cpu;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto find = [&](const std::string& prefix) {
        for (const auto& [name, cpu] : reporter.cpu)
            if (name == prefix || name.rfind(prefix + "/", 0) == 0)
                return cpu;
        return -1.0;
    };
    const double chunking = find("BM_ClientChunking");
    const double relay1 = find("BM_ServerRelay/1");
    const double relay10 = find("BM_ServerRelay/10");
    if (chunking > 0)
        std::printf("client chunking: %.5f CPU s per stream s (%.3f%% of a core)\n", chunking, chunking * 100);
    if (relay10 > 0 && relay1 > 0) {
        std::printf("relay to 10 players (with the players): %.5f CPU s per stream s (%.3f%% of a core)\n", relay10,
                    relay10 * 100);
        std::printf("relay 10 players vs 1 player: %.2fx\n", relay10 / relay1);
        std::printf("relay 10 players vs client chunking: %.2fx\n", relay10 / chunking);
    }
    benchmark::Shutdown();
    return 0;
}
