/*
 * Checks the change of a profile photo from the picked picture to its save or rejection. A picture
 * is shrunk, a face step answers later on the event loop, and then either the encoded versions are
 * saved or the picture is dropped. `CreatePhoto` keeps its progress in static fields and reports
 * through callbacks, which the fixture records. Tests that depend on the face step call `settled`
 * before reading the outcome, and a failed upload has to restore what was there before.
 */
#include "module/profiles/photos/CreatePhoto.h"

#include "FixedRandom.h"
#include "ManualClock.h"
#include "module/core/ModuleState.h"
#include "module/ui/pictures/FaceDetector.h"
#include "module/ui/pictures/PictureDecoder.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/utils/FunctionUtils.h"

#include <QBuffer>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace lumo;
using namespace Qt::StringLiterals;

namespace {

// A picture in which the face step finds a face. It is read from the source tree, so the tests
// need that tree when they run.
QImage astronaut()
{
    return QImage(QStringLiteral(ZB_SOURCE_DIR
                                 "/tools/standin/fixtures/images/photos/astronaut_400_400.jpg"));
}

// One flat colour, so there is no face to find and only the size matters.
QImage plain(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    return image;
}

// Measures the encoded bytes by decoding them, which also shows that they are a readable picture.
QSize jpegSize(const QByteArray& bytes)
{
    return decodePicture(bytes).picture.size();
}

// ---- sizes ----

struct SizeCase {
    const char* name;
    // `photo` is the size after the first fit, and `big` and `preview` are both made from that
    // result.
    QSize picture;
    QSize photo, big, preview;
};

class PipelineSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PipelineSizes, FitsInto1000ThenMakesThe400And200Versions)
{
    const SizeCase& c = GetParam();
    const QImage photo = CreatePhoto::parsePhoto(plain(c.picture.width(), c.picture.height()));
    EXPECT_EQ(photo.size(), c.photo);
    EXPECT_EQ(CreatePhoto::createAvatarBitmapDataBig(400, photo).size(), c.big);
    EXPECT_EQ(CreatePhoto::createAvatarBitmapDataBig(200, photo).size(), c.preview);
}

// The longer side is limited and the shape kept: 4000 by 3000 becomes 1000 by 750, then 400 by 300
// and 200 by 150. Smaller pictures are not enlarged. A side never drops to zero: 5000 by 10
// becomes 1000 by 2, and at 200 wide the height of 0.4 is kept as 1.
INSTANTIATE_TEST_SUITE_P(
    Rows, PipelineSizes,
    ::testing::Values(
        SizeCase{"SelfiePortrait16To9", {720, 1280}, {562, 1000}, {225, 400}, {112, 200}},
        SizeCase{"SmallGalleryPicture", {300, 180}, {300, 180}, {300, 180}, {200, 120}},
        SizeCase{"Square1500", {1500, 1500}, {1000, 1000}, {400, 400}, {200, 200}},
        SizeCase{"Camera4000x3000", {4000, 3000}, {1000, 750}, {400, 300}, {200, 150}},
        SizeCase{"Thin", {5000, 10}, {1000, 2}, {400, 1}, {200, 1}},
        SizeCase{"Tiny", {8, 8}, {8, 8}, {8, 8}, {8, 8}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PipelineSizes, AVersionBelowItsSizeIsThePictureItself)
{
    const QImage small = plain(300, 180);
    // Equal cache keys mean that both images share the same pixel data, so nothing was scaled or
    // copied.
    EXPECT_EQ(CreatePhoto::createAvatarBitmapDataBig(400, small).cacheKey(), small.cacheKey());
}

// ---- the cache-busting address ----

struct BustCase {
    const char* name;
    QString url;
    QString expected;
};

class CacheBust : public ::testing::TestWithParam<BustCase> {};

// The random number is passed in, which makes the address predictable.
TEST_P(CacheBust, AddsOneQueryParameterAndLeavesThePathWhole)
{
    EXPECT_EQ(CreatePhoto::cacheBusted(GetParam().url, 0.25), GetParam().expected);
}

// An earlier "nocache" is removed wherever it stands and the new one goes last in the query, but
// before a fragment. Other parameters keep their place.
INSTANTIATE_TEST_SUITE_P(
    Rows, CacheBust,
    ::testing::Values(BustCase{"Plain", u"https://img/a_b_100_100.jpg"_s,
                               u"https://img/a_b_100_100.jpg?nocache=0.25"_s},
                      BustCase{"WithQuery", u"https://img/a_100_100.jpg?v=2"_s,
                               u"https://img/a_100_100.jpg?v=2&nocache=0.25"_s},
                      BustCase{"AnEarlierOneReplaced", u"https://img/a_100_100.jpg?nocache=0.5"_s,
                               u"https://img/a_100_100.jpg?nocache=0.25"_s},
                      BustCase{"EarlierOneAmongOthers",
                               u"https://img/a_100_100.jpg?nocache=0.5&v=2"_s,
                               u"https://img/a_100_100.jpg?v=2&nocache=0.25"_s},
                      BustCase{"FragmentStaysLast", u"https://img/a_100_100.jpg#x"_s,
                               u"https://img/a_100_100.jpg?nocache=0.25#x"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the face step ----

class PhotoChange : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetModuleState();
        // The signed-in user whose photo the tests change. The avatar address follows from the
        // photo address, with 100_100 in place of 640_480.
        me = User::make(u"a00000000000000000000000000000a1"_s);
        me->setName(u"Marta"_s);
        me->setPhoto(u"https://img/old_7_640_480.jpg"_s);
        My::setInfo(me);
        // The callbacks record calls instead of saving or opening anything. They capture the
        // fixture, so they are good only while it lives, and each test installs its own.
        CreatePhoto::Services services;
        services.saveProfile = [this] {
            ++saves;
            return true;
        };
        services.setEditedProfile = [this](bool e) { edited = e; };
        services.showChangeAvatar = [this](const QString& s) { sheets << s; };
        services.showOwnPhotoBlock = [this](const QString& s) { blocks << s; };
        CreatePhoto::setServices(std::move(services));
    }
    void TearDown() override
    {
        My::setInfo(nullptr);
        resetModuleState();
    }
    // The face step answers from the worker, on the loop.
    bool settled()
    {
        // Waits for a save or a sheet, whichever the change ends in. It returns at once if either
        // is already recorded, so it can follow only the first change of a test.
        return QTest::qWaitFor([this] { return saves > 0 || !sheets.isEmpty(); }, 10000);
    }

    zb::test::ManualClock clock;
    UserPtr me;
    int saves = 0;
    bool edited = false;
    QStringList sheets, blocks;
};

TEST_F(PhotoChange, AGalleryFaceIsEncodedAndSaved)
{
    const QString before = me->avatar();
    // Enlarged past 1000 so that the fit into 1000 is exercised along with the encoding.
    CreatePhoto::setGalleryPhoto(astronaut().scaled(1600, 1600));
    ASSERT_TRUE(settled());
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(sheets.isEmpty());
    EXPECT_EQ(blocks, QStringList{u"buffer"_s});
    EXPECT_FALSE(edited) << "the upload carries the change";
    EXPECT_TRUE(CreatePhoto::newAva);
    // The earlier avatar is remembered, because a failed upload has to bring it back.
    EXPECT_EQ(CreatePhoto::prevAvatar, before);
    EXPECT_EQ(jpegSize(CreatePhoto::photoBA), QSize(1000, 1000));
    EXPECT_EQ(jpegSize(CreatePhoto::avatar), QSize(100, 100));
    EXPECT_EQ(jpegSize(CreatePhoto::avatarBig), QSize(400, 400));
    EXPECT_EQ(jpegSize(CreatePhoto::avatarPreview), QSize(200, 200));
}

TEST_F(PhotoChange, AGalleryPictureWithoutFaceIsDroppedWithTheSheet)
{
    CreatePhoto::setGalleryPhoto(plain(1200, 900));
    ASSERT_TRUE(settled());
    EXPECT_EQ(sheets, QStringList{u"failAvatar"_s});
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(edited);
    EXPECT_FALSE(CreatePhoto::newAva);
    EXPECT_TRUE(CreatePhoto::photo.isNull()) << "nothing of it goes with a later save";
    EXPECT_TRUE(CreatePhoto::photoBA.isEmpty());
}

// Unlike a gallery picture, a sign-in picture without a face is not refused with a sheet: the
// profile is saved with no photo.
TEST_F(PhotoChange, ASignInPictureWithoutFaceDeletesThePhoto)
{
    CreatePhoto::setSignInPhoto(plain(600, 600));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(sheets.isEmpty());
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(CreatePhoto::newAva);
    EXPECT_TRUE(CreatePhoto::photo.isNull());
    EXPECT_TRUE(me->photo().isEmpty());
    // Without a photo the avatar falls back to the user's name.
    EXPECT_EQ(me->avatar(), me->name());
}

TEST_F(PhotoChange, ASelfieWithoutFaceShowsTheSheetOnTheNextFrame)
{
    // The picture does show a face, so it is the `false` passed with it that decides here, not a
    // detection.
    CreatePhoto::setPhoto(astronaut(), false);
    FunctionUtils::update();
    EXPECT_TRUE(sheets.isEmpty()) << "not while the selfie closes";
    // The sheet is deferred until the clock has moved, so an `update` at the same time must not
    // show it.
    clock.advance(1);
    FunctionUtils::update();
    EXPECT_EQ(sheets, QStringList{u"failAvatar"_s});
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(CreatePhoto::photo.isNull());
}

TEST_F(PhotoChange, AnAnswerForAnEarlierChangeIsDropped)
{
    CreatePhoto::setGalleryPhoto(astronaut());
    // Called before the event loop runs, so the answer for the first picture is still pending. The
    // deletion saves at once, which accounts for the single save.
    CreatePhoto::deleteProfilePhoto();
    EXPECT_EQ(saves, 1);
    // Gives the late answer time to arrive; the count would rise to 2 if it were accepted.
    QTest::qWait(200);
    EXPECT_EQ(saves, 1) << "the face found in the first picture saves nothing";
    EXPECT_TRUE(CreatePhoto::photo.isNull());
}

TEST_F(PhotoChange, AFailedUploadBringsTheOldAvatarBackPastTheCache)
{
    // Fixes the number used for the "nocache" parameter, so the whole address can be compared.
    zb::test::FixedRandom random({0.5});
    const QString before = me->avatar();
    CreatePhoto::setGalleryPhoto(astronaut());
    ASSERT_TRUE(settled());
    // The change itself already reported "buffer", so the list is emptied to leave only what the
    // failure reports.
    blocks.clear();
    CreatePhoto::uploadFailed(me.get());
    EXPECT_EQ(me->avatar(), before + u"?nocache=0.5"_s);
    EXPECT_EQ(me->photo(), u"https://img/old_7_640_480.jpg"_s);
    EXPECT_EQ(blocks, QStringList{u"photo"_s});
    EXPECT_FALSE(CreatePhoto::newAva);
    EXPECT_TRUE(CreatePhoto::photo.isNull());
}

TEST_F(PhotoChange, AFailedDeletionGivesThePhotoBack)
{
    const QString photo = me->photo();
    CreatePhoto::deleteProfilePhoto();
    ASSERT_TRUE(me->photo().isEmpty());
    CreatePhoto::uploadFailed(me.get());
    EXPECT_EQ(me->photo(), photo);
    // No random number is fixed here, so only the address up to the value is compared.
    EXPECT_TRUE(me->avatar().startsWith(u"https://img/old_7_100_100.jpg?nocache="_s))
        << me->avatar().toStdString();
}

TEST_F(PhotoChange, AFailedSocialPhotoIsLetGoQuietly)
{
    const QString before = me->avatar();
    CreatePhoto::setSignInPhoto(astronaut());
    ASSERT_TRUE(settled());
    blocks.clear();
    CreatePhoto::uploadFailed(me.get());
    // The address comes back unchanged, without the "nocache" parameter that a failed gallery
    // upload adds.
    EXPECT_EQ(me->avatar(), before);
    EXPECT_TRUE(sheets.isEmpty());
    EXPECT_FALSE(CreatePhoto::loadPhotoSocNet);
    EXPECT_FALSE(CreatePhoto::newAva);
}

// A phone's photo stored sideways with an EXIF orientation: turned upright before the face step.
QByteArray sidewaysJpeg(const QImage& upright)
{
    QTransform back;
    // The opposite of the right turn that the orientation tag asks for, so applying the tag
    // restores the picture.
    back.rotate(-90);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    upright.transformed(back).save(&buffer, "JPEG", 90);
    // APP1 "Exif": big-endian TIFF, one IFD entry, orientation (0x0112) = 6, turn right.
    const QByteArray tiff("MM\x00\x2A\x00\x00\x00\x08"
                          "\x00\x01"
                          "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
                          "\x00\x00\x00\x00",
                          26);
    // Lengths are given explicitly because the data holds zero bytes, at which a plain C string
    // would end.
    const QByteArray body = QByteArray("Exif\x00\x00", 6) + tiff;
    QByteArray app1("\xFF\xE1", 2);
    // The segment length counts its own two bytes but not the marker: 26 + 6 + 2 = 34, written
    // high byte first as 0x00 0x22.
    const int length = int(body.size()) + 2;
    app1 += char(length >> 8);
    app1 += char(length & 0xFF);
    app1 += body;
    // The segment goes directly after the two-byte start marker, ahead of the segments the encoder
    // wrote.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

TEST_F(PhotoChange, AnExifTurnedPhotoIsUprightForTheFaceStep)
{
    // Cut to a shape that is not square, so that a missing turn shows as 300 by 400.
    const QImage upright = astronaut().copy(0, 0, 400, 300);
    const Decoded decoded = decodePicture(sidewaysJpeg(upright), DecodeLimits{.upright = true});
    ASSERT_EQ(decoded.picture.size(), QSize(400, 300)) << decoded.error.toStdString();
    EXPECT_EQ(decodePicture(sidewaysJpeg(upright)).picture.size(), QSize(300, 400))
        << "left as stored unless asked";
    CreatePhoto::setGalleryPhoto(decoded.picture);
    ASSERT_TRUE(settled());
    EXPECT_EQ(saves, 1) << "the face was found: " << sheets.join(u',').toStdString();
}

} // namespace
