// Two clients on one stand-in: A is the module in this process (its objects driven directly,
// its synthetic camera published through the stand-in's live relay); B is the real launcher
// with the module the stand-in serves, under a private X server, clicked where things show
// and read off its window. B's window is kept as PNGs in the build's shots folder.
#include "InProcessModule.h"
#include "ModuleHarness.h"
#include "module/core/ModuleState.h"
#include "module/profiles/selfie/PopUpSelfie.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/screens/effects/LikeButton.h"
#include "module/screens/room/RoomScreen.h"
#include "module/screens/room/RoomsManager.h"
#include "module/ui/FrameTicker.h"
#include "module/ui/menu/PopUper.h"
#include "module/video/publish/MyCameras.h"
#include "platform/config/Deployment.h"
#include "platform/net/Http.h"
#include "platform/rtmp/Connection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using namespace zb::e2e;

const QString kMarta = QStringLiteral("a00000000000000000000000000000a1"); // sess-user-1
const QString kDana = QStringLiteral("d00000000000000000000000000000d1");

// The synthetic camera's face, and the saturation and value of its colour bars.
const QColor kSkin(224, 172, 138);

bool near(const QColor& c, const QColor& want, int tolerance)
{
    return std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) +
               std::abs(c.blue() - want.blue()) <
           tolerance;
}

// The pixels of the camera's face in a shot of B's window, as their bounding box and count.
struct Face {
    QRect box;
    int pixels = 0;
};
Face faceIn(const QImage& shot)
{
    Face f;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            if (near(shot.pixelColor(x, y), kSkin, 60)) {
                f.box = f.box.united(QRect(x, y, 2, 2));
                ++f.pixels;
            }
    return f;
}

// The share of sampled pixels in `area` that differ between two shots.
double changed(const QImage& a, const QImage& b, const QRect& area)
{
    int differ = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); y += 3)
        for (int x = area.left(); x <= area.right(); x += 3) {
            if (!a.rect().contains(x, y) || !b.rect().contains(x, y))
                continue;
            ++all;
            differ += !near(a.pixelColor(x, y), b.pixelColor(x, y), 30);
        }
    return all ? double(differ) / all : 0.0;
}

// Samples that moved away from `calm`: B's room is still but for what flies over it.
int differing(const QImage& calm, const QImage& shot)
{
    int n = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            n += calm.rect().contains(x, y) &&
                 !near(calm.pixelColor(x, y), shot.pixelColor(x, y), 40);
    return n;
}

// Strong colours (clips, strokes): none of the camera's muted bars, its face or the
// room's greys and blacks.
int vivid(const QImage& shot)
{
    int n = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2) {
            const QColor c = shot.pixelColor(x, y);
            n += c.hsvSaturation() > 170 && c.value() > 150;
        }
    return n;
}

class TwoClients : public ::testing::Test, protected ModuleHarness {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prepare());
        stateLog = true;
        // Nobody else is live: A's tile is the catalogue's only one. Dana has a profile.
        config = startStandin([](const QString& dir) {
            return editJson(QDir(dir).filePath(QStringLiteral("session/connected.json")),
                            [](QJsonObject& o) {
                                o.insert(QStringLiteral("roomOnMain"), QJsonArray());
                            }) &&
                   editJson(QDir(dir).filePath(QStringLiteral("session/profiles.json")),
                            [](QJsonObject& o) {
                                o.insert(kDana, QJsonObject{{QStringLiteral("iid"), kDana},
                                                            {QStringLiteral("name"),
                                                             QStringLiteral("Dana")},
                                                            {QStringLiteral("sex"), false},
                                                            {QStringLiteral("experience"), 100}});
                            });
        });
        ASSERT_FALSE(config.isEmpty()) << "the stand-in did not start";
        // A, in this process, reaches the same stand-in.
        QJsonObject deployment;
        QString error;
        ASSERT_TRUE(zb::config::readFile(config, deployment, error)) << qPrintable(error);
        zb::config::setDeployment(deployment);
        zb::net::reloadTrust();
    }
    void TearDown() override
    {
        lumo::resetModuleState();
        a.reset();
    }

    // A signed in as Marta, in a window of its own.
    void startA()
    {
        a = std::make_unique<QQuickWindow>();
        ASSERT_NO_FATAL_FAILURE(startInProcess(*a, QStringLiteral("sess-user-1"), kMarta));
        // After the start-up, whose reset puts the device's own list back.
        lumo::MyCameras::setList(std::make_shared<OneCamera>());
    }
    // B's window now, kept as `name`; A's frames go on while it is read.
    QImage shotOfB(const QString& name)
    {
        waitFor([] { return false; }, 300);
        lumo::FrameTicker::instance().tick();
        const QImage shot = grab();
        if (!shot.isNull() && !name.isEmpty())
            keepShot(shot, name);
        return shot;
    }
    // Shots of B until `seen` takes one, about one a second; the last one taken.
    QImage untilB(const std::function<bool(const QImage&)>& seen, int seconds)
    {
        QImage shot;
        for (int i = 0; i < seconds; ++i) {
            shot = shotOfB({});
            if (!shot.isNull() && seen(shot))
                break;
            waitFor([] { return false; }, 700);
        }
        return shot;
    }
    qsizetype entries(const QString& room)
    {
        qsizetype n = 0;
        for (const Rtmp& r : calls(QStringLiteral("goInRoom")))
            n += r.line.value(QStringLiteral("args")).toArray().at(0).toString() == room;
        return n;
    }

    std::unique_ptr<QQuickWindow> a;
};

TEST_F(TwoClients, BSeesAsPreviewThenAsVideoInTheRoomAndThePreviewAgainWhenAStops)
{
    ASSERT_TRUE(startXvfb()) << "Xvfb did not come up";
    const Issued b = freshGuest();
    ASSERT_FALSE(b.uid.isEmpty());
    ASSERT_FALSE(launcherWindow().isEmpty()) << qPrintable(output());
    const QImage before = shotOfB(QStringLiteral("two-b-catalogue-empty.png"));
    ASSERT_FALSE(before.isNull());
    EXPECT_LT(faceIn(before).pixels, 20) << "a face before anybody is live";

    // A goes live in its own room; its terms were taken before.
    ASSERT_NO_FATAL_FAILURE(startA());
    lumo::Lumo::setTermsConfirmed(true);
    lumo::RoomsManager::goInMyRoom(true);
    lumo::PopUpSelfie* selfie = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            lumo::IPopUp* top = lumo::PopUper::currentScreen();
            selfie = qobject_cast<lumo::PopUpSelfie*>(top ? top->popupItem() : nullptr);
            return selfie && selfie->detected();
        },
        20000))
        << "the selfie finds the synthetic camera's face";
    selfie->startClicked();
    ASSERT_TRUE(
        waitFor([] { return !lumo::RoomsManager::broadcastingInRoomNow().isEmpty(); }, 20000))
        << "the selfie of the synthetic camera starts A's broadcast";

    // B's catalogue shows A's tile with A's preview, the camera's face.
    const QImage poster = untilB([](const QImage& shot) { return faceIn(shot).pixels > 100; }, 30);
    keepShot(poster, QStringLiteral("two-b-catalogue-a.png"));
    const Face tile = faceIn(poster);
    ASSERT_GT(tile.pixels, 100) << "A's preview is not in B's catalogue\n" << qPrintable(output());

    // A click on it takes B into A's room, whose tile plays A's camera: the face is there and
    // the picture moves (the preview would not).
    const qsizetype entered = entries(kMarta);
    ASSERT_TRUE(click(tile.box.center().x(), tile.box.center().y()));
    ASSERT_TRUE(waitFor([&] { return entries(kMarta) > entered; }, 15000))
        << qPrintable(rtmpText());
    QImage first, second;
    const bool playing = [&] {
        for (int i = 0; i < 30; ++i) {
            first = shotOfB({});
            waitFor([] { return false; }, 500);
            second = shotOfB({});
            const Face f = faceIn(second);
            if (f.pixels > 100 && changed(first, second, f.box.adjusted(-80, -80, 80, 80)) > 0.05)
                return true;
        }
        return false;
    }();
    keepShot(second, QStringLiteral("two-b-room-video.png"));
    ASSERT_TRUE(playing) << "A's video does not play on B's tile\n" << qPrintable(output());

    // A stops: B's view holds still again, on A's preview or photo.
    lumo::RoomsManager::finishMyBroadcast();
    const QImage after = untilB(
        [&](const QImage& shot) {
            const QImage later = shotOfB({});
            return changed(shot, later, shot.rect()) < 0.01;
        },
        20);
    keepShot(after, QStringLiteral("two-b-room-after.png"));
    EXPECT_LT(changed(after, shotOfB({}), after.rect()), 0.01) << "B's view still moves";
    // Where the video was, a picture of A stands, not an empty tile.
    int lit = 0;
    const QRect where = faceIn(second).box;
    for (int y = where.top(); y <= where.bottom(); y += 4)
        for (int x = where.left(); x <= where.right(); x += 4)
            lit += qGray(after.pixel(x, y)) > 60;
    EXPECT_GT(lit, 50) << "nothing of A in B's view after the end";
}

// B takes A's call into its own room, A follows; A's like, effect and drawing for B play on B's
// own tile in B's window.
TEST_F(TwoClients, ALikeAnEffectAndADrawingForBPlayOnBsOwnTile)
{
    ASSERT_TRUE(startXvfb()) << "Xvfb did not come up";
    // B signs in as Dana, a user of her own: a guest's broadcast takes no likes.
    const Issued guest = freshGuest();
    ASSERT_FALSE(guest.uid.isEmpty());
    launcher.reset();
    const QString session = storedSession();
    ASSERT_FALSE(session.isEmpty());
    script(QJsonObject{{QStringLiteral("op"), QStringLiteral("login")},
                       {QStringLiteral("session"), session},
                       {QStringLiteral("loginned"),
                        QJsonObject{{QStringLiteral("userInfo"),
                                     QJsonObject{{QStringLiteral("iid"), kDana},
                                                 {QStringLiteral("name"), QStringLiteral("Dana")},
                                                 {QStringLiteral("sex"), false},
                                                 {QStringLiteral("coins"), 250},
                                                 {QStringLiteral("experience"), 100},
                                                 {QStringLiteral("energy"), 0}}},
                                    {QStringLiteral("ip"), QStringLiteral("127.0.0.1")}}}});
    startLauncher();
    ASSERT_TRUE(waitLauncher(kAuthApp, 1)) << qPrintable(output());
    ASSERT_FALSE(launcherWindow().isEmpty()) << qPrintable(output());
    const Issued b{session, kDana};
    ASSERT_NO_FATAL_FAILURE(startA());

    // A rings B, who accepts with the green button: no room was offered, so B's own.
    lumo::FMSRequest::call(
        QStringLiteral("callToUser"), {},
        {zb::amf::Value(b.uid), zb::amf::Value(false),
         zb::amf::Value::object({{QStringLiteral("angle"), zb::amf::Value::integer(0)}})});
    ASSERT_TRUE(logged(QStringLiteral("incoming call from ") + kMarta)) << qPrintable(output());
    const auto accept = buttonOnScreen(kGreen, QStringLiteral("two-b-call.png"));
    ASSERT_TRUE(accept.has_value()) << "no accept button on B's call screen";
    ASSERT_TRUE(click(accept->x(), accept->y()));
    ASSERT_TRUE(waitFor([&] { return entries(b.uid) >= 1; }, 15000)) << qPrintable(rtmpText());
    lumo::RoomsManager::goInRoom(b.uid);
    ASSERT_TRUE(waitFor([&] { return lumo::RoomScreen::roomId() == b.uid; }, 15000))
        << "A is not in B's room";
    waitFor([] { return false; }, 2000); // B's call screen leaves
    const QImage room = shotOfB(QStringLiteral("two-b-own-room.png"));
    ASSERT_FALSE(room.isNull());
    const int calm = vivid(room);

    // Each reaction shows strong colours over B's tile for a while.
    const auto plays = [&](const QString& shotName) {
        const QImage shot = untilB([&](const QImage& s) { return vivid(s) > calm + 40; }, 6);
        keepShot(shot, shotName);
        return vivid(shot) > calm + 40;
    };
    // A's like reaches the server, and its heart, a pale one for A's level, flies up B's window
    // for about a second: shots as fast as they come from then on (A's events wait while a shot
    // is taken, so the like must be out first).
    ASSERT_TRUE(lumo::LikeButton::like()) << "A cannot like B";
    ASSERT_TRUE(waitFor(
        [&] {
            const std::vector<Rtmp> likes = calls(QStringLiteral("addLike"));
            return !likes.empty() &&
                   likes.back().line.value(QStringLiteral("args")).toArray().at(0) == b.uid;
        },
        10000))
        << qPrintable(rtmpText());
    QImage hearted;
    bool heartSeen = false;
    QElapsedTimer heartWatch;
    heartWatch.start();
    while (!heartSeen && heartWatch.elapsed() < 4000) {
        hearted = grab();
        heartSeen = !hearted.isNull() && differing(room, hearted) > 20;
    }
    keepShot(hearted, QStringLiteral("two-b-heart.png"));
    EXPECT_TRUE(heartSeen) << "no heart over B's tile";
    waitFor([] { return false; }, 2000); // the heart fades out

    // The module has no control that sends an effect: A's connection sends the command.
    lumo::FMSRequest::call(QStringLiteral("addEffect"), {},
                           {zb::amf::Value(b.uid), zb::amf::Value(QStringLiteral("tomato"))});
    EXPECT_TRUE(plays(QStringLiteral("two-b-effect.png"))) << "no effect on B's tile";
    EXPECT_FALSE(output().contains(QLatin1String("no clip for"))) << qPrintable(output());
    waitFor([] { return false; }, 6000); // the clip ends

    // A drawing: two strokes across the canvas, as the buy dialog sends it.
    std::vector<zb::amf::Value> points;
    for (int i = 0; i < 60; ++i)
        for (const int v : {40 + 4 * i, 60 + 3 * i})
            points.push_back(zb::amf::Value::integer(v));
    points.push_back(zb::amf::Value::integer(2147483647));
    points.push_back(zb::amf::Value::integer(2147483647));
    for (int i = 0; i < 60; ++i)
        for (const int v : {280 - 4 * i, 60 + 3 * i})
            points.push_back(zb::amf::Value::integer(v));
    lumo::FMSRequest::call(QStringLiteral("sendMagicDraw"), {},
                           {zb::amf::Value(b.uid), zb::amf::Value(b.uid),
                            zb::amf::Value::array(std::move(points)),
                            zb::amf::Value::integer(320)});
    EXPECT_TRUE(plays(QStringLiteral("two-b-drawing.png"))) << "no drawing on B's tile";
    EXPECT_TRUE(logged(QStringLiteral("draws over your broadcast"))) << qPrintable(output());
}

} // namespace
