// CPU cost of a 2 Mbit/s, 30 fps camera stream: our client chunking it, and the server role
// relaying it to players over loopback, timed alternately in pairs. One op is one second of
// stream.
#include "Paired.h"
#include "platform/rtmp/Connection.h"
#include "platform/rtmp/Server.h"
#include "platform/rtmp/Session.h"
#include "platform/rtmp/Stream.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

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
    tick.start(50); // wakes the loop to look at the deadline
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Our client chunking one second of stream.
auto clientChunking(Session& session, const std::vector<QByteArray>& frames)
{
    session.setWriter([](QByteArrayView out) { benchmark::DoNotOptimize(out.size()); });
    session.setChunkSize(4096);
    return zb::bench::Side{"client chunking", [&session, &frames, ts = quint32(0)]() mutable {
                               for (const QByteArray& f : frames) {
                                   session.send(Video, 1, ts, VideoStream, f);
                                   ts += 33;
                               }
                           }};
}

// A publisher, the server and `players` players, all on this thread as they share the event
// loop; a relayed second therefore includes the players' own reading.
class Relay {
public:
    explicit Relay(int players) : m_received(size_t(players), 0)
    {
        if (!m_server.listen())
            return;
        m_app = m_server.addApp(QStringLiteral("live"));
        const QString url = QStringLiteral("rtmp://127.0.0.1:%1/live").arg(m_server.port());
        m_publisher.connectTo(url);
        for (int i = 0; i < players; ++i) {
            m_viewers.push_back(std::make_unique<Connection>());
            m_viewers.back()->connectTo(url);
        }
        const bool up = pumpUntil([&] {
            if (!m_publisher.isConnected())
                return false;
            for (auto& v : m_viewers)
                if (!v->isConnected())
                    return false;
            return true;
        });
        if (!up)
            return;
        m_out = m_publisher.createStream();
        m_out->publish(QStringLiteral("cam"));
        pumpUntil([&] { return m_app->publishedStreams().contains(QStringLiteral("cam")); });
        for (int i = 0; i < players; ++i) {
            Stream* in = m_viewers[size_t(i)]->createStream();
            QObject::connect(in, &Stream::video,
                             [this, i](quint32, const QByteArray&) { ++m_received[size_t(i)]; });
            in->play(QStringLiteral("cam"));
        }
        m_up = pumpUntil([&] { return m_app->playerCount(QStringLiteral("cam")) == players; });
    }
    bool isUp() const { return m_up; }

    // Sends one second of stream and waits until every player has it.
    bool relaySecond(const std::vector<QByteArray>& frames)
    {
        for (const QByteArray& f : frames) {
            m_out->sendVideo(m_ts, f);
            m_ts += 33;
        }
        m_target += kFps;
        return pumpUntil([&] {
            for (qint64 r : m_received)
                if (r < m_target)
                    return false;
            return true;
        });
    }

    auto side(benchmark::State& state, const std::vector<QByteArray>& frames)
    {
        return zb::bench::Side{m_received.size() == 1
                                   ? std::string("relay to 1 player")
                                   : "relay to " + std::to_string(m_received.size()) + " players",
                               [&] {
                                   if (!relaySecond(frames))
                                       state.SkipWithError("players fell behind");
                               }};
    }

private:
    Server m_server;
    ServerApp* m_app = nullptr;
    Connection m_publisher;
    Stream* m_out = nullptr;
    std::vector<std::unique_ptr<Connection>> m_viewers;
    std::vector<qint64> m_received;
    quint32 m_ts = 0;
    qint64 m_target = 0;
    bool m_up = false;
};

// CPU time: the waits for the network cost none.
const zb::bench::Options kCpu{.clock = zb::bench::Clock::ThreadCpu};

void relay10Against1(benchmark::State& state)
{
    const auto frames = oneSecondOfVideo();
    Relay one(1), ten(10);
    if (!one.isUp() || !ten.isUp()) {
        state.SkipWithError("connections did not come up");
        return;
    }
    zb::bench::paired(state, one.side(state, frames), ten.side(state, frames), kCpu);
}
ZB_PAIRED(relay10Against1)->Name("relay/10 players against 1");

void relay10AgainstChunking(benchmark::State& state)
{
    const auto frames = oneSecondOfVideo();
    Session session;
    Relay ten(10);
    if (!ten.isUp()) {
        state.SkipWithError("connections did not come up");
        return;
    }
    zb::bench::paired(state, clientChunking(session, frames), ten.side(state, frames), kCpu);
}
ZB_PAIRED(relay10AgainstChunking)->Name("relay/10 players against client chunking");

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return zb::bench::run(argc, argv, [](const zb::bench::PairReporter& pairs) {
        // One op is one second of stream, so CPU seconds per op read as CPU seconds per stream
        // second.
        if (const zb::bench::Figures* f = pairs.find("relay/10 players against client chunking")) {
            std::printf("client chunking: %.3g CPU s per stream s (%.3g%% of a core)\n",
                        f->baselineSeconds, f->baselineSeconds * 100);
            std::printf("relay to 10 players (with the players): %.3g CPU s per stream s (%.3g%% "
                        "of a core)\n",
                        f->measuredSeconds, f->measuredSeconds * 100);
        }
    });
}
