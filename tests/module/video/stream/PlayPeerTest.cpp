// The pool and the view playing what ffmpeg publishes: through nginx-rtmp and through the
// stand-in's relay, each started here on a loopback port and stopped by its PID.
#include "ManualClock.h"
#include "NginxRtmp.h"
#include "PeerProcess.h"
#include "RtmpStandin.h"
#include "Wait.h"
#include "module/core/ModuleState.h"
#include "module/users/My.h"
#include "module/video/stream/CroppedVideo.h"
#include "platform/rtmp/Connection.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumo {
namespace {

using zb::test::PeerProcess;
using zb::test::waitUntil;

const QString kMe = QString(32, QLatin1Char('a'));
const QString kOther = QString(32, QLatin1Char('b'));

// ffmpeg's colour bars, still: each frame the same, so whichever frame the player starts on can
// be checked. The seven bars from the left at 75%: grey, yellow, cyan, green, magenta, red, blue.
QStringList barsPublisher(const QStringList& target)
{
    // With -re ffmpeg sends at the pace of real time, so the 30 second clip stays on air while the
    // player joins. A keyframe interval of 25 at 25 frames a second gives a starting point for
    // decoding each second. The target comes last because ffmpeg applies output options to the
    // output named after them.
    return QStringList{QStringLiteral("-loglevel"),
                       QStringLiteral("error"),
                       QStringLiteral("-re"),
                       QStringLiteral("-f"),
                       QStringLiteral("lavfi"),
                       QStringLiteral("-i"),
                       QStringLiteral("smptebars=size=320x240:rate=25"),
                       QStringLiteral("-t"),
                       QStringLiteral("30"),
                       QStringLiteral("-c:v"),
                       QStringLiteral("libx264"),
                       QStringLiteral("-g"),
                       QStringLiteral("25"),
                       QStringLiteral("-pix_fmt"),
                       QStringLiteral("yuv420p"),
                       QStringLiteral("-f"),
                       QStringLiteral("flv")} +
           target;
}

void expectBars(const QImage& frame)
{
    ASSERT_EQ(frame.size(), QSize(320, 240));
    const std::vector<QColor> bars{{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                   {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
    for (size_t i = 0; i < bars.size(); ++i) {
        // The middle of bar i: each is 320 / 7, about 45.7 pixels wide, so i = 0 gives x = 22 and
        // i = 6 gives x = 297. Row 60 lies within the tall upper bars.
        const int x = int((i + 0.5) * 320 / 7);
        const QColor got = frame.pixelColor(x, 60);
        // Lossy coding and the conversion to YUV shift colours a little, so the three channel
        // differences are summed and must stay under 45. Two different bars are at least 191 apart
        // in some channel and cannot be mistaken for each other.
        const int diff = std::abs(got.red() - bars[i].red()) +
                         std::abs(got.green() - bars[i].green()) +
                         std::abs(got.blue() - bars[i].blue());
        EXPECT_LT(diff, 45) << "bar " << i << " is " << qPrintable(got.name());
    }
}

class PlayPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetModuleState();
        My::setInfo(User::make(kMe));
        // The pool asks for the connection through this lambda. It is not connected yet: each test
        // does that once its server runs.
        NetStreamsManager::installConnection([this] { return &live; });
    }
    void TearDown() override
    {
        publisher.stop();
        resetModuleState();
        // The condition never holds, so this simply lets 10 ms pass for work the reset has
        // deferred.
        waitUntil([] { return false; }, 10);
    }
    // A view of the other user, playing "<uid>_flv" from the pool, until its first picture.
    void playAndCheck(CroppedVideo& view)
    {
        view.setWidth(300);
        view.setHeight(300);
        // Cleared before the uid is set, because a view that still counts its user as without a
        // camera takes no stream.
        view.setNoCam(false);
        view.setIid(kOther);
        ASSERT_NE(view.lumoNetStream(), nullptr);
        // The long limit leaves time for ffmpeg to start and for a keyframe to arrive; on a
        // timeout its errors are printed.
        ASSERT_TRUE(waitUntil([&] { return view.lumoNetStream()->playing(); }, 30000))
            << qPrintable(publisher.errors());
        expectBars(view.lumoNetStream()->player().lastFrame());
        EXPECT_EQ(view.incomingVW(), 320);
        EXPECT_EQ(view.incomingVH(), 240);
        EXPECT_EQ(view.video()->frameSize(), QSize(320, 240));
    }

    zb::test::ManualClock clock;
    zb::rtmp::Connection live;
    PeerProcess publisher;
};

TEST_F(PlayPeer, PlaysWhatFfmpegPublishesToNginx)
{
    zb::test::NginxRtmp nginx;
    ASSERT_TRUE(nginx.start(QStringLiteral("lumo_live")));
    const QString base = nginx.url();
    // The publisher puts the stream name in its address, whereas the player connects to the
    // application and names the stream when it plays.
    ASSERT_TRUE(publisher.start(
        QStringLiteral("ffmpeg"),
        barsPublisher({base + QStringLiteral("/") + kOther + QStringLiteral("_flv")})));
    live.connectTo(base + QStringLiteral("/_definst_"));
    // The view asks for its stream as soon as it has a uid, and the pool hands out no new one
    // while the connection is down.
    ASSERT_TRUE(waitUntil([&] { return live.isConnected(); }));
    CroppedVideo view;
    playAndCheck(view);
}

TEST_F(PlayPeer, PlaysWhatFfmpegPublishesThroughTheStandinRelay)
{
    zb::standin::RtmpStandin standin;
    ASSERT_TRUE(standin.listen());
    const QString name = kOther + QStringLiteral("_flv");
    // The application name contains a slash, so the application and stream name are given as
    // options and the address holds just host and port.
    ASSERT_TRUE(publisher.start(
        QStringLiteral("ffmpeg"),
        barsPublisher({QStringLiteral("-rtmp_app"), QStringLiteral("lumo_live/_definst_"),
                       QStringLiteral("-rtmp_playpath"), name,
                       QStringLiteral("rtmp://127.0.0.1:%1").arg(standin.port())})));
    live.connectTo(standin.liveUrl());
    ASSERT_TRUE(waitUntil([&] { return live.isConnected(); }));
    CroppedVideo view;
    playAndCheck(view);

    // The stand-in shuts the stream down: the view keeps what it has and nothing breaks.
    zb::rtmp::ServerApp* app = standin.server().app(QStringLiteral("lumo_live"));
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->playerCount(name), 1);
    standin.shutDownLive(name, zb::rtmp::code::AppShutdown);
    // Checked without waiting: the server drops its players within the call itself. The client
    // learns of it later, which is what the 300 ms below are for.
    EXPECT_EQ(app->playerCount(name), 0);
    waitUntil([] { return false; }, 300);
    ASSERT_NE(view.lumoNetStream(), nullptr);
    // The end announced by the server does not unbind the stream from its name.
    EXPECT_EQ(view.lumoNetStream()->bidPlaying(), name);
}

} // namespace
} // namespace lumo
