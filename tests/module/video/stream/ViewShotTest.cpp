// The video view drawn by the scene graph, offscreen: turned, fitted and covered pictures of the
// own camera, saved as a PNG to look at and checked where each part of the picture must land.
#include "module/core/ModuleState.h"
#include "module/users/My.h"
#include "module/video/stream/CroppedVideo.h"

#include <QDir>
#include <QPainter>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace lumo {
namespace {

const QString kMe = QString(32, QLatin1Char('a'));

// 640 x 480: red on the left, blue on the right, a yellow band along the top.
class Camera : public zb::media::FrameFeed {
public:
    Camera()
    {
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QPainter p(&picture);
        p.fillRect(0, 0, 320, 480, Qt::red);
        p.fillRect(0, 0, 640, 60, Qt::yellow);
        p.end();
        show(picture);
    }
};

struct Shot {
    const char* name;
    QRectF place;
    int angle;
    bool upscale;
    // Points in the view's own coordinates and the colour each must show.
    std::vector<std::pair<QPoint, QColor>> expect;
};

class ViewShot : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetModuleState();
        My::setInfo(User::make(kMe));
        VideoViewServices s;
        s.ownCamera = [this] { return OwnCamera{&camera, {640, 480}}; };
        CroppedVideo::installServices(s);
    }
    void TearDown() override { resetModuleState(); }
    Camera camera;
};

TEST_F(ViewShot, TurnedAndCroppedViews)
{
    const QColor red(Qt::red), blue(Qt::blue), yellow(Qt::yellow), black(Qt::black);
    const std::vector<Shot> shots{
        // Fitted, unturned: letterboxed top and bottom.
        {"fit",
         {10, 10, 300, 300},
         0,
         false,
         {{{20, 20}, black}, {{20, 60}, yellow}, {{60, 150}, red}, {{240, 150}, blue}}},
        // A quarter turn clockwise: the top band on the right, the left half on top.
        {"turned90",
         {320, 10, 300, 300},
         90,
         false,
         {{{20, 150}, black}, {{250, 150}, yellow}, {{120, 60}, red}, {{120, 240}, blue}}},
        // The other way: the band on the left, the left half below.
        {"turned270",
         {630, 10, 300, 300},
         270,
         false,
         {{{50, 150}, yellow}, {{150, 240}, red}, {{150, 60}, blue}}},
        // Near the picture's own shape: covered, the sides cut off.
        {"cover",
         {10, 320, 320, 250},
         0,
         false,
         {{{2, 200}, red}, {{317, 200}, blue}, {{160, 10}, yellow}}},
        // Upscaled after a turn: filled, the band and both halves still in place.
        {"turned90Upscaled",
         {340, 320, 300, 250},
         90,
         true,
         {{{290, 120}, yellow}, {{100, 20}, red}, {{100, 230}, blue}}},
    };
    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(940, 580);
    std::vector<std::unique_ptr<CroppedVideo>> views;
    for (const Shot& s : shots) {
        auto v = std::make_unique<CroppedVideo>(window.contentItem());
        v->setPosition(s.place.topLeft());
        v->QQuickItem::setSize(s.place.size());
        v->setRotateAngle(s.angle);
        v->setUpscale(s.upscale);
        v->setNoCam(false);
        v->setIid(kMe);
        views.push_back(std::move(v));
    }
    window.show();
    const QImage shot = window.grabWindow();
    ASSERT_FALSE(shot.isNull());
    const QString dir = QStringLiteral(ZB_BINARY_DIR "/shots");
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/video_view.png")));
    for (size_t i = 0; i < shots.size(); ++i) {
        for (const auto& [at, colour] : shots[i].expect) {
            const QPoint p = (shots[i].place.topLeft() + at).toPoint() * shot.devicePixelRatio();
            const QColor got = shot.pixelColor(p);
            EXPECT_LT(std::abs(got.red() - colour.red()) + std::abs(got.green() - colour.green()) +
                          std::abs(got.blue() - colour.blue()),
                      40)
                << shots[i].name << " at " << at.x() << "," << at.y() << ": "
                << qPrintable(got.name()) << " not " << qPrintable(colour.name());
        }
    }
}

} // namespace
} // namespace lumo
