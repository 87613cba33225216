// Two clients on one stand-in: A is the module in this process (its objects driven directly,
// its synthetic camera published through the stand-in's live relay); B is the real launcher
// with the module the stand-in serves, under a private X server, clicked where things show
// and read off its window. B's window is kept as PNGs in the build's shots folder.
#include "InProcessModule.h"
#include "ModuleHarness.h"
#include "module/core/ModuleState.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/screens/room/RoomsManager.h"
#include "module/ui/FrameTicker.h"
#include "module/video/publish/MyCameras.h"
#include "platform/config/Deployment.h"
#include "platform/net/Http.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using namespace zb::e2e;

const QString kMarta = QStringLiteral("a00000000000000000000000000000a1"); // sess-user-1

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

class TwoClients : public ::testing::Test, protected ModuleHarness {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prepare());
        stateLog = true;
        // Nobody else is live: A's tile is the catalogue's only one.
        config = startStandin([](const QString& dir) {
            return editJson(
                QDir(dir).filePath(QStringLiteral("session/connected.json")),
                [](QJsonObject& o) { o.insert(QStringLiteral("roomOnMain"), QJsonArray()); });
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
        if (!shot.isNull() && !name.isEmpty()) {
            const QString dir = QStringLiteral(ZB_BINARY_DIR) + QStringLiteral("/shots");
            QDir().mkpath(dir);
            EXPECT_TRUE(shot.save(dir + u'/' + name));
        }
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
    void keep(const QImage& shot, const QString& name)
    {
        const QString dir = QStringLiteral(ZB_BINARY_DIR) + QStringLiteral("/shots");
        QDir().mkpath(dir);
        EXPECT_TRUE(shot.save(dir + u'/' + name));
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
    ASSERT_TRUE(
        waitFor([] { return !lumo::RoomsManager::broadcastingInRoomNow().isEmpty(); }, 20000))
        << "the selfie of the synthetic camera starts A's broadcast";

    // B's catalogue shows A's tile with A's preview, the camera's face.
    const QImage poster = untilB([](const QImage& shot) { return faceIn(shot).pixels > 100; }, 30);
    keep(poster, QStringLiteral("two-b-catalogue-a.png"));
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
    keep(second, QStringLiteral("two-b-room-video.png"));
    ASSERT_TRUE(playing) << "A's video does not play on B's tile\n" << qPrintable(output());

    // A stops: B's view holds still again, on A's preview or photo.
    lumo::RoomsManager::finishMyBroadcast();
    const QImage after = untilB(
        [&](const QImage& shot) {
            const QImage later = shotOfB({});
            return changed(shot, later, shot.rect()) < 0.01;
        },
        20);
    keep(after, QStringLiteral("two-b-room-after.png"));
    EXPECT_LT(changed(after, shotOfB({}), after.rect()), 0.01) << "B's view still moves";
    // Where the video was, a picture of A stands, not an empty tile.
    int lit = 0;
    const QRect where = faceIn(second).box;
    for (int y = where.top(); y <= where.bottom(); y += 4)
        for (int x = where.left(); x <= where.right(); x += 4)
            lit += qGray(after.pixel(x, y)) > 60;
    EXPECT_GT(lit, 50) << "nothing of A in B's view after the end";
}

} // namespace
