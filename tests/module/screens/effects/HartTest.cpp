// The level hearts: one picture per level and size class, cached; the item's level and
// offline look.
#include "module/screens/effects/Hart.h"

#include "module/core/ModuleState.h"
#include "module/core/Settings.h"

#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace lumo;

namespace {

// The tests write the global Settings::RESOLUTION and fill a static picture cache, so module state
// is reset on both sides of each test.
class HartTest : public ::testing::Test {
protected:
    HartTest() { resetModuleState(); }
    ~HartTest() override { resetModuleState(); }
};

struct SourceRow {
    const char* name;
    const char* sizeClass;
    int level;
    QSize size; // empty: no picture
};
void PrintTo(const SourceRow& r, std::ostream* os)
{
    *os << r.name;
}

class HartSource : public HartTest, public ::testing::WithParamInterface<SourceRow> {};

// getHartSource takes only the level and reads the size class from the settings, so the class has
// to be set before the call.
TEST_P(HartSource, PictureOfTheLevelInTheSizeClass)
{
    Settings::RESOLUTION = QString::fromLatin1(GetParam().sizeClass);
    const QImage* heart = Hart::getHartSource(GetParam().level);
    // A default QSize is -1 x -1, which counts as empty, so rows with {} expect a null pointer.
    if (GetParam().size.isEmpty()) {
        EXPECT_EQ(heart, nullptr);
        return;
    }
    ASSERT_NE(heart, nullptr);
    EXPECT_EQ(heart->size(), GetParam().size);
    // Compares addresses, not pixels: a second call must return the very same image.
    EXPECT_EQ(Hart::getHartSource(GetParam().level), heart) << "decoded once, then cached";
    EXPECT_GT(qAlpha(heart->pixel(heart->width() / 2, heart->height() / 2)), 200)
        << "the heart fills its middle";
    EXPECT_EQ(qAlpha(heart->pixel(0, 0)), 0) << "and leaves its corners clear";
}

// Levels 0 to 24 have pictures, and the rows test both ends and one step beyond each. The sizes
// are 27 x 24 times 1, 1.5 and 2, with 40.5 rounded up to 41.
INSTANTIATE_TEST_SUITE_P(Rows, HartSource,
                         ::testing::Values(SourceRow{"LowestSmall", "s", 0, {27, 24}},
                                           SourceRow{"ThreeMiddle", "m", 3, {41, 36}},
                                           SourceRow{"HighestLarge", "l", 24, {54, 48}},
                                           SourceRow{"AboveTheTopHasNone", "s", 25, {}},
                                           SourceRow{"BelowZeroHasNone", "m", -1, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HartTest, EachLevelAndClassIsItsOwnPicture)
{
    EXPECT_EQ(Hart::pictureName(3, QStringLiteral("s")), u"hart3_s");
    Settings::RESOLUTION = QStringLiteral("s");
    const QImage* three = Hart::getHartSource(3);
    const QImage* four = Hart::getHartSource(4);
    ASSERT_TRUE(three && four);
    // Compares the pixels, so two levels sharing one drawing would fail. The check after the class
    // change compares addresses instead.
    EXPECT_NE(*three, *four);
    Settings::RESOLUTION = QStringLiteral("l");
    EXPECT_NE(Hart::getHartSource(3), three);
}

// A new heart has level -1, which has no picture, but already reports the small class's size, so a
// layout can reserve room for it.
TEST_F(HartTest, LevelChangesOnlyWhenDifferent)
{
    Hart hart;
    EXPECT_EQ(hart.lvl(), -1);
    EXPECT_EQ(hart.picture(), nullptr);
    EXPECT_TRUE(hart.online());
    EXPECT_EQ(hart.implicitWidth(), 27);
    EXPECT_EQ(hart.implicitHeight(), 24);
    QSignalSpy changed(&hart, &Hart::lvlChanged);
    hart.setLvl(5);
    hart.setLvl(5);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(hart.picture(), Hart::getHartSource(5));
    hart.setLvl(30);
    EXPECT_EQ(hart.picture(), nullptr) << "a level without a picture leaves it empty";
}

// Going offline twice must install the filter and signal once. Coming back online is the second
// change.
TEST_F(HartTest, OfflineFilterSetOnceAndRemoved)
{
    Hart hart;
    hart.setLvl(2);
    QSignalSpy changed(&hart, &Hart::onlineChanged);
    hart.setOnline(false);
    hart.setOnline(false);
    EXPECT_EQ(hart.filterSetCount(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(hart.online());
    hart.setOnline(true);
    EXPECT_TRUE(hart.online());
    EXPECT_EQ(changed.count(), 2);
}

// A pure red pixel shows the red weight alone: 78.69 rounds to 79 in all three channels, while the
// alpha of 127.5 is cut to 127.
TEST_F(HartTest, OfflineIsGreyAtHalfAlpha)
{
    QImage red(1, 1, QImage::Format_ARGB32);
    red.setPixel(0, 0, qRgba(255, 0, 0, 255));
    const QRgb out = Hart::offlineFilter(red).pixel(0, 0);
    EXPECT_EQ(qRed(out), 79); // 0.3086 x 255
    EXPECT_EQ(qGreen(out), 79);
    EXPECT_EQ(qBlue(out), 79);
    EXPECT_EQ(qAlpha(out), 127);
}

// Paints straight into an image, without a window, and measures the columns that were touched. The
// heart is 27 wide, so its left edge belongs at (81 - 27) / 2 = 27 and its last column at 53.
TEST_F(HartTest, DrawnLetterboxedWithoutDistortion)
{
    Settings::RESOLUTION = QStringLiteral("s");
    Hart hart;
    hart.setSize(QSizeF(81, 24)); // three hearts wide: the heart keeps its shape in the middle
    hart.setLvl(7);
    QImage shot(81, 24, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    QPainter p(&shot);
    hart.paint(&p);
    // The painter has to finish before the image is read.
    p.end();
    // Start values outside the picture on the opposite sides, so the first painted pixel replaces
    // both.
    int left = 81, right = -1;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 81; ++x)
            if (qAlpha(shot.pixel(x, y)) > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GE(left, 27);
    EXPECT_LE(right, 54);
    // Catches an empty picture: with nothing painted, left stays 81 and right -1, which would pass
    // the two checks above.
    EXPECT_GT(right - left, 20);
}

} // namespace
