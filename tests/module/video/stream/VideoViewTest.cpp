/*
 * Exercises the views that show a user's video: layout and turn, drawing into an image, the own
 * camera, pooled streams, retries, and the element around a view. On top of the server fixture
 * come a fake camera, a record of the microphone and a preview picture, handed to the views as
 * services. Setting the uid makes a view choose its source: the own uid leads to the camera,
 * another user's to the pooled stream named after it with "_flv". That needs noCam off, so the
 * tests clear it before the uid. Expected boxes are exact, and drawing is judged by sample pixels.
 */
#include "StreamFixture.h"
#include "module/users/My.h"
#include "module/video/stream/CroppedVideo.h"
#include "module/video/stream/VideoElement.h"

#include <QPainter>

namespace lumo::test {
namespace {

const QString kMe = QString(32, QLatin1Char('a'));
const QString kOther = QString(32, QLatin1Char('b'));
const QString kThird = QString(32, QLatin1Char('c'));

// The own camera: a 640 x 480 picture, red on its left half and blue on its right.
class FakeCamera : public zb::media::FrameFeed {
public:
    FakeCamera()
    {
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        // The painter is a temporary and ends with this statement, so the painting is finished
        // before the picture is shown.
        QPainter(&picture).fillRect(0, 0, 320, 480, Qt::red);
        show(picture);
    }
};

class VideoViewTest : public StreamFixture {
protected:
    void SetUp() override
    {
        // The base comes first because it resets the module state; the user and the services set
        // below would not be sure to survive it.
        StreamFixture::SetUp();
        My::setInfo(User::make(kMe));
        CroppedVideo::installServices(services());
    }
    VideoViewServices services()
    {
        VideoViewServices s;
        // The services capture the fixture and read its members when called, so later changes to
        // them are seen.
        s.ownCamera = [this] { return OwnCamera{&camera, {640, 480}}; };
        s.muteMicrophone = [this](bool muted) { micMuted = muted; };
        s.preview = [this](const QString& uid) -> std::optional<QImage> {
            // One user has a preview; for others, such as kThird, the answer is empty.
            if (uid == kOther)
                return previewPicture;
            return std::nullopt;
        };
        return s;
    }
    // The video's box as the view sees it, after its turn.
    static QRectF videoBox(const CroppedVideo& view)
    {
        // Maps the unturned rectangle through the item's rotation and position. A 300 x 225 item
        // turned by 90 degrees thus comes out as a box 225 wide and 300 high.
        return view.video()->mapRectToItem(&view, view.video()->boundingRect());
    }

    FakeCamera camera;
    // Empty until a view gives an order, so a check against false also proves that the order was
    // given.
    std::optional<bool> micMuted;
    // Its 200 x 150 differs from the sizes of the camera and of the published streams, so the size
    // alone tells that a preview is showing.
    QImage previewPicture = [] {
        QImage p(200, 150, QImage::Format_RGB32);
        p.fill(Qt::green);
        return p;
    }();
};

// The own camera's 640 x 480 picture laid out in views of several shapes.
struct Layout {
    const char* name;
    QSizeF explicitSize; // a zero side is left unset
    int angle;
    bool upscale;
    // Zero in the rows stands for no limit.
    qreal maxHeight;
    QRectF box;
    // The rotation the item itself gets, which is not always the angle asked for: 270 becomes -90,
    // and 180 becomes 0.
    qreal rotation;
    // The implicit size the view reports for itself.
    QSizeF measured;
};

class UpdateSize : public VideoViewTest, public ::testing::WithParamInterface<Layout> {};

TEST_P(UpdateSize, PlacesTheTurnedPicture)
{
    const Layout& row = GetParam();
    CroppedVideo view;
    // Qt Quick treats a width that has been set, even to zero, as explicit, so an unset side must
    // not be touched.
    if (row.explicitSize.width() > 0)
        view.setWidth(row.explicitSize.width());
    if (row.explicitSize.height() > 0)
        view.setHeight(row.explicitSize.height());
    view.setProperty("maxHeight", row.maxHeight);
    view.setUpscale(row.upscale);
    view.setRotateAngle(row.angle);
    QSize told;
    // Keeps the last size reported, since the layout may run more than once while the view is set
    // up.
    view.setSize = [&](int w, int h) { told = QSize(w, h); };
    view.setNoCam(false);
    view.setIid(kMe);
    ASSERT_NE(view.video(), nullptr);
    EXPECT_EQ(videoBox(view), row.box);
    EXPECT_EQ(view.video()->rotation(), row.rotation);
    EXPECT_EQ(QSizeF(view.implicitWidth(), view.implicitHeight()), row.measured);
    EXPECT_EQ(told, row.box.size().toSize());
    const bool turn = row.angle == 90 || row.angle == 270;
    // www() and hhh() give the sides before the turn. For Square300Turned90Fits the box is 225 x
    // 300, so they are 300 and 225.
    EXPECT_EQ(view.www(), int(turn ? row.box.height() : row.box.width()));
    EXPECT_EQ(view.hhh(), int(turn ? row.box.width() : row.box.height()));
}

// Fitting 640 x 480 into 300 x 300 gives 300 x 225, centred at (300 - 225) / 2 = 37.5. With
// upscale the turned picture covers the view: 300 wide makes it 400 high, starting at -50.
// NearAspectCovers covers without upscale, as 320 / 250 = 1.28 is close to 1.33: height 250 gives
// width 333 and an offset of -6.5. With one side set, or none, the picture's proportions supply
// the rest, and a maxHeight of 240 brings the width down to 320.
INSTANTIATE_TEST_SUITE_P(
    View, UpdateSize,
    ::testing::Values(
        Layout{"Square300Fits", {300, 300}, 0, false, 0, {0, 37.5, 300, 225}, 0, {300, 300}},
        Layout{
            "Square300Turned90Fits", {300, 300}, 90, false, 0, {37.5, 0, 225, 300}, 90, {300, 300}},
        Layout{
            "Square300Turned270", {300, 300}, 270, false, 0, {37.5, 0, 225, 300}, -90, {300, 300}},
        Layout{"Square300Upside", {300, 300}, 180, false, 0, {0, 37.5, 300, 225}, 0, {300, 300}},
        Layout{
            "Square300UpscaleCovers", {300, 300}, 90, true, 0, {0, -50, 300, 400}, 90, {300, 300}},
        Layout{"NearAspectCovers", {320, 250}, 0, false, 0, {-6.5, 0, 333, 250}, 0, {320, 250}},
        Layout{"WidthOnly", {300, 0}, 0, false, 0, {0, 0, 300, 225}, 0, {300, 225}},
        Layout{"NoSizeTakesThePicture", {}, 0, false, 0, {0, 0, 640, 480}, 0, {640, 480}},
        Layout{"MaxHeight", {}, 0, false, 240, {0, 0, 320, 240}, 0, {320, 240}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoViewTest, OwnUserShowsTheCameraAndMutesTheMicrophone)
{
    CroppedVideo view;
    view.setNoCam(false);
    view.setIid(kMe);
    EXPECT_EQ(view.video()->feed(), &camera);
    EXPECT_EQ(view.incomingVW(), 640);
    // The order goes out as soon as the own camera is shown, before anyone calls setMute().
    EXPECT_EQ(micMuted, false);
    view.setMute(true);
    EXPECT_EQ(micMuted, true);
    // The own picture comes straight from the camera and never goes through the pool.
    EXPECT_TRUE(NetStreamsManager::streams().empty());
    EXPECT_EQ(view.lumoNetStream(), nullptr);
}

TEST_F(VideoViewTest, DrawPreviewWithoutVideoLeavesTheTargetAlone)
{
    CroppedVideo view;
    QImage target(240, 180, QImage::Format_RGB32);
    target.fill(Qt::white);
    // With nothing to draw, the call returns the target's full rectangle and paints nothing.
    EXPECT_EQ(view.drawPreview(target), QRectF(0, 0, 240, 180));
    EXPECT_EQ(target.pixelColor(120, 90), QColor(Qt::white));
}

struct Draw {
    const char* name;
    int angle;
    bool fit;
    // The rectangle returned by drawPreview(). It may be larger than the 240 x 180 target.
    QRectF drawn;
    QPoint redAt, blueAt;
};

class DrawPreview : public VideoViewTest, public ::testing::WithParamInterface<Draw> {};

TEST_P(DrawPreview, DrawsTheTurnedFrame)
{
    const Draw& row = GetParam();
    CroppedVideo view;
    view.setRotateAngle(row.angle);
    view.setNoCam(false);
    view.setIid(kMe);
    QImage target(240, 180, QImage::Format_RGB32);
    target.fill(Qt::white);
    EXPECT_EQ(view.drawPreview(target, row.fit), row.drawn);
    EXPECT_EQ(target.pixelColor(row.redAt), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(row.blueAt), QColor(Qt::blue));
}

// Unturned, 640 x 480 has the target's proportions and fills it exactly. Turned, it is 480 x 640:
// covering the width of 240 makes it 320 high, fitting the height of 180 makes it 135 wide. In the
// Cover rows for 90 and 270 the colours must meet between rows 40 and 150. A picture starting at
// row 0 would change at 160, a centred one changes at 90, so the returned rectangle tells the size
// drawn, not the position.
INSTANTIATE_TEST_SUITE_P(
    View, DrawPreview,
    ::testing::Values(Draw{"Cover", 0, false, {0, 0, 240, 180}, {60, 90}, {180, 90}},
                      // Turned clockwise: the left half comes on top.
                      Draw{"Turned90Cover", 90, false, {0, 0, 240, 320}, {120, 40}, {120, 150}},
                      Draw{"Turned270Cover", 270, false, {0, 0, 240, 320}, {120, 150}, {120, 40}},
                      Draw{"Turned90Fit", 90, true, {0, 0, 135, 180}, {120, 40}, {120, 150}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoViewTest, TwoViewsOnOneUserHoldTheStreamUntilTheLastLetsGo)
{
    CroppedVideo first, second;
    for (CroppedVideo* v : {&first, &second}) {
        v->setNoCam(false);
        v->setIid(kOther);
    }
    ASSERT_NE(first.lumoNetStream(), nullptr);
    EXPECT_EQ(first.lumoNetStream(), second.lumoNetStream());
    EXPECT_EQ(first.streamName(), kOther + QStringLiteral("_flv"));
    // Kept aside because both views drop their pointer below. It stays valid to the end: the
    // stream has merely stopped by then and is not yet due to leave the pool.
    LumoNetStream* stream = first.lumoNetStream();
    EXPECT_EQ(stream->volume(), NetStreamsManager::VOLUME);
    first.setIid(kThird);
    // Longer than the stop delay, so it is the second view's hold that keeps the stream on its
    // name.
    clock.advance(5000);
    EXPECT_EQ(stream->bidPlaying(), kOther + QStringLiteral("_flv"));
    second.setIid(QStringLiteral("n"));
    // This uid leaves the view without a stream, which makes it the last holder to let go.
    EXPECT_EQ(second.lumoNetStream(), nullptr);
    clock.advance(3000);
    EXPECT_FALSE(stream->bidPlaying());
}

TEST_F(VideoViewTest, BackToAUserWithinTheStopDelayResumesItsStream)
{
    CroppedVideo view;
    view.setNoCam(false);
    view.setIid(kOther);
    LumoNetStream* stream = view.lumoNetStream();
    ASSERT_TRUE(waitPlayers(kOther + QStringLiteral("_flv"), 1));
    view.setIid(kThird);
    // Inside the 3000 ms stop delay, so the old stream is silent but still playing when the view
    // returns.
    clock.advance(2000);
    view.setIid(kOther);
    EXPECT_EQ(view.lumoNetStream(), stream);
    clock.advance(5000);
    EXPECT_EQ(stream->bidPlaying(), kOther + QStringLiteral("_flv"));
    // A single play request proves that the stream was resumed and not started again.
    EXPECT_EQ(stream->playsSent(), 1);
}

TEST_F(VideoViewTest, UserWithoutCameraReleasesTheStreamAndKeepsThePreview)
{
    CroppedVideo view;
    view.setNoCam(false);
    view.setIid(kOther);
    LumoNetStream* stream = view.lumoNetStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(view.previewSource().size(), QSize(200, 150));
    view.setNoCam(true);
    EXPECT_EQ(view.lumoNetStream(), nullptr);
    // The sound goes at once, the play itself after the stop delay.
    EXPECT_EQ(stream->volume(), 0.0);
    clock.advance(3000);
    EXPECT_FALSE(stream->bidPlaying());
    EXPECT_EQ(view.previewSource().size(), QSize(200, 150));
}

TEST_F(VideoViewTest, ViewStartingWithoutCameraTakesNoStream)
{
    CroppedVideo view;
    // noCam is left as a new view has it. The tests that do get a stream clear it first.
    view.setIid(kOther);
    EXPECT_EQ(view.lumoNetStream(), nullptr);
    EXPECT_TRUE(NetStreamsManager::streams().empty());
}

TEST_F(VideoViewTest, ConnectionDownRetriesEverySecondUntilItIsUp)
{
    live.close();
    CroppedVideo view;
    view.setNoCam(false);
    view.setIid(kOther);
    EXPECT_EQ(view.lumoNetStream(), nullptr);
    EXPECT_TRUE(view.retryPending());
    // One millisecond short of the retry interval; the next step reaches it exactly.
    clock.advance(999);
    EXPECT_TRUE(view.retryPending());
    clock.advance(1);
    EXPECT_TRUE(view.retryPending()); // tried, still down, waits again
    EXPECT_TRUE(NetStreamsManager::streams().empty());
    live.connectTo(url());
    ASSERT_TRUE(zb::test::waitUntil([&] { return live.isConnected(); }));
    // Coming back up does not by itself give the view a stream. The retry does, and it was set
    // anew at 1000 ms, so one more full interval is needed.
    clock.advance(1000);
    EXPECT_NE(view.lumoNetStream(), nullptr);
    EXPECT_FALSE(view.retryPending());
}

TEST_F(VideoViewTest, PlayedStreamSizesTheView)
{
    CroppedVideo view;
    view.setWidth(300);
    view.setHeight(300);
    view.setNoCam(false);
    view.setIid(kOther);
    ASSERT_TRUE(waitPlayers(kOther + QStringLiteral("_flv"), 1));
    publish(kOther + QStringLiteral("_flv"), {640, 480});
    // The view learns the size from the stream's pictures, not from the play request, so this
    // waits for one to arrive.
    ASSERT_TRUE(zb::test::waitUntil([&] { return view.incomingVW() == 640; }));
    EXPECT_EQ(view.incomingVH(), 480);
    // The same box as for the own camera's 640 x 480 in a 300 x 300 view.
    EXPECT_EQ(videoBox(view), QRectF(0, 37.5, 300, 225));
    EXPECT_TRUE(view.lumoNetStream()->playing());
}

// Tags a broken or hostile publisher may send: none may take the preview away.
TEST_F(VideoViewTest, BadStreamKeepsThePreview)
{
    CroppedVideo view;
    view.setNoCam(false);
    view.setIid(kOther);
    const QString name = kOther + QStringLiteral("_flv");
    ASSERT_TRUE(waitPlayers(name, 1));
    // Zero frames: this opens the publishing stream and sends no picture, so the tags below are
    // the first the player gets.
    publish(name, {320, 240}, 0);
    int failures = 0;
    QObject::connect(&view.lumoNetStream()->player(), &zb::media::StreamPlayer::failed,
                     [&](const zb::media::Error&) { ++failures; });
    zb::media::VideoSettings settings;
    settings.size = {320, 240};
    auto encoder = zb::media::VideoEncoder::open(settings);
    ASSERT_TRUE(encoder);
    zb::media::SyntheticCamera source;
    auto tags = (*encoder)->encode(*source.grab(), 0);
    ASSERT_TRUE(tags);
    ASSERT_GE(tags->size(), 2u);
    // The encoder's first tag carries the decoder configuration and the second the first picture,
    // which is why at least two were required above.
    const QByteArray config = tags->front().body, key = (*tags)[1].body;
    // The configuration is good and goes first, so that the broken tags after it meet a prepared
    // decoder. The byte string with zeros in it is given its length, since it would otherwise end
    // at the first zero.
    const std::vector<QByteArray> bad{
        config,
        key.left(key.size() / 2),                      // truncated NAL units
        QByteArray("\x22\x00\x00\x84\x00\x10\x10", 7), // FLV1 in the middle of H.264
        QByteArray(64, '\x17'),                        // garbage keyframe
        QByteArray::fromHex("1700000000014d401eff"),   // a header that ends early
    };
    for (const QByteArray& body : bad)
        out->sendVideo(0, body);
    // Asks for at least three failures out of five tags, leaving open which of the bad ones are
    // reported.
    ASSERT_TRUE(zb::test::waitUntil([&] { return failures >= 3; }));
    // The publisher stops sending without closing.
    zb::test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(view.previewSource().size(), QSize(200, 150));
    EXPECT_FALSE(view.lumoNetStream()->playing());
    EXPECT_TRUE(view.video()->image().isNull());
}

TEST_F(VideoViewTest, ElementPlaysItsUserAndGrowsWithTheVideo)
{
    VideoElement element;
    element.croppedVideo()->setWidth(300);
    element.croppedVideo()->setHeight(300);
    UserPtr other = User::make(kOther);
    element.setUser(other.get());
    EXPECT_EQ(element.croppedVideo()->iid(), kOther);
    // A bare view starts with noCam on; here setUser() has cleared it along with setting the uid.
    EXPECT_FALSE(element.croppedVideo()->noCam());
    // A stream is held but nothing is published on it, so the preview alone decides the height
    // checked below.
    ASSERT_NE(element.croppedVideo()->lumoNetStream(), nullptr);
    // The preview's 200 x 150 fits the 300 x 300 view as 300 x 225.
    EXPECT_EQ(element.height(), 225 + VideoElement::BOTTOM_GAP);
    // The mask takes the size of the picture, not that of the 300 x 300 view.
    EXPECT_EQ(element.bmpMask()->size(), QSizeF(300, 225));
    element.setRotateAngle(90);
    EXPECT_EQ(element.croppedVideo()->rotateAngle(), 90);
    // The preview is stored upright: the turn does not swap its sides.
    EXPECT_EQ(element.height(), 225 + VideoElement::BOTTOM_GAP);
}

} // namespace
} // namespace lumo::test
