#include "platform/media/CameraPhoto.h"

#include <gtest/gtest.h>

using namespace zb::media;
using namespace Qt::StringLiterals;

namespace {

// The photo camera is the first front camera, else the first camera, and none on a device
// without cameras.
TEST(CameraPhoto, PicksTheFirstFrontCamera)
{
    const struct {
        const char* name;
        std::vector<CameraInfo> cameras;
        int index;
    } rows[] = {
        {"none", {}, -1},
        {"back only", {{u"b"_s, u"back"_s, 90}}, 0},
        {"back then front",
         {{u"b"_s, u"back"_s, 90}, {u"f"_s, u"front"_s, 270}, {u"f2"_s, u"front"_s, 0}},
         1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(photoCameraIndex(SyntheticCameras(r.cameras)), r.index) << r.name;
}

TEST(CameraPhoto, TakesOnePictureInTheSizeAskedFor)
{
    const SyntheticCameras cameras({{u"f"_s, u"front"_s, 0}});
    const auto photo = takePhoto(cameras, 0, {480, 360});
    ASSERT_TRUE(photo) << photo.error().message.toStdString();
    EXPECT_EQ(photo->size(), QSize(480, 360));
    // The synthetic picture is a pattern, not a blank.
    EXPECT_NE(photo->pixel(0, 0), photo->pixel(240, 180));
}

TEST(CameraPhoto, NoCameraOrNoSizeIsAnError)
{
    const SyntheticCameras none({});
    const auto missing = takePhoto(none, 0);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ErrorCode::Device);
    const SyntheticCameras one({{u"f"_s, u"front"_s, 0}});
    const auto empty = takePhoto(one, 0, {0, 0});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().code, ErrorCode::BadSize);
}

} // namespace
