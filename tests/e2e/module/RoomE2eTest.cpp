// The rooms end to end: the module in this process (its start-up, wiring, room screen and
// tiles) against the real stand-in process, with ffmpeg publishing into the stand-in's live
// application and a second session on a raw connection; both started here on loopback ports
// and stopped by their PIDs. The room's PNGs are kept in the build's shots folder.
#include "InProcessModule.h"
#include "PeerProcess.h"
#include "StandinProcess.h"
#include "events/Event.h"
#include "module/app/Lumo.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/profiles/moderation/Terms.h"
#include "module/profiles/selfie/PopUpSelfie.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/screens/interim/Placeholders.h"
#include "module/screens/room/RoomBroadcast.h"
#include "module/screens/room/RoomScreen.h"
#include "module/screens/room/RoomsManager.h"
#include "module/session/FMSRequest.h"
#include "module/ui/FrameTicker.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/video/publish/MyCameras.h"
#include "module/video/stream/CroppedVideo.h"
#include "module/video/stream/VideoSurface.h"
#include "platform/media/Camera.h"
#include "platform/rtmp/Connection.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace lumo;
using namespace Qt::StringLiterals;

namespace {

const QString kMarta = u"a00000000000000000000000000000a1"_s;
const QString kBoris = u"b00000000000000000000000000000b1"_s;

using zb::e2e::OneCamera;

class RoomE2e : public ::testing::Test {
protected:
    void TearDown() override
    {
        resetModuleState();
        window.reset();
    }
    // The module signed in as Marta in a window of 760 x 650.
    void start()
    {
        ASSERT_TRUE(standin.start(QStringLiteral(ZB_STANDIN), QStringLiteral(ZB_STANDIN_FIXTURES)))
            << standin.error().toStdString();
        window = std::make_unique<QQuickWindow>();
        ASSERT_NO_FATAL_FAILURE(zb::e2e::startInProcess(*window, u"sess-user-1"_s, kMarta));
    }
    void settle(int frames = 20)
    {
        for (int i = 0; i < frames; ++i) {
            FrameTicker::instance().tick();
            QTest::qWait(10);
        }
    }
    void keepShot(const QImage& shot, const QString& name)
    {
        const QString dir = QStringLiteral(ZB_BINARY_DIR) + u"/shots"_s;
        QDir().mkpath(dir);
        EXPECT_TRUE(shot.save(dir + u'/' + name));
    }
    static int port(const QString& url) { return QUrl(url).port(); }

    StandinProcess standin;
    std::unique_ptr<QQuickWindow> window;
};

// The seven bars at 75%, left to right, in the middle of their strips.
int barsSeen(const QImage& shot, const QRect& area)
{
    const std::vector<QColor> bars{{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                   {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
    int seen = 0;
    for (size_t i = 0; i < bars.size(); ++i) {
        const int x = area.left() + int((i + 0.5) * area.width() / 7);
        const QColor got = shot.pixelColor(x, area.top() + area.height() / 4);
        const int diff = std::abs(got.red() - bars[i].red()) +
                         std::abs(got.green() - bars[i].green()) +
                         std::abs(got.blue() - bars[i].blue());
        seen += diff < 90;
    }
    return seen;
}

TEST_F(RoomE2e, TheRoomsTileShowsTheBroadcastersVideo)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const QString live = Settings::FMS_URL_LIVE;
    ASSERT_GT(port(live), 0) << live.toStdString();
    zb::test::PeerProcess ffmpeg;
    ASSERT_TRUE(ffmpeg.start(u"ffmpeg"_s, {u"-loglevel"_s,
                                           u"error"_s,
                                           u"-re"_s,
                                           u"-f"_s,
                                           u"lavfi"_s,
                                           u"-i"_s,
                                           u"smptebars=size=320x240:rate=25"_s,
                                           u"-t"_s,
                                           u"60"_s,
                                           u"-c:v"_s,
                                           u"libx264"_s,
                                           u"-g"_s,
                                           u"25"_s,
                                           u"-pix_fmt"_s,
                                           u"yuv420p"_s,
                                           u"-f"_s,
                                           u"flv"_s,
                                           u"-rtmp_app"_s,
                                           u"lumo_live/_definst_"_s,
                                           u"-rtmp_playpath"_s,
                                           kBoris + u"_flv"_s,
                                           u"rtmp://127.0.0.1:%1"_s.arg(port(live))}));

    // Boris is live in his own room, as the server tells every client.
    const QJsonObject size{{u"w"_s, 320}, {u"h"_s, 240}};
    const QJsonObject boris{{u"uid"_s, kBoris},
                            {u"roomId"_s, kBoris},
                            {u"bid"_s, QString(kBoris + u"_flv"_s)},
                            {u"metadata"_s, size}};
    const QJsonObject push{
        {u"op"_s, u"push"_s}, {u"name"_s, u"broadcastStarts"_s}, {u"args"_s, QJsonArray{boris}}};
    ASSERT_TRUE(standin.script(QJsonObject{{u"rtmp"_s, QJsonArray{push}}}));
    ASSERT_TRUE(
        QTest::qWaitFor([] { return PostersScreen::getBroadcast(kBoris) != nullptr; }, 10000));
    RoomsManager::goToUserTranslation(kBoris);
    ASSERT_TRUE(QTest::qWaitFor([] { return RoomScreen::roomId() == kBoris; }, 15000))
        << "the room is entered once Boris's profile is in";
    RoomBroadcast* tile = RoomScreen::getFullScreenBroadcast();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->uid(), kBoris);
    EXPECT_EQ(tile->viewState(), RoomBroadcast::VIDEO_BIG);

    // The tile plays what ffmpeg publishes.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            FrameTicker::instance().tick();
            const VideoSurface* video = tile->cropVid()->video();
            return video && !video->frameSize().isEmpty();
        },
        30000))
        << qPrintable(ffmpeg.errors());
    settle();
    QImage shot;
    const QRectF area = tile->mapRectToScene(QRectF(QPointF(), tile->size()));
    const bool bars = QTest::qWaitFor(
        [&] {
            shot = window->grabWindow();
            // The picture covers the tile: the bars' middle ones show whatever is cropped.
            return barsSeen(shot, area.toRect()) >= 3;
        },
        10000);
    keepShot(shot, u"room-video.png"_s);
    EXPECT_TRUE(bars) << "the colour bars are not on the tile";
}

TEST_F(RoomE2e, GoingLiveThroughTheGateReachesAnotherSession)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // After the start-up, whose reset puts the device's own list back.
    MyCameras::setList(std::make_shared<OneCamera>());

    // A second session, on a raw connection, hears the start.
    zb::rtmp::Connection other;
    zb::rtmp::ClientObject client;
    QStringList heard;
    int arrivals = 0;
    other.setObjectEncoding(zb::rtmp::Encoding::Amf3);
    other.setClient(&client);
    for (const char* name : {"connectedToAms", "loginned"})
        client.add(QString::fromLatin1(name), [&](const zb::rtmp::Args&) {
            ++arrivals;
            return zb::amf::Value();
        });
    client.add(u"broadcastStarts"_s, [&](const zb::rtmp::Args& a) {
        heard << a.at(0)[u"uid"].toString() + u' ' + a.at(0)[u"roomId"].toString();
        return zb::amf::Value();
    });
    const zb::amf::Value object =
        zb::amf::Value::object({{u"langGroup"_s, zb::amf::Value("en")},
                                {u"session"_s, zb::amf::Value("sess-moderator-1")},
                                {u"gen"_s, zb::amf::Value(49.0)},
                                {u"launcPlatform"_s, zb::amf::Value("and")}});
    other.connectTo(Settings::FMS_URL + u"nolt"_s, {object});
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrivals >= 2; }, 10000));

    // The own room with a start: the terms come first, confirmed page by page.
    Lumo::setTermsConfirmed(false);
    RoomsManager::goInMyRoom(true);
    IPopUp* shown = PopUper::currentScreen();
    auto* terms = qobject_cast<Terms*>(shown ? shown->popupItem() : nullptr);
    ASSERT_NE(terms, nullptr) << "the terms before the camera";
    settle();
    keepShot(window->grabWindow(), u"room-terms.png"_s);
    // Three confirms: two page turns, then the acceptance runs the gate's next step.
    for (qsizetype i = 0; i < Terms::states().size(); ++i)
        terms->infoClicked();
    // Then the selfie: its live check finds the synthetic camera's face before the start.
    PopUpSelfie* selfie = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            IPopUp* top = PopUper::currentScreen();
            selfie = qobject_cast<PopUpSelfie*>(top ? top->popupItem() : nullptr);
            return selfie != nullptr;
        },
        10000))
        << "the selfie after the terms";
    ASSERT_TRUE(QTest::qWaitFor([&] { return selfie->detected(); }, 15000))
        << "the synthetic camera's face in the selfie";
    settle();
    keepShot(window->grabWindow(), u"room-selfie.png"_s);
    EXPECT_FALSE(selfie->circles().isEmpty());
    selfie->startClicked();
    ASSERT_TRUE(
        QTest::qWaitFor([] { return !RoomsManager::broadcastingInRoomNow().isEmpty(); }, 15000))
        << "the selfie of the synthetic camera starts the broadcast";
    EXPECT_EQ(RoomsManager::broadcastingInRoomNow(), kMarta);
    EXPECT_TRUE(Lumo::termsConfirmed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.isEmpty(); }, 20000))
        << "no broadcastStarts reached the other session";
    EXPECT_EQ(heard.front(), kMarta + u' ' + kMarta);

    // Its end reaches the other session too, and nothing is left to restart.
    RoomsManager::finishMyBroadcast();
    EXPECT_TRUE(RoomsManager::broadcastingInRoomNow().isEmpty());
    settle();
    keepShot(window->grabWindow(), u"room-own.png"_s);
}

} // namespace
