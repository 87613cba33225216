// The picture elements: what each shows while it waits, when pictures arrive late, out of
// order or not at all, offline, mirrored, blurred, cut around a face; and textures shared.
#include "PictureFixture.h"
#include "module/core/Settings.h"
#include "module/ui/pictures/Avatar.h"
#include "module/ui/pictures/AvatarGenerator.h"
#include "module/ui/pictures/BitmapImageWithLoader.h"
#include "module/ui/pictures/BlureImage.h"
#include "module/ui/pictures/FaceDetector.h"
#include "module/ui/pictures/PictureServices.h"
#include "module/ui/pictures/SmartAvatar.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

// Pulls the statically linked QML module into the test program, so that "import Lumo.Ui" in the
// inline QML of the window tests resolves. It stands outside the namespaces because the symbols it
// refers to are global.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)

using namespace lumo;
using namespace lumo::test;
using namespace Qt::StringLiterals;

namespace {

const QString A = u"https://img.example/a_100_100.jpg"_s;
const QString B = u"https://img.example/b_100_100.jpg"_s;

// The directory is fixed at compile time. A missing file gives a null image and no error, so a
// test that depends on the content should assert on the result first, as the face tests do.
QImage fixture(const QString& name)
{
    return QImage(QStringLiteral(ZB_SOURCE_DIR "/tools/standin/fixtures/images/photos/") + name);
}

// One flat colour without alpha. PNG keeps it exactly, so tests can compare pixels with == after
// encoding, decoding and scaling.
QImage solid(QColor c, int w = 60, int h = 60)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    return image;
}

class Elements : public PictureFixture {
protected:
    void TearDown() override
    {
        // The preview service of a blurred-tile test holds references to that test's locals, so it
        // is uninstalled before the base class tears down the rest.
        installPictureServices({});
        PictureFixture::TearDown();
    }
};

// ---- Avatar ----

TEST_F(Elements, AvatarLoadsOneUrlOnceAndShowsOnlyTheLastOfTwo)
{
    Avatar avatar;
    avatar.setUrl(A);
    avatar.setUrl(A);
    EXPECT_EQ(network.count(A), 1);
    avatar.setUrl(B);
    // Waiting until one load is left, which is B's, means that A's picture has been decoded and
    // handed out before the next check. Otherwise hasPicture() could be false merely because A was
    // still on its way.
    deliver(A, encoded(solid(Qt::red), "PNG"),
            [] { return BitmapLoaderManager::loadingCount() == 1; });
    EXPECT_FALSE(avatar.hasPicture()) << "A's late picture is not shown";
    deliver(B, encoded(solid(Qt::blue), "PNG"), [&] { return avatar.hasPicture(); });
    EXPECT_EQ(avatar.source().pixelColor(50, 50), QColor(Qt::blue));
    EXPECT_EQ(avatar.source().size(), QSize(100, 100)) << "avatar mode";
}

TEST_F(Elements, AvatarWithNoUrlShowsThePlaceholderAndLoadsNothing)
{
    Avatar avatar;
    avatar.setColor(0x336699);
    avatar.setUrl(A);
    avatar.setUrl(QString());
    // A null and an empty string both take the avatar back to its placeholder. The single request
    // counted below is the one for A, made before the address was cleared.
    avatar.setUrl(u""_s);
    EXPECT_EQ(network.requests.size(), 1u);
    EXPECT_FALSE(avatar.hasPicture());
    QColor expected(0x33, 0x66, 0x99);
    expected.setAlphaF(0.2f);
    EXPECT_EQ(avatar.placeholderFill(), expected);
    // The colour 0x336699 at alpha 0.2 gives 0.2 * 255 = 51 in the middle. The corner lies outside
    // the circle and stays fully transparent.
    const QImage drawn = avatar.rendition({40, 40});
    EXPECT_EQ(qAlpha(drawn.pixel(20, 20)), 51) << "placeholder colour at 20 %";
    EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0) << "round";
}

TEST_F(Elements, AvatarKeepsItsPictureWhenAnotherArrivesButCallsBackEachTime)
{
    Avatar avatar;
    int calls = 0;
    avatar.setCallBack([&](const QImage&) { ++calls; });
    avatar.setUrl(A);
    const QImage shown = solid(Qt::green);
    // A picture set by hand while A is still loading wins over the late answer, yet the callback
    // must run. Comparing cacheKey() shows that the very same image is kept, not merely one that
    // looks alike.
    avatar.setSource(shown);
    deliver(A, encoded(solid(Qt::red), "PNG"), [&] { return calls == 1; });
    EXPECT_EQ(avatar.source().cacheKey(), shown.cacheKey());
    // A cache hit of another avatar arrives at once, and calls back too.
    Avatar second;
    int secondCalls = 0;
    second.setCallBack([&](const QImage&) { ++secondCalls; });
    second.setUrl(A);
    EXPECT_EQ(secondCalls, 1);
    EXPECT_EQ(second.source().pixelColor(5, 5), QColor(Qt::red));
}

TEST_F(Elements, AvatarOfANameIsItsLetterAvatarAtOnce)
{
    Avatar avatar;
    avatar.setUrl(u"anna"_s);
    EXPECT_TRUE(network.requests.empty());
    // source() is the whole square and only the rendition is cut round, so the corner pixel still
    // carries the letter avatar's background colour.
    EXPECT_EQ(avatar.source().pixel(0, 0), AvatarGenerator::background(u"anna"_s).rgb());
}

TEST_F(Elements, BigAvatarShowsTheCropAndALetterAvatarOfTheUrlOnFailure)
{
    Avatar avatar;
    // The big mode and the crop are set before the address, because setUrl is what starts the
    // request. The letter avatar after a failure is built from the address and has the cropped
    // size, unlike avatar mode, which answers a failure with an "N".
    avatar.setAllowBig(true);
    avatar.setCroppedTo(150);
    avatar.setUrl(A);
    network.answer(A, {{}, u"gone"_s});
    EXPECT_EQ(avatar.source().size(), QSize(150, 150));
    EXPECT_EQ(avatar.source().pixel(0, 0), AvatarGenerator::background(A).rgb());
}

struct OnlineCase {
    const char* name;
    std::vector<bool> settings;
    bool grey;
};

// Each row applies its settings in order, and an empty list tests the default. "OfflineTwice"
// guards against the effect being applied on top of itself: half opacity taken twice would leave
// an alpha of about 63, not 127.
class AvatarOnline : public Elements, public ::testing::WithParamInterface<OnlineCase> {};

TEST_P(AvatarOnline, OfflineIsGreyAtHalfOpacity)
{
    Avatar avatar;
    avatar.setSource(solid(QColor(200, 40, 40)));
    for (const bool online : GetParam().settings)
        avatar.setOnline(online);
    EXPECT_EQ(avatar.online(), !GetParam().grey);
    const QRgb middle = avatar.rendition({50, 50}).pixel(25, 25);
    if (GetParam().grey) {
        // For the colour (200, 40, 40) the weights give 61.72 + 24.38 + 3.28 = 89.38, so grey is
        // 89. Stored premultiplied at half opacity, each channel should be about 44, and one step
        // of rounding is allowed.
        const int grey = int(0.3086 * 200 + 0.6094 * 40 + 0.082 * 40);
        EXPECT_EQ(qAlpha(middle), 127);
        // Premultiplied by half: the grey level halves too.
        EXPECT_NEAR(qRed(middle), grey / 2, 1);
        EXPECT_EQ(qRed(middle), qGreen(middle));
        EXPECT_EQ(qGreen(middle), qBlue(middle));
    } else {
        EXPECT_EQ(middle, qRgb(200, 40, 40));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, AvatarOnline,
                         ::testing::Values(OnlineCase{"StartsOnline", {}, false},
                                           OnlineCase{"Offline", {false}, true},
                                           OnlineCase{"OfflineTwice", {false, false}, true},
                                           OnlineCase{"BackOnline", {false, true}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- in a window ----

class InWindow : public Elements {
protected:
    void SetUp() override
    {
        Elements::SetUp();
        window = std::make_unique<QQuickWindow>();
        window->resize(400, 200);
    }
    // The root item is deleted by hand because setParentItem makes the window only its visual
    // parent, not its owner. It goes before the window it is shown in, and the engine, a member of
    // the fixture, outlives both.
    void TearDown() override
    {
        delete root;
        window.reset();
        Elements::TearDown();
    }
    // Builds an item from inline QML, places it in the window and waits until the window is
    // exposed, since frame() can only grab what can be rendered. A QML error makes create() return
    // null and is reported with the component's own message. The item is kept in root for
    // TearDown.
    QQuickItem* make(const QByteArray& qml)
    {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(u"qrc:/test/Inline.qml"_s));
        root = qobject_cast<QQuickItem*>(component.create());
        EXPECT_TRUE(root) << component.errorString().toStdString();
        if (root)
            root->setParentItem(window->contentItem());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return root;
    }
    // Grabbing renders the scene first, so a call also brings the shared textures up to date. The
    // texture test calls it for that effect alone and drops the image.
    QImage frame() { return window->grabWindow(); }

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* root = nullptr;
};

TEST_F(InWindow, AvatarInARightToLeftLayoutIsNotMirrored)
{
    make("import QtQuick\nimport Lumo.Ui\n"
         "Item { width: 400; height: 200\n"
         "  LayoutMirroring.enabled: true; LayoutMirroring.childrenInherit: true\n"
         "  Avatar { objectName: 'a'; x: 0; y: 0; width: 100; height: 100 }\n"
         "}\n");
    auto* avatar = root->findChild<Avatar*>(u"a"_s);
    ASSERT_TRUE(avatar);
    // The left half is red and the right half blue, so a mirrored avatar would swap the two
    // colours. A single-coloured or symmetrical picture could not show the difference.
    QImage halves(100, 100, QImage::Format_RGB32);
    halves.fill(Qt::red);
    for (int y = 0; y < 100; ++y)
        for (int x = 50; x < 100; ++x)
            halves.setPixelColor(x, y, Qt::blue);
    avatar->setSource(halves);
    const QImage shot = frame();
    // The grabbed image is in device pixels while the QML sizes are logical. At a ratio of 2 the
    // point (25, 50) is read at (50, 100); both sample points lie well inside the circle.
    const qreal dpr = window->effectiveDevicePixelRatio();
    EXPECT_EQ(shot.pixelColor(int(25 * dpr), int(50 * dpr)), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(int(75 * dpr), int(50 * dpr)), QColor(Qt::blue));
}

TEST_F(InWindow, ViewsOfOnePictureAtOneSizeShareATexture)
{
    make("import QtQuick\nimport Lumo.Ui\n"
         "Item { width: 400; height: 200\n"
         "  Avatar { objectName: 'a'; x: 0; width: 80; height: 80; url: 'anna' }\n"
         "  Avatar { objectName: 'b'; x: 100; width: 80; height: 80; url: 'anna' }\n"
         "  Avatar { objectName: 'c'; x: 200; width: 60; height: 60; url: 'anna' }\n"
         "}\n");
    frame();
    EXPECT_EQ(PictureItem::sharedTextureCount(), 2) << "a and b share, c has its own size";
    // Once c has the size of a and b it must join their texture. The count only falls to 1 if the
    // 60-pixel texture has also been let go by the time of the next frame.
    root->findChild<Avatar*>(u"c"_s)->setSize({80, 80});
    frame();
    EXPECT_EQ(PictureItem::sharedTextureCount(), 1);
}

// ---- SmartAvatar ----

TEST_F(Elements, SmartAvatarOfNobodyShowsThePlaceholder)
{
    SmartAvatar smart;
    smart.setUser(User::make(u"n"_s));
    // The radius is set after the user here, while the following tests do it the other way round.
    // With this user neither call may start a load.
    smart.setRadius(80);
    EXPECT_FALSE(smart.hasPicture());
    EXPECT_TRUE(network.requests.empty());
}

TEST_F(Elements, SmartAvatarOfAUserWithoutPictureIsTheLetterAvatarAtDevicePixels)
{
    // The radius is in logical units and gives the side of the square, so 60 at a scale of 2 makes
    // a picture of 120 x 120 pixels.
    Settings::bitmapScale = 2;
    const UserPtr user = User::make(QString(32, u'a'));
    user->setName(u"Olga"_s);
    SmartAvatar smart;
    smart.setRadius(60);
    smart.setUser(user);
    ASSERT_TRUE(smart.hasPicture());
    EXPECT_EQ(smart.source().size(), QSize(120, 120));
    EXPECT_EQ(smart.source().pixel(0, 0), AvatarGenerator::background(u"Olga"_s).rgb());
}

TEST_F(Elements, SmartAvatarCutsThePhotoAroundTheFace)
{
    const UserPtr user = User::make(QString(32, u'b'));
    user->setName(u"Eileen"_s);
    user->setPhoto(u"https://img.example/photos/astronaut_640_480.jpg"_s);
    SmartAvatar smart;
    smart.setRadius(150);
    smart.setUser(user);
    // The size in the user's photo address, 640_480, is replaced by the one the element picks for
    // its radius, so the request goes to another address than the one stored with the user.
    const QString sized = u"https://img.example/photos/astronaut_200_200.jpg"_s;
    ASSERT_EQ(network.count(sized), 1) << "the smallest photo that fills 150";
    QFile file(QStringLiteral(ZB_SOURCE_DIR "/tools/standin/fixtures/images/photos/"
                                            "astronaut_200_200.jpg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    deliver(sized, file.readAll(), [&] { return smart.hasPicture(); });
    ASSERT_EQ(smart.source().size(), QSize(150, 150));
    // The decoded photo, cut around the face the detector finds in it.
    const QImage photo = BitmapLoaderManager::getCashed(sized);
    // The expected picture is computed here with the same detector and the same crop. The test
    // therefore shows that the element passes the right photo, face and size along, not how good
    // the detection is.
    const QRect face = FaceDetector::biggestFace(photo);
    ASSERT_FALSE(face.isEmpty()) << "the fixture shows a face";
    EXPECT_EQ(smart.source(), FaceDetector::cropAroundFace(photo, face, 150, 150));
}

TEST_F(Elements, SmartAvatarDropsAnAnswerForAnEarlierUser)
{
    const UserPtr first = User::make(QString(32, u'c'));
    first->setPhoto(u"https://img.example/photos/coffee_400_400.jpg"_s);
    const UserPtr second = User::make(QString(32, u'd'));
    second->setName(u"Zoe"_s);
    SmartAvatar smart;
    smart.setRadius(300);
    smart.setUser(first);
    // The second user has no photo and gets a letter avatar at once, while the first user's photo
    // is still being loaded.
    smart.setUser(second);
    const QImage letter = smart.source();
    deliver(u"https://img.example/photos/coffee_400_400.jpg"_s,
            encoded(fixture(u"coffee_400_400.jpg"_s), "JPEG"),
            [] { return BitmapLoaderManager::loadingCount() == 0; });
    // The load has finished, but cutting around a face may be answered later still. Running the
    // event loop a little longer gives a stale answer the chance to arrive before the check.
    QTest::qWait(50);
    EXPECT_EQ(smart.source().cacheKey(), letter.cacheKey());
}

// ---- FaceDetector ----

struct FaceCase {
    const char* name;
    QString photo;
    bool found;
};

class Faces : public Elements, public ::testing::WithParamInterface<FaceCase> {};

TEST_P(Faces, BiggestFaceOrTheCentredCover)
{
    const QImage photo = fixture(GetParam().photo);
    ASSERT_FALSE(photo.isNull());
    bool answered = false, found = false;
    QImage result;
    // The answer comes through the callback after the call has returned, hence the wait below.
    // With no face found, the result must equal what cropToRect gives for the same photo and size.
    FaceDetector::getBiggestFace(
        photo,
        [&](const QImage& r, bool f) {
            answered = true;
            found = f;
            result = r;
        },
        120, 120);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
    EXPECT_EQ(found, GetParam().found);
    EXPECT_EQ(result.size(), QSize(120, 120));
    if (!found) {
        EXPECT_EQ(result, cropToRect(photo, 120, 120)) << "the centred cover";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Faces,
                         ::testing::Values(FaceCase{"Portrait", u"astronaut_640_480.jpg"_s, true},
                                           FaceCase{"SmallPortrait", u"astronaut_200_200.jpg"_s,
                                                    true},
                                           FaceCase{"Cup", u"coffee_400_400.jpg"_s, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FaceDetectorNull, IsAnsweredAtOnceWithNothing)
{
    // There is no wait here: a null picture has to be answered before the call returns. found
    // starts as true, so only the callback can have made it false.
    bool answered = false, found = true;
    FaceDetector::getBiggestFace(QImage(), [&](const QImage& r, bool f) {
        answered = r.isNull();
        found = f;
    });
    EXPECT_TRUE(answered);
    EXPECT_FALSE(found);
}

struct CutCase {
    const char* name;
    QRect face;
    QSize wanted;
    QPoint origin; // where the cut starts in the (unscaled) photo
};

class CutAroundFace : public ::testing::TestWithParam<CutCase> {};

// A photo whose every pixel tells its own position: red = x, green = y.
QImage positions()
{
    // The side is 256 because a colour channel holds 0 to 255, so each coordinate fits exactly
    // into one.
    QImage image(256, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            image.setPixel(x, y, qRgb(x, y, 0));
    return image;
}

// Each wanted size is twice the face, so nothing is scaled and the top-left pixel names the
// origin. In the middle it is 100 - 40 / 2 = 80. At the top left, 0 - 15 is moved up to 0. At the
// bottom right, 226 - 15 = 211 would end at 271, so the cut moves back to 256 - 60 = 196.
TEST_P(CutAroundFace, CentresTwiceTheFaceAndStaysOnThePicture)
{
    const CutCase& c = GetParam();
    const QImage out =
        FaceDetector::cropAroundFace(positions(), c.face, c.wanted.width(), c.wanted.height());
    ASSERT_EQ(out.size(), c.wanted);
    EXPECT_EQ(qRed(out.pixel(0, 0)), c.origin.x());
    EXPECT_EQ(qGreen(out.pixel(0, 0)), c.origin.y());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CutAroundFace,
    ::testing::Values(CutCase{"FaceInTheMiddle", {100, 100, 40, 40}, {80, 80}, {80, 80}},
                      CutCase{"FaceAtTheTopLeft", {0, 0, 30, 30}, {60, 60}, {0, 0}},
                      CutCase{"FaceAtTheBottomRight", {226, 226, 30, 30}, {60, 60}, {196, 196}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- BitmapImageWithLoader ----

TEST_F(Elements, BlurredElementShowsABlurredCopyWhileOthersStaySharp)
{
    const QString url = u"https://img.example/stuff/stripes.png"_s;
    QImage stripes(256, 64, QImage::Format_RGB32);
    // Stripes of 8 pixels, starting with black: columns 0 to 7 are black, 8 to 15 white. Blurring
    // widely enough brings the middle close to 128.
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 64; ++y)
            stripes.setPixel(x, y, (x / 8) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    BitmapImageWithLoader sharp, blurred;
    blurred.setBlur(true);
    int successes = 0;
    blurred.setSuccessCallBack([&] { ++successes; });
    sharp.setUrl(url);
    blurred.setUrl(url);
    deliver(url, encoded(stripes, "PNG"),
            [&] { return sharp.hasPicture() && blurred.hasPicture(); });
    const QImage cached = BitmapLoaderManager::getCashed(url);
    EXPECT_EQ(sharp.shownPicture().cacheKey(), cached.cacheKey());
    EXPECT_NE(blurred.shownPicture().cacheKey(), cached.cacheKey());
    // Column 4 lies in the first black stripe. Had the blur worked on the shared picture and not
    // on a copy, this pixel would have turned grey for the sharp element as well.
    EXPECT_EQ(cached.pixel(4, 10), qRgb(0, 0, 0)) << "the cached picture is not altered";
    EXPECT_NEAR(qRed(blurred.shownPicture().pixel(128, 32)), 128, 12) << "stripes averaged";
    EXPECT_EQ(successes, 1);
}

TEST_F(Elements, FailedPlainDownloadClearsTheElementAndCallsTheErrorCallback)
{
    BitmapImageWithLoader element;
    int errors = 0, successes = 0;
    element.setErrorCallBack([&] { ++errors; });
    element.setSuccessCallBack([&] { ++successes; });
    element.setUrl(A);
    network.answer(A, {{}, u"404"_s});
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(successes, 0);
    EXPECT_FALSE(element.hasPicture());
}

TEST_F(Elements, AvaUrlLoadsTheSquareAndReadsBackAsUrl)
{
    BitmapImageWithLoader element;
    // A name needs no transfer, so the letter avatar is there as soon as the setter returns, in
    // the 100 x 100 size of avatar mode.
    element.setAvaUrl(u"Rita"_s);
    EXPECT_EQ(element.url(), u"Rita"_s);
    EXPECT_EQ(element.shownPicture().size(), QSize(100, 100));
}

// ---- BlureImage ----

struct BlurCase {
    const char* name;
    bool noCam;
    bool preview;
    bool showsPreview;
};

class BlurredTile : public Elements, public ::testing::WithParamInterface<BlurCase> {};

TEST_P(BlurredTile, ShowsThePreviewOrTheAvatarBlurredAt60Percent)
{
    const BlurCase& c = GetParam();
    PictureServices services;
    int previewAsks = 0;
    // This preview answers before it returns, so the test needs no wait. A null picture means that
    // there is no preview and sends the tile to the avatar.
    services.preview = [&](const QString&, std::function<void(const QImage&)> done) {
        ++previewAsks;
        done(c.preview ? solid(Qt::blue) : QImage());
    };
    installPictureServices(services);
    const UserPtr user = User::make(QString(32, u'e'));
    user->setName(u"Ben"_s);
    BlureImage tile;
    tile.setNoCam(c.noCam);
    // The tile gets a plain pointer, so the shared pointer above must stay alive. It is declared
    // before the tile and is therefore destroyed after it.
    tile.setUser(user.get());
    EXPECT_EQ(previewAsks, c.noCam ? 0 : 1);
    ASSERT_TRUE(tile.hasPicture());
    const QImage shown = tile.shownPicture();
    if (c.showsPreview) {
        EXPECT_EQ(shown.size(), QSize(60, 60));
        EXPECT_EQ(shown.pixelColor(10, 10), QColor(Qt::blue)) << "one colour stays itself";
    } else {
        EXPECT_EQ(shown.size(), QSize(100, 100)) << "the avatar square";
        // The letter's white is spread over the background colour.
        const QColor bg = AvatarGenerator::background(u"Ben"_s);
        const QColor seen = shown.pixelColor(10, 10);
        // Blurring mixes the white letter into the background, so a channel can only rise. The
        // upper bound keeps the spot near the edge close to the background colour.
        EXPECT_GE(seen.red(), bg.red());
        EXPECT_LT(seen.red() - bg.red(), 60);
        EXPECT_GE(seen.blue(), bg.blue());
        int brightest = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                brightest = std::max(brightest, qRed(shown.pixel(x, y)));
        // The bound takes the letter as white at 70 % over the background, less a margin of 20.
        // With a background red of 100 that is 178.5 + 30, cut to 208, so the brightest pixel must
        // stay below 188.
        EXPECT_LT(brightest, int(0.7 * 255 + 0.3 * bg.red()) - 20)
            << "the letter's white is averaged away";
    }
    EXPECT_DOUBLE_EQ(tile.opacity(), 0.6);
}

// "NoCamera" has a preview ready and still expects the avatar: without a camera the preview must
// not even be asked for.
INSTANTIATE_TEST_SUITE_P(Rows, BlurredTile,
                         ::testing::Values(BlurCase{"CameraWithPreview", false, true, true},
                                           BlurCase{"CameraWithoutPreview", false, false, false},
                                           BlurCase{"NoCamera", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Elements, BlurredTileOfAGuestKeepsWhatItShows)
{
    BlureImage tile;
    // A guest causes neither a request nor a letter avatar. As the tile is new, keeping what it
    // shows means that it stays empty.
    const UserPtr guest = User::make(u"g123"_s);
    tile.setUser(guest.get());
    EXPECT_FALSE(tile.hasPicture());
    EXPECT_TRUE(network.requests.empty());
}

} // namespace
