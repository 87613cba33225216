// The selfie popup: its size and fit tables, the face hysteresis, the picture it hands over,
// and the live loop over a synthetic camera with the real face detector.
#include "OverlayFixture.h"
#include "module/core/ModuleState.h"
#include "module/lang/StringStore.h"
#include "module/profiles/selfie/PopUpSelfie.h"
#include "module/ui/pictures/FaceDetector.h"
#include "module/video/publish/MyCam.h"
#include "module/video/publish/MyCameras.h"
#include "module/video/stream/VideoSurface.h"
#include "platform/media/Camera.h"
#include "platform/media/LiveCamera.h"

#include <QPainter>
#include <QTest>
#include <QTransform>

using namespace Qt::StringLiterals;

namespace {

// ---- sizes ----

struct SizeRow {
    const char* name;
    // The size as the camera delivers it, before any turn.
    QSize camera;
    bool rotated;
    double scale;
    QSizeF popup;
    // What the camera is asked for, in its own orientation and in pixels, so the popup's size is
    // multiplied by the scale and turned back where needed.
    QSize mode;
};
void PrintTo(const SizeRow& r, std::ostream* os)
{
    *os << r.name;
}

class SelfieSize : public ::testing::TestWithParam<SizeRow> {
protected:
    // The scale is a static setting that each row changes, so it goes back to 1 for the tests that
    // follow.
    void TearDown() override { Settings::bitmapScale = 1; }
};

TEST_P(SelfieSize, PopupTakesTheUprightShapeAndAsksTheCamera)
{
    const SizeRow& r = GetParam();
    Settings::bitmapScale = r.scale;
    const QSizeF popup = PopUpSelfie::popupSize(r.camera, r.rotated);
    // 400 * 4 / 3 has no exact binary value, hence the tolerance. The mode is in whole pixels and
    // is compared exactly.
    EXPECT_NEAR(popup.width(), r.popup.width(), 1e-9);
    EXPECT_NEAR(popup.height(), r.popup.height(), 1e-9);
    EXPECT_EQ(PopUpSelfie::modeFor(popup, r.rotated), r.mode);
}

// The shorter side is 400 and the longer follows the camera's shape. For 640 x 480 at scale 2 the
// popup is 533.33 x 400, and 1066.67 is cut to 1066 for the mode. Turned, the popup stands upright
// but the mode is still 1066 x 800. A camera without a size gives a square, which avoids dividing
// by zero.
INSTANTIATE_TEST_SUITE_P(
    Rows, SelfieSize,
    ::testing::Values(
        SizeRow{"LandscapeCamera", {640, 480}, false, 2, {400 * 4.0 / 3, 400}, {1066, 800}},
        SizeRow{"LandscapeCameraTurned", {640, 480}, true, 2, {400, 400 * 4.0 / 3}, {1066, 800}},
        SizeRow{"PortraitCamera", {480, 640}, false, 1, {400, 400 * 4.0 / 3}, {400, 533}},
        SizeRow{"PortraitCameraTurned", {480, 640}, true, 1, {400 * 4.0 / 3, 400}, {400, 533}},
        SizeRow{"SquareCamera", {500, 500}, false, 1, {400, 400}, {400, 400}},
        SizeRow{"NoCameraSize", {0, 0}, false, 1, {400, 400}, {400, 400}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the fit: the video covers the popup and is centred, turned or not ----

struct FitRow {
    const char* name;
    QSizeF popup;
    QSize camera;
    bool rotated;
    // The sensor's angle in degrees is an input, and the rotation below it is the turn expected of
    // the wrapper.
    int sensor;
    int rotation;
};
void PrintTo(const FitRow& r, std::ostream* os)
{
    *os << r.name;
}
class SelfieFit : public ::testing::TestWithParam<FitRow> {};

TEST_P(SelfieFit, VideoCoversThePopupCentred)
{
    const FitRow& r = GetParam();
    const PopUpSelfie::Fit fit = PopUpSelfie::fitVideo(r.popup, r.camera, r.rotated, r.sensor);
    EXPECT_EQ(fit.rotation, r.rotation);
    // Where the video lands in the popup: the wrapper's turn about its corner, then its place.
    QTransform t;
    t.translate(fit.wrapperPos.x(), fit.wrapperPos.y());
    t.rotate(fit.rotation);
    const QRectF shown = t.mapRect(QRectF(fit.videoPos, fit.video));
    // Covering means that each edge lies on or beyond the popup's edge. Half a unit is allowed
    // because a turned video has whole-unit sides.
    EXPECT_LE(shown.left(), 0.5);
    EXPECT_LE(shown.top(), 0.5);
    EXPECT_GE(shown.right(), r.popup.width() - 0.5);
    EXPECT_GE(shown.bottom(), r.popup.height() - 0.5);
    EXPECT_NEAR(shown.center().x(), r.popup.width() / 2, 0.5);
    EXPECT_NEAR(shown.center().y(), r.popup.height() / 2, 0.5);
    // The bounds must start where the turned video really starts, even though a turn moves its
    // top-left corner elsewhere.
    EXPECT_NEAR(fit.bounds.x(), shown.left(), 1e-9);
    EXPECT_NEAR(fit.bounds.y(), shown.top(), 1e-9);
    if (r.rotated) {
        // Whole units when turned.
        EXPECT_EQ(fit.video.width(), std::floor(fit.video.width()));
        EXPECT_EQ(fit.video.height(), std::floor(fit.video.height()));
    }
}

// A 4:3 picture covering 700 x 400 needs 700 x 525, so 62.5 units hang over above and below.
// Turned videos use one of two angles: sensors at 0 and 90 give 90, those at 180 and 270 give 270.
// An upright video keeps rotation 0 even with a sensor at 90.
INSTANTIATE_TEST_SUITE_P(
    Rows, SelfieFit,
    ::testing::Values(FitRow{"Upright", {400 * 4.0 / 3, 400}, {640, 480}, false, 0, 0},
                      FitRow{"UprightInAWiderPopup", {700, 400}, {640, 480}, false, 90, 0},
                      FitRow{"TurnedBySensor90", {400, 400 * 4.0 / 3}, {640, 480}, true, 90, 90},
                      FitRow{"TurnedBySensor0", {400, 400 * 4.0 / 3}, {640, 480}, true, 0, 90},
                      FitRow{"TurnedBySensor270", {400, 400 * 4.0 / 3}, {640, 480}, true, 270, 270},
                      FitRow{"TurnedBySensor180", {400, 600}, {640, 480}, true, 180, 270}),
    [](const auto& info) { return std::string(info.param.name); });

// A portrait screen needs the turn when the sensor stands at 90 or 270, a landscape one when it
// stands at 0 or 180. An angle of -90 counts as 270.
TEST(SelfieRules, RotationFollowsScreenAndSensor)
{
    struct Row {
        bool portrait;
        int sensor;
        bool rotated;
    };
    const Row rows[] = {{true, 90, true},   {true, 270, true},   {true, 0, false},
                        {true, 180, false}, {false, 0, true},    {false, 180, true},
                        {false, 90, false}, {false, 270, false}, {true, -90, true}};
    for (const Row& r : rows)
        EXPECT_EQ(PopUpSelfie::rotatedFor(r.portrait, r.sensor), r.rotated)
            << r.portrait << " " << r.sensor;
}

TEST(SelfieRules, HysteresisMovesDetectedOnlyAtTheEnds)
{
    struct Step {
        bool face;
        int weight;
        bool detected;
    };
    // The weight moves by one and stays within 0 to 2. From 1, a face gives 2 and sets detected.
    // One miss gives 1 and changes nothing, a second gives 0 and clears it. On the way back 1 is
    // again not enough, so a single wrong answer does not make the result flicker.
    const Step steps[] = {{true, 2, true},  {false, 1, true}, {false, 0, false}, {false, 0, false},
                          {true, 1, false}, {true, 2, true},  {true, 2, true}};
    int weight = 1;
    bool detected = false;
    for (const Step& s : steps) {
        weight = PopUpSelfie::nextWeight(weight, s.face);
        // Uses the weight just computed. With the old weight the result would lag one answer
        // behind.
        detected = PopUpSelfie::nextDetected(detected, weight);
        EXPECT_EQ(weight, s.weight);
        EXPECT_EQ(detected, s.detected);
    }
}

TEST(SelfieRules, CirclesSitOnTheFacesInPopupUnits)
{
    // A 640 x 480 bitmap shown 1000 wide (rate 1.5625), previewed at 0.25: k = 0.16.
    const QList<PopUpSelfie::Circle> circles = PopUpSelfie::circlesFor(
        {QRectF(40, 20, 32, 32), QRectF(0, 0, 16, 16)}, 0.25, 1000.0 / 640, QPointF(-10, 5));
    ASSERT_EQ(circles.size(), 2);
    EXPECT_NEAR(circles[0].x, 40 / 0.16 - 10 + 100, 1e-9);
    EXPECT_NEAR(circles[0].y, 20 / 0.16 + 5 + 100, 1e-9);
    EXPECT_NEAR(circles[0].r, 200 / 1.6, 1e-9);
    EXPECT_NEAR(circles[1].x, -10 + 50, 1e-9);
    // A preview scale of zero would mean dividing by zero, so no circles come back.
    EXPECT_TRUE(PopUpSelfie::circlesFor({QRectF(1, 1, 1, 1)}, 0, 1, {}).isEmpty());
}

// ---- the picture handed over ----

struct PictureRow {
    const char* name;
    bool rotated;
    int rotation;
    // The size after the turn only. The selfie size below it has the same shape with its longer
    // side at 400.
    QSize upright;
    QSize selfie;
    QPoint marker; // where the frame's top-left corner ends up
};
void PrintTo(const PictureRow& r, std::ostream* os)
{
    *os << r.name;
}
class SelfiePicture : public ::testing::TestWithParam<PictureRow> {};

TEST_P(SelfiePicture, TurnedUprightAndSized)
{
    const PictureRow& r = GetParam();
    QImage frame(640, 480, QImage::Format_RGB32);
    frame.fill(Qt::black);
    // The red corner shows which way the picture was turned, since the size alone is the same for
    // both directions. The painter is a temporary that ends with this statement, so the drawing is
    // finished before the frame is read.
    QPainter(&frame).fillRect(0, 0, 8, 8, Qt::red);
    const QImage upright = PopUpSelfie::uprightPicture(frame, r.rotated, r.rotation);
    EXPECT_EQ(upright.size(), r.upright);
    EXPECT_FALSE(upright.hasAlphaChannel());
    // Clockwise, the corner goes to the top right: the point 1,1 lands at 480 - 1 - 1 = 478, 1.
    // Counter-clockwise it goes to the bottom left, at 1, 640 - 1 - 1 = 638.
    EXPECT_EQ(QColor(upright.pixel(r.marker)), QColor(Qt::red));
    const QImage sized = PopUpSelfie::selfieSized(upright);
    EXPECT_EQ(sized.size(), r.selfie);
}

// The 270 and -90 rows expect the same result, so a negative angle needs no conversion by the
// caller.
INSTANTIATE_TEST_SUITE_P(
    Rows, SelfiePicture,
    ::testing::Values(PictureRow{"NotTurned", false, 0, {640, 480}, {400, 300}, {1, 1}},
                      PictureRow{"TurnedClockwise", true, 90, {480, 640}, {300, 400}, {478, 1}},
                      PictureRow{
                          "TurnedCounterClockwise", true, 270, {480, 640}, {300, 400}, {1, 638}},
                      PictureRow{"TurnedMinus90", true, -90, {480, 640}, {300, 400}, {1, 638}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SelfieRules, SmallPictureIsScaledUpTo400)
{
    QImage small(200, 100, QImage::Format_RGB32);
    small.fill(Qt::gray);
    // The longer side becomes 400 even if the source is smaller: 200 x 100 doubles to 400 x 200.
    EXPECT_EQ(PopUpSelfie::selfieSized(small).size(), QSize(400, 200));
}

// ---- the popup ----

class SelfiePopup : public OverlayFixture {
protected:
    void SetUp() override
    {
        resetModuleState();
        OverlayFixture::SetUp();
        auto& store = StringStore::instance();
        // Short, distinct texts let a test tell from the hint which of the three messages was
        // chosen.
        store.addBundle(u"en"_s, StringStore::BASE,
                        {{u"selfie_screen_warning"_s, u"warn"_s},
                         {u"selfie_screen_face_was_not_found"_s, u"noface"_s},
                         {u"selfie_screen_cant_find_camera"_s, u"nocam"_s}});
        store.setLocaleChain({u"en"_s});
        // Comes after the reset and before a test opens a popup, whose timer passes frames to the
        // detector.
        FaceDetector::init();
    }
    void TearDown() override
    {
        // A static flag that the turned broadcast test switches on. Left on, it would carry over
        // into the tests that follow.
        PopUpSelfie::isRotatedVideo = false;
        OverlayFixture::TearDown();
        resetModuleState();
    }
    // Has to run before a popup is opened, because opening already picks a camera from this list.
    static void useCameras(std::vector<zb::media::CameraInfo> cameras)
    {
        MyCameras::setList(std::make_shared<zb::media::SyntheticCameras>(std::move(cameras)));
    }
    static QImage filled(QColor c)
    {
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(c);
        return picture;
    }
    struct Handed {
        // A count instead of a flag, so a result handed over twice would fail the test.
        int calls = 0;
        QImage picture;
        bool face = false;
    };
    // The callback keeps a reference, so the Handed object must live for as long as the popup can
    // still call it.
    static PopUpSelfie::Complete into(Handed& h)
    {
        return [&h](const QImage& picture, bool face) {
            ++h.calls;
            h.picture = picture;
            h.face = face;
        };
    }
};

TEST_F(SelfiePopup, WithoutACameraItSaysSoAndHidesStart)
{
    useCameras({});
    auto* popup = PopUpSelfie::openForPhoto({});
    EXPECT_EQ(popup->camera(), nullptr);
    EXPECT_EQ(popup->size(), QSizeF(400, 400));
    // The timer runs even without a camera. The message is read after its first tick, one interval
    // later.
    EXPECT_TRUE(popup->timerActive());
    clock.advance(PopUpSelfie::DETECT_INTERVAL_MS);
    EXPECT_EQ(popup->hint(), u"nocam"_s);
    EXPECT_FALSE(popup->startVisible());
    EXPECT_TRUE(popup->bitmap().isNull());
}

TEST_F(SelfiePopup, HintFollowsTheState)
{
    useCameras({{u"f"_s, u"front"_s, 0}});
    Handed h;
    auto* popup = PopUpSelfie::openForPhoto(into(h));
    ASSERT_NE(popup->camera(), nullptr);
    EXPECT_TRUE(popup->call());
    clock.advance(PopUpSelfie::DETECT_INTERVAL_MS);
    EXPECT_EQ(popup->hint(), u"noface"_s);
    // A missing face only brings up a hint, and the user may still start. Start is hidden only
    // when there is no usable camera.
    EXPECT_TRUE(popup->startVisible());
    popup->camera()->setMuted(true);
    // Detection ends on its own time and not on the test clock. Waiting keeps the first answer
    // from arriving in the middle of the muted tick.
    ASSERT_TRUE(QTest::qWaitFor([] { return !FaceDetector::isBusy(); }, 10000));
    clock.advance(PopUpSelfie::DETECT_INTERVAL_MS);
    // A muted camera is reported in the same way as a missing one.
    EXPECT_EQ(popup->hint(), u"nocam"_s);
    EXPECT_FALSE(popup->startVisible());
}

TEST_F(SelfiePopup, StartHandsTheLastFrameWithAFace)
{
    useCameras({{u"f"_s, u"front"_s, 0}});
    Handed h;
    auto* popup = PopUpSelfie::openForPhoto(into(h));
    const QImage withFace = filled(Qt::green);
    // Answers are given directly, so the detector has no part in the result. The weight goes from
    // 1 to 2 and back to 1, which still counts as detected. The blue frame without a face must not
    // replace the green one.
    popup->faceAnswer(QList<QRectF>{QRectF(10, 10, 20, 20)}, 0.25, 1, withFace);
    popup->faceAnswer(QList<QRectF>{}, 0.25, 1, filled(Qt::blue));
    EXPECT_EQ(popup->faceWeight(), 1);
    EXPECT_TRUE(popup->detected());
    popup->startClicked();
    ASSERT_EQ(h.calls, 1);
    EXPECT_TRUE(h.face);
    EXPECT_EQ(QColor(h.picture.pixel(5, 5)), QColor(Qt::green));
    EXPECT_EQ(h.picture.size(), QSize(640, 480)); // the full picture for a profile photo
    // A profile photo needs no stream, so the camera is off once the picture is handed over.
    EXPECT_FALSE(MyCam::cameraActiv());
    EXPECT_TRUE(PopUper::popups().isEmpty());
}

TEST_F(SelfiePopup, StartBeforeAnyFaceHandsTheCurrentFrame)
{
    useCameras({{u"f"_s, u"front"_s, 0}});
    Handed h;
    auto* popup = PopUpSelfie::openForPhoto(into(h));
    // One tick puts a camera frame into the popup's bitmap, which is empty until then.
    clock.advance(PopUpSelfie::DETECT_INTERVAL_MS);
    // A deep copy, so a later frame drawn into the bitmap cannot change what the result is
    // compared with.
    const QImage current = popup->bitmap().copy();
    popup->faceAnswer(QList<QRectF>{}, 0.25, 1, current);
    popup->startClicked();
    ASSERT_EQ(h.calls, 1);
    EXPECT_FALSE(h.face);
    // QImage comparison includes the pixel format, so the picture is brought to RGB32 first.
    EXPECT_EQ(h.picture.convertToFormat(QImage::Format_RGB32), current);
}

TEST_F(SelfiePopup, FaceSeenThenLostByTheHysteresisIsNoFace)
{
    useCameras({{u"f"_s, u"front"_s, 0}});
    Handed h;
    auto* popup = PopUpSelfie::openForBroadcast(false, into(h));
    // The weight runs 2, 1, 0. A face was seen once, but the flag handed over follows the state at
    // the click, so it is false.
    popup->faceAnswer(QList<QRectF>{QRectF(10, 10, 20, 20)}, 0.25, 1, filled(Qt::green));
    popup->faceAnswer(QList<QRectF>{}, 0.25, 1, filled(Qt::blue));
    popup->faceAnswer(QList<QRectF>{}, 0.25, 1, filled(Qt::blue));
    EXPECT_EQ(popup->faceWeight(), 0);
    popup->startClicked();
    ASSERT_EQ(h.calls, 1);
    EXPECT_FALSE(h.face);
}

TEST_F(SelfiePopup, BroadcastGetsThe400CopyTurnedAndStartsTheStream)
{
    // Set before the popup is opened, because the wrapper's turn and the popup's shape are already
    // expected right after opening.
    PopUpSelfie::isRotatedVideo = true;
    useCameras({{u"f"_s, u"front"_s, 90}});
    Handed h;
    auto* popup = PopUpSelfie::openForBroadcast(true, into(h));
    ASSERT_NE(popup->camera(), nullptr);
    EXPECT_EQ(popup->wrapper()->rotation(), 90);
    EXPECT_NEAR(popup->width(), 400, 1e-9);
    EXPECT_GT(popup->height(), popup->width());
    popup->faceAnswer(QList<QRectF>{QRectF(10, 10, 20, 20)}, 0.25, 1, filled(Qt::green));
    popup->startClicked();
    ASSERT_EQ(h.calls, 1);
    EXPECT_TRUE(h.face);
    // The 640 x 480 frame is turned to 480 x 640 and then reduced to 300 x 400, unlike the full
    // picture that a profile photo gets.
    EXPECT_EQ(h.picture.size(), QSize(300, 400));
    EXPECT_TRUE(MyCam::cameraActiv());
    // The stream goes on with the camera running, while the popup lets go of it. Closing the popup
    // must therefore not stop the capture.
    EXPECT_EQ(popup->camera(), nullptr);
}

TEST_F(SelfiePopup, CloseInBroadcastCallsNobodyAndLeavesTheStreamOff)
{
    useCameras({{u"f"_s, u"front"_s, 0}});
    Handed h;
    // Closing may delete the popup, and a QPointer makes that visible. The timer check at the end
    // runs only if the object is still there.
    QPointer<PopUpSelfie> popup = PopUpSelfie::openForBroadcast(false, into(h));
    // Kept apart from the popup because capturing is checked after closing, when the popup may no
    // longer exist.
    zb::media::LiveCamera* cam = popup->camera();
    ASSERT_NE(cam, nullptr);
    EXPECT_TRUE(cam->capturing());
    popup->closeClicked();
    EXPECT_EQ(h.calls, 0);
    EXPECT_FALSE(MyCam::cameraActiv());
    EXPECT_FALSE(cam->capturing());
    if (popup) {
        EXPECT_FALSE(popup->timerActive());
    }
}

TEST_F(SelfiePopup, SwitchGoesToTheNextCameraAndBack)
{
    useCameras({{u"f"_s, u"front"_s, 0}, {u"b"_s, u"back"_s, 0}});
    auto* popup = PopUpSelfie::openForPhoto({});
    // The camera is fetched again after each switch, since the popup may then hold another object.
    // With two cameras the index goes 0, 1 and back to 0, so the list wraps round.
    ASSERT_NE(popup->camera(), nullptr);
    EXPECT_EQ(popup->camera()->index(), 0);
    popup->switchCamera();
    ASSERT_NE(popup->camera(), nullptr);
    EXPECT_EQ(popup->camera()->index(), 1);
    EXPECT_TRUE(popup->camera()->capturing());
    popup->switchCamera();
    ASSERT_NE(popup->camera(), nullptr);
    EXPECT_EQ(popup->camera()->index(), 0);
}

// The synthetic camera draws a face the cascade finds; the circle lands on it.
TEST_F(SelfiePopup, LiveLoopFindsTheSyntheticFaceAndCirclesIt)
{
    useCameras({{u"f"_s, u"front"_s, 0}});
    auto* popup = PopUpSelfie::openForPhoto({});
    ASSERT_NE(popup->camera(), nullptr);
    int ticks = 0;
    // At most ten ticks are tried. Each waits for the detector to be free, moves the clock by one
    // interval and gives the answer up to 3 seconds. A tick without a result is allowed, because
    // the drifting face may be missed in a single frame.
    while (popup->circles().isEmpty() && ticks < 10) {
        ASSERT_TRUE(QTest::qWaitFor([] { return !FaceDetector::isBusy(); }, 10000));
        clock.advance(PopUpSelfie::DETECT_INTERVAL_MS);
        ++ticks;
        (void)QTest::qWaitFor([popup] { return !popup->circles().isEmpty(); }, 3000);
    }
    ASSERT_FALSE(popup->circles().isEmpty());
    EXPECT_FALSE(popup->bitmapWithFace().isNull());
    // From the starting weight of 1, the first answer with a face gives 2, which is also what sets
    // detected.
    EXPECT_EQ(popup->faceWeight(), 2);
    EXPECT_TRUE(popup->detected());
    // The circle's centre, taken back to camera pixels, lies where the drifting face is drawn
    // (around the middle, within a tenth of the width and a fourteenth of the height).
    const QVariantMap c = popup->circles().first().toMap();
    // Popup units per camera pixel. Taking off the video's offset and then dividing by this undoes
    // the placing of the circle; no turn is needed, as the sensor angle is 0.
    const double k = popup->video()->width() / popup->bitmap().width();
    const double x = (c.value(u"x"_s).toDouble() - popup->video()->x()) / k;
    const double y = (c.value(u"y"_s).toDouble() - popup->video()->y()) / k;
    const QSize cam = popup->bitmap().size();
    // For a 640 x 480 frame the slack is 48 pixels. The centre must then lie between 208 and 432
    // across, and between about 158 and 322 down.
    const double slack = cam.height() * 0.1;
    EXPECT_GT(x, cam.width() * 0.4 - slack);
    EXPECT_LT(x, cam.width() * 0.6 + slack);
    EXPECT_GT(y, cam.height() * (0.5 - 1.0 / 14) - slack);
    EXPECT_LT(y, cam.height() * (0.5 + 1.0 / 14) + slack);
    EXPECT_GT(c.value(u"r"_s).toDouble(), 0);
}

} // namespace
