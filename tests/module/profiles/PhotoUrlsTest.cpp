/*
 * Checks how photo addresses are taken apart and rebuilt. An address can end in the picture's
 * width and height, such as _1000_750.jpg; the code under test reads that pair, derives
 * proportions from it and swaps it for a smaller size or the square avatar. The choice of size
 * depends on the size asked for, the picture's shape and the global resolution setting. Settings
 * are shared, so the fixture resets module state around each test.
 */
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/profiles/photos/UserPhotos.h"
#include "module/users/User.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace lumo;
using namespace Qt::StringLiterals;

namespace {

class PhotoUrls : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetModuleState();
        // Set after the reset, which could otherwise undo it. Rebuilt addresses take their scheme
        // from here, and the row with an http address relies on that.
        Settings::protocol = u"https"_s;
    }
    void TearDown() override { resetModuleState(); }

    // The name matters because a user without a photo gets it back in place of an address.
    UserPtr user(const QString& photo)
    {
        UserPtr u = User::make(QString(32, u'a'));
        u->setName(u"Mira"_s);
        u->setPhoto(photo);
        return u;
    }
};

struct BestCase {
    const char* name;
    QString photo;
    int size;
    QString resolution;
    bool nullIfNoPhoto;
    QString expected; // "<avatar>" for the user's avatar
};

class BestSize : public PhotoUrls, public ::testing::WithParamInterface<BestCase> {};

TEST_P(BestSize, PicksTheBucketOfTheScreensSize)
{
    const BestCase& c = GetParam();
    Settings::RESOLUTION = c.resolution;
    const UserPtr u = user(c.photo);
    // The avatar is asked from the user itself, so the row checks that both agree without fixing
    // what the avatar looks like.
    const QString expected = c.expected == u"<avatar>"_s ? u->avatar() : c.expected;
    EXPECT_EQ(UserPhotos::getBestSizeURL(u.get(), c.size, true, c.nullIfNoPhoto), expected);
}

const QString kHost = u"https://img.example/ph/"_s;

// The longer side is brought to 200 or 400 and the other follows: 1000 x 750 becomes 400 x 300 or
// 200 x 150, and 750 x 1000 becomes 150 x 200. An ask of 150 gives 200 at the small resolution but
// 400 at the middle one. A picture already within its bucket, or an ask above 400, keeps its
// address.
INSTANTIATE_TEST_SUITE_P(
    Rows, BestSize,
    ::testing::Values(
        BestCase{"LargeDoublesTo400", kHost + u"k1_1000_750.jpg"_s, 200, Resolution::LARGE, false,
                 kHost + u"k1_400_300.jpg"_s},
        BestCase{"SmallerThanBucketStays", kHost + u"k1_300_400.jpg"_s, 300, Resolution::SMALL,
                 false, kHost + u"k1_300_400.jpg"_s},
        BestCase{"MiddleSquareTo400", kHost + u"k1_1000_1000.jpg"_s, 150, Resolution::MIDDLE, false,
                 kHost + u"k1_400_400.jpg"_s},
        BestCase{"Above400NoLimit", kHost + u"k1_1000_750.jpg"_s, 500, Resolution::SMALL, false,
                 kHost + u"k1_1000_750.jpg"_s},
        BestCase{"PortraitTallSideIsTheBucket", kHost + u"k1_750_1000.jpg"_s, 150,
                 Resolution::SMALL, false, kHost + u"k1_150_200.jpg"_s},
        BestCase{"SmallAskGivesTheAvatar", kHost + u"k1_1000_750.jpg"_s, 60, Resolution::MIDDLE,
                 false, kHost + u"k1_100_100.jpg"_s},
        BestCase{"NoPhotoNullWanted", QString(), 300, Resolution::SMALL, true, QString()},
        BestCase{"NoPhotoGivesTheName", QString(), 300, Resolution::SMALL, false, u"Mira"_s},
        BestCase{"SingleUnderscoreIsNoSize", kHost + u"k1_photo.jpg"_s, 300, Resolution::SMALL,
                 true, QString()},
        BestCase{"SingleUnderscoreAvatarFallback", kHost + u"k1_photo.jpg"_s, 300,
                 Resolution::SMALL, false, u"<avatar>"_s},
        // The size is read from the end: a base holding "_" keeps every character.
        BestCase{"BaseWithUnderscores", kHost + u"john_smith_2_1000_750.jpg"_s, 200,
                 Resolution::SMALL, false, kHost + u"john_smith_2_200_150.jpg"_s},
        BestCase{"FolderAndHostWithUnderscores",
                 u"https://img_2.example/user_photos/k1_1000_750.jpg"_s, 200, Resolution::SMALL,
                 false, u"https://img_2.example/user_photos/k1_200_150.jpg"_s},
        BestCase{"QueryKept", kHost + u"k1_1000_750.jpg?v=a_b"_s, 200, Resolution::SMALL, false,
                 kHost + u"k1_200_150.jpg?v=a_b"_s},
        BestCase{"SchemeReplaced", u"http://img.example/ph/k1_1000_750.jpg"_s, 200,
                 Resolution::SMALL, false, kHost + u"k1_200_150.jpg"_s},
        BestCase{"NotANumberIsNoSize", kHost + u"k1_big_wide.jpg"_s, 300, Resolution::SMALL, true,
                 QString()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhotoUrls, NoUserIsNone)
{
    EXPECT_TRUE(UserPhotos::getBestSizeURL(nullptr, 300).isNull());
}

TEST_F(PhotoUrls, WithoutByResTheSizeIsTaken)
{
    // With the resolution applied this ask would give 400 x 300, as in the first row above;
    // ignoring it leaves 200 x 150.
    Settings::RESOLUTION = Resolution::LARGE;
    const UserPtr u = user(kHost + u"k1_1000_750.jpg"_s);
    EXPECT_EQ(UserPhotos::getBestSizeURL(u.get(), 200, false), kHost + u"k1_200_150.jpg"_s);
}

struct ShapeCase {
    const char* name;
    QString url;
    QSize size;
    double proportions; // NaN when the address names no size
    QString avatar;
};

class Shape : public PhotoUrls, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(Shape, SizeProportionsAndAvatarComeFromTheEnd)
{
    const ShapeCase& c = GetParam();
    EXPECT_EQ(UserPhotos::getPhotoSize(c.url), QRect(QPoint(0, 0), c.size));
    // Proportions are height over width: 750 / 1000 and 480 / 640 both give 0.75.
    const double p = Photo::getProportionsByURL(c.url);
    // NaN is unequal to everything, itself included, so it needs a branch of its own.
    if (std::isnan(c.proportions))
        EXPECT_TRUE(std::isnan(p)) << p;
    else
        EXPECT_DOUBLE_EQ(p, c.proportions);
    EXPECT_EQ(UserPhotos::getAvatar(c.url), c.avatar);
}

// Without a dot the width is still read but the height comes out as 0, and the proportions are
// NaN, not 0 / 1000. The avatar needs only the part before the size pair, so it is built even
// then, and it ends in .jpg whatever the photo's extension was. Underscores before the last slash
// do not count as a size.
INSTANTIATE_TEST_SUITE_P(
    Rows, Shape,
    ::testing::Values(ShapeCase{"Landscape",
                                kHost + u"k1_1000_750.jpg"_s,
                                {1000, 750},
                                0.75,
                                kHost + u"k1_100_100.jpg"_s},
                      ShapeCase{"PngAvatarIsJpeg",
                                kHost + u"k1_1000_750.png"_s,
                                {1000, 750},
                                0.75,
                                kHost + u"k1_100_100.jpg"_s},
                      ShapeCase{"NoDotHeightZero",
                                kHost + u"k1_1000_750"_s,
                                {1000, 0},
                                NAN,
                                kHost + u"k1_100_100.jpg"_s},
                      ShapeCase{"BaseWithUnderscore",
                                kHost + u"a_b_640_480.jpg"_s,
                                {640, 480},
                                0.75,
                                kHost + u"a_b_100_100.jpg"_s},
                      ShapeCase{
                          "SingleUnderscore", kHost + u"k1_photo.jpg"_s, {0, 0}, NAN, QString()},
                      ShapeCase{"UnderscoresOnlyInTheFolder",
                                u"https://img.example/a_b_c/photo.jpg"_s,
                                {0, 0},
                                NAN,
                                QString()},
                      ShapeCase{"Empty", QString(), {0, 0}, NAN, QString()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhotoUrls, DeletingLeavesTheLetterAvatar)
{
    const UserPtr u = user(kHost + u"k1_1000_750.jpg"_s);
    // Without this check the test would also pass if the avatar had been the name from the start.
    ASSERT_NE(u->avatar(), u->name());
    Photo::deletePhoto(u.get());
    EXPECT_TRUE(u->photo().isEmpty());
    EXPECT_EQ(u->avatar(), u"Mira"_s);
    EXPECT_EQ(UserPhotos::getBestSizeURL(u.get(), 400), u"Mira"_s);
}

} // namespace
