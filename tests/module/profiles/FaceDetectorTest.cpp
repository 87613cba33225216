/*
 * Checks the face detector from its pure geometry up to whole requests. The first tests call
 * static functions directly for scaling, turning, reply parsing and cropping. The request tests
 * replace the worker or the native detector with a lambda, submit a picture and process events
 * until the callback has delivered. Timeouts run on a manual clock, so a test reaches them by
 * advancing it. The detector keeps state between calls, which the fixture resets around each test.
 */
#include "module/ui/pictures/FaceDetector.h"

#include "ManualClock.h"
#include "module/core/ModuleState.h"
#include "module/ui/pictures/PictureDecoder.h"

#include <atomic>

#include <QPainter>
#include <QSemaphore>
#include <QTest>

#include <gtest/gtest.h>

using namespace lumo;
using namespace Qt::StringLiterals;

namespace {

QImage fixture(const QString& name)
{
    return QImage(QStringLiteral(ZB_SOURCE_DIR "/tools/standin/fixtures/images/photos/") + name);
}

QVariantMap rect(double x, double y, double w, double h)
{
    return {{u"x"_s, x}, {u"y"_s, y}, {u"width"_s, w}, {u"height"_s, h}};
}

class Faces : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetModuleState();
        FaceDetector::init();
    }
    void TearDown() override { resetModuleState(); }

    // Collects one answer of detect.
    struct Answer {
        // Needed beside faces, because an empty optional there can be a real answer: a refused
        // request arrives without a list.
        bool arrived = false;
        FaceDetector::Faces faces;
        double scale = 0;
    };
    // The returned callback holds a reference, so the Answer must outlive the request and stay at
    // the same address while it is pending.
    FaceDetector::DetectAnswer into(Answer& a)
    {
        return [&a](const FaceDetector::Faces& faces, double scale) {
            a.arrived = true;
            a.faces = faces;
            a.scale = scale;
        };
    }
    // Processes events while polling, which lets answers from the worker thread reach the test.
    // The limit is 10 seconds of real time and does not move the manual clock.
    static bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 10000); }

    zb::test::ManualClock clock;
};

// ---- geometry ----

struct PreviewCase {
    const char* name;
    QSize picture;
    int angle;
    double scale;
    QSize preview;
};

class Preview : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(Preview, FitsInto160AndTurnsWithTheAngle)
{
    const PreviewCase& c = GetParam();
    EXPECT_DOUBLE_EQ(FaceDetector::previewScale(c.picture), c.scale);
    EXPECT_EQ(FaceDetector::previewSize(c.picture, c.angle), c.preview);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Preview,
    ::testing::Values(PreviewCase{"Landscape", {1000, 750}, 0, 0.16, {160, 120}},
                      PreviewCase{"SmallIsScaledUp", {100, 80}, 0, 1.6, {160, 128}},
                      PreviewCase{"QuarterClockwise", {640, 480}, 90, 0.25, {120, 160}},
                      PreviewCase{"MinusTwoSeventyIsNinety", {640, 480}, -270, 0.25, {120, 160}},
                      PreviewCase{"QuarterBack", {640, 480}, 270, 0.25, {120, 160}},
                      PreviewCase{"OnePixelWide", {1, 4000}, 0, 0.04, {1, 160}}),
    [](const auto& info) { return std::string(info.param.name); });

struct TurnCase {
    const char* name;
    int angle;
    QPointF picturePoint; // on a 640 x 480 picture
    QPointF previewPoint;
};

class Turn : public ::testing::TestWithParam<TurnCase> {};

TEST_P(Turn, PreviewShowsThePictureUpright)
{
    const TurnCase& c = GetParam();
    const QPointF p = FaceDetector::previewTransform({640, 480}, c.angle).map(c.picturePoint);
    EXPECT_NEAR(p.x(), c.previewPoint.x(), 1e-9);
    EXPECT_NEAR(p.y(), c.previewPoint.y(), 1e-9);
}

// Clockwise maps x, y to 120 - y / 4, x / 4, so 0, 240 lands on 60, 0. The other way maps to y /
// 4, 160 - x / 4, so 640, 240 lands there as well. The angles -90 and 270 are the same turn.
INSTANTIATE_TEST_SUITE_P(
    Rows, Turn,
    ::testing::Values(TurnCase{"UnturnedTopLeft", 0, {0, 0}, {0, 0}},
                      // The picture's left edge becomes the preview's top edge.
                      TurnCase{"ClockwiseLeftEdgeOnTop", 90, {0, 240}, {60, 0}},
                      TurnCase{"ClockwiseBottomLeftAtTopLeft", 90, {0, 480}, {0, 0}},
                      TurnCase{"BackRightEdgeOnTop", -90, {640, 240}, {60, 0}},
                      TurnCase{"BackTopLeftAtBottomLeft", 270, {0, 0}, {0, 160}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FaceList, TheFirstOfEqualAreasIsTheBiggest)
{
    EXPECT_EQ(FaceDetector::biggestIndex({}), -1);
    // The areas are 200, 200 and 25. Only a strictly larger area may replace the best so far, or
    // the second rectangle would win.
    EXPECT_EQ(FaceDetector::biggestIndex({{0, 0, 10, 20}, {5, 5, 20, 10}, {1, 1, 5, 5}}), 0);
    EXPECT_EQ(FaceDetector::biggestIndex({{0, 0, 10, 10}, {5, 5, 11, 10}}), 1);
}

TEST(FaceList, RepliesBecomeRectanglesAndJunkIsLeftOut)
{
    // No list and an empty list tell the caller different things: detection gave no result, or it
    // ran and found no face.
    EXPECT_FALSE(FaceDetector::facesOf(std::nullopt).has_value()) << "no list stays no list";
    const FaceDetector::Faces faces = FaceDetector::facesOf(
        QVariantList{rect(1, 2, 3, 4), u"junk"_s, rect(0, 0, -5, 5), rect(5, 6, 7, 8)});
    ASSERT_TRUE(faces.has_value());
    EXPECT_EQ(*faces, (QList<QRectF>{{1, 2, 3, 4}, {5, 6, 7, 8}}));
}

// A request the worker cannot have made: it is answered with no face, never a crash.
TEST(FaceList, CascadeRefusesMalformedRequests)
{
    // A request is width, height and four bytes per pixel. 10 x 10 needs 400 bytes, so 399 is one
    // short. 100000 x 100000 x 4 is 40,000,000,000, which does not fit into 32 bits, so a size
    // computed in int would overflow before the comparison.
    for (const QVariantList& request :
         {QVariantList{}, QVariantList{10, 10}, QVariantList{10, 10, QByteArray(399, 'x')},
          QVariantList{-1, 10, QByteArray()}, QVariantList{100000, 100000, QByteArray(16, 'x')}})
        EXPECT_TRUE(FaceDetector::runCascade(request).isEmpty());
}

// ---- crops ----

struct CropCase {
    const char* name;
    QSize picture;
    QRect face;
    QSize wanted;
    QPoint faceInCrop; // a point the face must cover in the answer
};

class Crop : public ::testing::TestWithParam<CropCase> {};

// Grey picture, red face: whatever the scale, the crop must show the face.
TEST_P(Crop, KeepsTheFaceOnTheAvatar)
{
    const CropCase& c = GetParam();
    QImage picture(c.picture, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    // The unnamed painter is destroyed at the end of the statement, so drawing has finished before
    // the picture is read.
    QPainter(&picture).fillRect(c.face, Qt::red);
    const QImage out =
        FaceDetector::cropAroundFace(picture, c.face, c.wanted.width(), c.wanted.height());
    ASSERT_EQ(out.size(), c.wanted);
    const QColor at = out.pixelColor(c.faceInCrop);
    // The limits leave room for smoothing. Qt::gray has 160 for both red and green, so a crop that
    // missed the face fails both checks.
    EXPECT_GT(at.red(), 200) << at.name().toStdString();
    EXPECT_LT(at.green(), 60);
}

// In the first row the face ends up at 440 - 400 = 40 to 90 of the crop, so 65 is its middle; the
// second row does the same vertically. In the unscaled row a quarter of the face is 10 pixels,
// which puts it at 10 to 50. The 60-pixel picture grows by 100 / 60, so its face covers about 33
// to 50.
INSTANTIATE_TEST_SUITE_P(
    Rows, Crop,
    ::testing::Values(
        // k = 0.5: the face lands at 440..490 of 500; the box stops at the right edge (400).
        CropCase{"FaceAtTheRightEdge", {1000, 500}, {880, 200, 100, 100}, {100, 100}, {65, 50}},
        CropCase{"FaceAtTheBottomEdge", {500, 1000}, {200, 880, 100, 100}, {100, 100}, {50, 65}},
        // Twice the face fits: no scaling, the box a quarter of it above and left of the face.
        CropCase{"SmallFaceUnscaled", {800, 600}, {400, 300, 40, 40}, {100, 100}, {20, 20}},
        CropCase{"SmallPictureScaledUp", {60, 60}, {20, 20, 10, 10}, {100, 100}, {45, 45}},
        CropCase{"FaceFillsThePicture", {300, 300}, {0, 0, 300, 300}, {100, 100}, {50, 50}}),
    [](const auto& info) { return std::string(info.param.name); });

// Covering 100 x 100 with 300 x 200 takes a scale of 0.5, which gives 150 x 100 and loses 25
// pixels on either side. The red stripe is 25 wide after scaling, so it disappears exactly.
TEST(CropWithoutFace, CoversTheBoxCentred)
{
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QPainter(&picture).fillRect(0, 0, 50, 200, Qt::red); // cut off: scaled 0.5, drawn at -25
    const QImage out = FaceDetector::fitWithoutFace(picture, 100, 100);
    ASSERT_EQ(out.size(), QSize(100, 100));
    EXPECT_EQ(out, cropToRect(picture, 100, 100));
    EXPECT_EQ(out.pixelColor(0, 50).blue(), 255);
}

TEST(CropWithoutFace, WiderBoxLeavesClearSides)
{
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QImage out = FaceDetector::fitWithoutFace(picture, 300, 100);
    ASSERT_EQ(out.size(), QSize(300, 100));
    // The picture keeps its 200 x 100 and is centred in 300, which leaves 50 empty columns on
    // either side; column 10 is one of them.
    EXPECT_EQ(qAlpha(out.pixel(10, 50)), 0);
    EXPECT_EQ(out.pixelColor(150, 50), QColor(Qt::blue));
}

// ---- requests ----

TEST_F(Faces, WorkerGetsTheArgbPreviewAndItsRectanglesComeBackScaled)
{
    std::atomic<int> w = 0, h = 0;
    QByteArray firstPixel;
    FaceDetector::setWorkerProgram([&](const QVariantList& request) {
        w = request[0].toInt();
        h = request[1].toInt();
        firstPixel = request[2].toByteArray().left(4);
        return std::optional<QVariantList>(QVariantList{rect(40, 20, 32, 32)});
    });
    QImage picture(1000, 750, QImage::Format_RGB32);
    picture.fill(qRgb(0x12, 0x34, 0x56));
    Answer a;
    FaceDetector::detect(picture, into(a));
    EXPECT_TRUE(FaceDetector::isBusy());
    ASSERT_TRUE(waitFor([&] { return a.arrived; }));
    EXPECT_FALSE(FaceDetector::isBusy());
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);
    EXPECT_EQ(firstPixel, QByteArray("\xFF\x12\x34\x56", 4)) << "A R G B, opaque";
    EXPECT_DOUBLE_EQ(a.scale, 0.16);
    ASSERT_TRUE(a.faces.has_value());
    ASSERT_EQ(a.faces->size(), 1);
    const QRectF f = a.faces->first();
    // Faces come in preview pixels, so a caller divides by the scale to get back to the picture:
    // 40 / 0.16 = 250, 20 / 0.16 = 125 and 32 / 0.16 = 200.
    EXPECT_EQ(QRectF(f.x() / a.scale, f.y() / a.scale, f.width() / a.scale, f.height() / a.scale),
              QRectF(250, 125, 200, 200));
}

TEST_F(Faces, ARequestWhileBusyWaitsItsTurn)
{
    std::atomic<int> calls = 0;
    FaceDetector::setWorkerProgram([&](const QVariantList&) {
        const int n = ++calls;
        return std::optional<QVariantList>(n == 1 ? QVariantList{rect(1, 1, 30, 30)}
                                                  : QVariantList{});
    });
    QImage picture(320, 320, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QStringList order;
    Answer first, second;
    FaceDetector::detect(picture, [&](const FaceDetector::Faces& f, double s) {
        order << u"first"_s;
        into(first)(f, s);
        EXPECT_TRUE(FaceDetector::isBusy()) << "busy until its callback has run";
    });
    FaceDetector::detect(picture, [&](const FaceDetector::Faces& f, double s) {
        order << u"second"_s;
        into(second)(f, s);
    });
    ASSERT_TRUE(waitFor([&] { return second.arrived; }));
    EXPECT_EQ(order, (QStringList{u"first"_s, u"second"_s}));
    EXPECT_EQ(first.faces->size(), 1);
    EXPECT_TRUE(second.faces->isEmpty()) << "each request gets its own reply";
}

TEST_F(Faces, ASilentWorkerTimesOutAsNoFaceAndItsLateReplyIsDropped)
{
    // Starts without permits, so the first acquire blocks the worker thread until the test
    // releases it.
    QSemaphore release;
    std::atomic<int> calls = 0;
    FaceDetector::setWorkerProgram([&](const QVariantList&) {
        if (++calls == 1) {
            release.acquire(); // hangs until the test lets it go
            return std::optional<QVariantList>(QVariantList{rect(1, 1, 50, 50)});
        }
        return std::optional<QVariantList>(QVariantList{});
    });
    QImage picture(160, 160, QImage::Format_RGB32);
    picture.fill(Qt::white);
    Answer first, second;
    FaceDetector::detect(picture, into(first));
    FaceDetector::detect(picture, into(second));
    // The worker has to be inside the first request before time moves, so that the timeout hits a
    // request already running.
    ASSERT_TRUE(waitFor([&] { return calls == 1; }));
    clock.advance(FaceDetector::ANSWER_TIMEOUT_MS - 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(first.arrived);
    // The timeout fires inside advance, so the answer is checked without processing events first.
    clock.advance(1);
    ASSERT_TRUE(first.arrived);
    ASSERT_TRUE(first.faces.has_value());
    EXPECT_TRUE(first.faces->isEmpty()) << "timed out: no face";
    release.release();
    ASSERT_TRUE(waitFor([&] { return second.arrived; }));
    ASSERT_TRUE(second.faces.has_value());
    EXPECT_TRUE(second.faces->isEmpty()) << "the first request's late face went nowhere";
}

TEST_F(Faces, AWorkerWithoutReplyLeavesNoRequestHanging)
{
    FaceDetector::setWorkerProgram([](const QVariantList&) { return std::nullopt; });
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::white);
    bool answered = false, found = true;
    QImage result;
    FaceDetector::getBiggestFace(
        picture,
        [&](const QImage& r, bool f) {
            answered = true;
            found = f;
            result = r;
        },
        100, 100);
    QCoreApplication::processEvents();
    // Whether the missing reply is noticed at once or only by the timeout, the answer has to be
    // there after this step.
    clock.advance(FaceDetector::ANSWER_TIMEOUT_MS);
    ASSERT_TRUE(answered);
    EXPECT_FALSE(found);
    EXPECT_EQ(result.size(), QSize(100, 100));
}

TEST_F(Faces, BeyondTheQueueARequestIsAnsweredWithoutAList)
{
    QSemaphore release;
    FaceDetector::setWorkerProgram([&](const QVariantList&) {
        release.acquire();
        return std::optional<QVariantList>(QVariantList{});
    });
    QImage picture(160, 160, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // One request is running, MAX_WAITING are queued and one more is too many. The vector gets its
    // full size here because the callbacks refer to its elements, and growing it later could move
    // them.
    std::vector<Answer> answers(FaceDetector::MAX_WAITING + 2);
    for (Answer& a : answers)
        FaceDetector::detect(picture, into(a));
    ASSERT_TRUE(waitFor([&] { return answers.back().arrived; }));
    // A refusal has no list at all, while a timeout gives an empty one. The front request is still
    // blocked, so the refusal did not wait its turn.
    EXPECT_FALSE(answers.back().faces.has_value());
    EXPECT_FALSE(answers.front().arrived);
    release.release(int(answers.size()));
    // The last accepted request is answered last, so once it has arrived the earlier ones have
    // too.
    ASSERT_TRUE(waitFor([&] { return answers[answers.size() - 2].arrived; }));
    for (size_t i = 0; i + 1 < answers.size(); ++i)
        EXPECT_TRUE(answers[i].faces.has_value()) << i;
}

TEST_F(Faces, NativeErrorRetriesOnTheWorkerWithTheWholePicture)
{
    std::atomic<int> w = 0, h = 0;
    FaceDetector::setWorkerProgram([&](const QVariantList& request) {
        w = request[0].toInt();
        h = request[1].toInt();
        return std::optional<QVariantList>(QVariantList{rect(10, 10, 100, 100)});
    });
    int nativeCalls = 0;
    FaceDetector::setNative({[] { return true; },
                             [&](const QImage&, QString* error) -> std::optional<QList<QRectF>> {
                                 ++nativeCalls;
                                 *error = u"no detector context"_s;
                                 return std::nullopt;
                             }});
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::white);
    Answer a;
    FaceDetector::detect(picture, into(a), 90);
    ASSERT_TRUE(waitFor([&] { return a.arrived; }));
    EXPECT_EQ(nativeCalls, 1);
    // The retry is not reduced to 160: 640 x 480 with a quarter turn goes out as 480 x 640, hence
    // the scale of 1 below.
    EXPECT_EQ(w, 480) << "turned, at full size";
    EXPECT_EQ(h, 640);
    EXPECT_DOUBLE_EQ(a.scale, 1);
    EXPECT_EQ(a.faces->size(), 1);
}

TEST_F(Faces, NativeAnswerIsTakenAsItIs)
{
    FaceDetector::setNative(
        {[] { return true; },
         [](const QImage& preview, QString*) {
             // The face is made as wide as the picture handed in, so the 640 expected below shows
             // that the native detector got the full width.
             return std::optional<QList<QRectF>>(QList<QRectF>{{0, 0, qreal(preview.width()), 5}});
         }});
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::white);
    Answer a;
    FaceDetector::detect(picture, into(a));
    EXPECT_TRUE(a.arrived) << "the native path answers at once";
    EXPECT_DOUBLE_EQ(a.scale, 1);
    EXPECT_EQ(a.faces, (QList<QRectF>{{0, 0, 640, 5}}));
}

// ---- real pictures through the cascade ----

struct PictureCase {
    const char* name;
    // A function and not a finished image, so the picture is loaded and the detector used inside
    // the test, after SetUp has run.
    std::function<QImage()> make;
    bool found;
    QRect biggestWithin; // where the chosen face must lie; empty: anywhere
};

class RealPictures : public Faces, public ::testing::WithParamInterface<PictureCase> {};

QImage astronaut()
{
    return fixture(u"astronaut_400_400.jpg"_s);
}

// The astronaut's face with half a face around it, so it stays large in the 160 preview.
QImage faceTile()
{
    const QImage photo = astronaut();
    const QRect face = FaceDetector::biggestFace(photo);
    // Half the face is added on each side, so a face of 100 x 100 gives a tile of 200 x 200.
    return photo.copy(
        face.adjusted(-face.width() / 2, -face.height() / 2, face.width() / 2, face.height() / 2));
}

// Face tiles drawn on a plain canvas.
QImage canvasWith(QSize canvas, const QList<QRect>& tiles)
{
    QImage out(canvas, QImage::Format_RGB32);
    out.fill(qRgb(90, 120, 90));
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 640-wide canvas has a preview scale of 0.25, so a 280-pixel tile shrinks to 70 and the
    // face in it to about 35. Much smaller tiles could leave too little to detect.
    const QImage tile = faceTile();
    for (const QRect& where : tiles)
        p.drawImage(where, tile);
    return out;
}

TEST_P(RealPictures, BiggestFaceOrNone)
{
    const PictureCase& c = GetParam();
    const QImage picture = c.make();
    ASSERT_FALSE(picture.isNull());
    bool answered = false, found = false;
    QImage result;
    FaceDetector::getBiggestFace(
        picture,
        [&](const QImage& r, bool f) {
            answered = true;
            found = f;
            result = r;
        },
        100, 100);
    ASSERT_TRUE(waitFor([&] { return answered; }));
    EXPECT_EQ(found, c.found);
    ASSERT_EQ(result.size(), QSize(100, 100));
    EXPECT_NE(qAlpha(result.pixel(50, 50)), 0) << "the avatar is drawn, not left empty";
    if (!c.biggestWithin.isEmpty()) {
        // The callback delivers the crop but not the face's position, so that comes from a second,
        // direct detection on the same picture.
        const QRect face = FaceDetector::biggestFace(picture);
        EXPECT_TRUE(c.biggestWithin.contains(face.center()))
            << face.x() << "," << face.y() << " " << face.width() << "x" << face.height();
    }
}

// Tiny is enlarged from 8 to 160 for the preview and holds too little detail for a face. In
// TwoFaces the 280 tile must win over the 220 one, so choosing the left face fails the position
// check.
INSTANTIATE_TEST_SUITE_P(
    Rows, RealPictures,
    ::testing::Values(
        PictureCase{"Portrait", [] { return astronaut(); }, true, {}},
        PictureCase{"NoFace", [] { return fixture(u"coffee_400_400.jpg"_s); }, false, {}},
        PictureCase{"Cat", [] { return fixture(u"chelsea_400_400.jpg"_s); }, false, {}},
        PictureCase{"Tiny",
                    [] {
                        return astronaut().scaled(8, 8, Qt::IgnoreAspectRatio,
                                                  Qt::SmoothTransformation);
                    },
                    false,
                    {}},
        PictureCase{"Huge", [] { return astronaut().scaled(4000, 4000); }, true, {}},
        PictureCase{"FaceAtTheRightEdge",
                    [] {
                        return canvasWith({640, 320}, {QRect(360, 20, 280, 280)});
                    },
                    true,
                    {360, 20, 280, 280}},
        PictureCase{
            "TwoFaces",
            [] {
                return canvasWith({640, 320}, {QRect(340, 20, 280, 280), QRect(20, 60, 220, 220)});
            },
            true,
            {340, 20, 280, 280}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
