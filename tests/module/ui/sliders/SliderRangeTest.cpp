/*
 * Checks the arithmetic between thumb positions and values with no window or events, and the rule
 * that picks a switch's side on release. A SliderRange is filled with a width and two limits, then
 * asked for the value at a position or the position of a value. The tables fix the rounding at
 * single points, and the round trip test checks that the two directions agree over whole tracks.
 */
#include "module/ui/sliders/SliderRange.h"

#include "module/ui/sliders/Sliders.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace lumo;

namespace {

// The default width gives (318 - 48) / 27, ten pixels a year, once the two thumbs of 24 are taken
// off.
SliderRange ages(double width = 318)
{
    SliderRange r;
    r.width = width;
    r.minValue = 18;
    r.maxValue = 45;
    return r;
}

} // namespace

// left chooses which thumb is read, as the same x means different values for the two.
struct ReadCase {
    const char* name;
    bool left;
    double x;
    int value;
};
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class AgeSliderReads : public ::testing::TestWithParam<ReadCase> {};

// Width 318, 18..45: ten pixels per year.
TEST_P(AgeSliderReads, ThumbPositionGivesTheValue)
{
    const ReadCase& c = GetParam();
    const SliderRange r = ages();
    ASSERT_EQ(r.oneValueInPixel(), 10);
    EXPECT_EQ(c.left ? r.leftValue(c.x) : r.rightValue(c.x), c.value);
}

// The left thumb rounds up from 0: both 5 and 10 read 19, and 11 reads 20. The right one counts
// from 24, the space of the left thumb, and rounds down: 293 - 24 is 269, so 26 whole years and
// 44. The left one is held at 44, one below the maximum, even at the far end.
INSTANTIATE_TEST_SUITE_P(
    Rows, AgeSliderReads,
    ::testing::Values(ReadCase{"LeftAtTheStart", true, 0, 18}, ReadCase{"LeftAt5", true, 5, 19},
                      ReadCase{"LeftAt10", true, 10, 19}, ReadCase{"LeftAt11", true, 11, 20},
                      ReadCase{"LeftNeverReachesTheMaximum", true, 294, 44},
                      ReadCase{"RightAtTheEnd", false, 294, 45},
                      ReadCase{"RightAt293", false, 293, 44},
                      ReadCase{"RightAgainstTheLeftAtTheStart", false, 24, 18}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SliderRange, TheEndsPlaceAtTheEnds)
{
    const SliderRange r = ages();
    EXPECT_EQ(r.leftX(18), 0);
    EXPECT_EQ(r.rightX(45), 294);
}

// Needs a width above 48 and max above min, or there is no pixel size to test with.
struct TrackCase {
    const char* name;
    double width;
    int min, max;
};
void PrintTo(const TrackCase& c, std::ostream* os)
{
    *os << c.name;
}

class RoundTrip : public ::testing::TestWithParam<TrackCase> {};

// Every value placed reads back as itself, and every resting place of a thumb reads a value that
// is placed back onto the same value, so a saved selection survives setDefault, resizes and
// touches that leave a thumb where it is.
TEST_P(RoundTrip, PlacingAndReadingAgree)
{
    const TrackCase& c = GetParam();
    SliderRange r;
    r.width = c.width;
    r.minValue = c.min;
    r.maxValue = c.max;
    ASSERT_GT(r.oneValueInPixel(), 0);
    // Stops before the maximum, which the left thumb cannot read; the loop for the right thumb
    // includes it.
    for (int v = c.min; v < c.max; ++v)
        EXPECT_EQ(r.leftValue(r.leftX(v)), v) << "left " << v;
    for (int v = c.min; v <= c.max; ++v)
        EXPECT_EQ(r.rightValue(r.rightX(v)), v) << "right " << v;
    // Steps of a quarter are exact in binary, so x gathers no rounding error on the way.
    for (double x = 0; x <= r.width - r.thumb; x += 0.25) {
        const int l = r.leftValue(x);
        EXPECT_EQ(r.leftValue(r.leftX(l)), l) << "left at " << x;
        // The left thumb takes the first 24 pixels, so the right one cannot rest further left than
        // that.
        const double rx = std::max(x, r.thumb);
        const int m = r.rightValue(rx);
        EXPECT_EQ(r.rightValue(r.rightX(m)), m) << "right at " << rx;
    }
}

// Uneven sizes are the hard rows: 252 / 27 gives about 9.33 pixels a value, and 72 / 100 gives
// less than one, so several values share a pixel.
INSTANTIATE_TEST_SUITE_P(Rows, RoundTrip,
                         ::testing::Values(TrackCase{"Ages", 318, 18, 45},
                                           TrackCase{"AgesUnevenPixels", 300, 18, 45},
                                           TrackCase{"HundredOnANarrowTrack", 120, 0, 100},
                                           TrackCase{"Negative", 200, -10, 10},
                                           TrackCase{"OneStep", 100, 3, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// A track without room or a range without steps gives no pixel size and only the ends.
TEST(SliderRange, DegenerateTracksStayFinite)
{
    // 48 is exactly two thumbs, which leaves nothing between them. The ranges are a normal one,
    // one with equal limits and one with the limits swapped.
    for (double width : {0.0, 10.0, 48.0}) {
        for (auto [min, max] : {std::pair{18, 45}, std::pair{5, 5}, std::pair{9, 3}}) {
            SliderRange r;
            r.width = width;
            r.minValue = min;
            r.maxValue = max;
            EXPECT_EQ(r.oneValueInPixel(), 0);
            EXPECT_FALSE(std::isnan(r.leftX(min + 1)));
            EXPECT_FALSE(std::isnan(r.rightX(min + 1)));
            // With no pixel size the position has no effect: the left thumb reads minValue and the
            // right one maxValue, even for 9 and 3.
            EXPECT_EQ(r.leftValue(7), min);
            EXPECT_EQ(r.rightValue(7), max);
        }
    }
}

// on is the side the switch should go to, not whether it changes.
struct ReleaseCase {
    const char* name;
    bool dragged;
    double x;
    bool on;
};
void PrintTo(const ReleaseCase& c, std::ostream* os)
{
    *os << c.name;
}

class SwitchRelease : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(SwitchRelease, DecidesTheSide)
{
    const ReleaseCase& c = GetParam();
    // 40 is the switch's width, so the thumb travels 20 and the middle is at 10.
    EXPECT_EQ(SliderOneButton::releaseTurnsOn(c.dragged, c.x, 40), c.on);
}

// A tap turns on only from rest at 0, so one at 7 goes off. A drag goes by position: 10 is still
// off, 11 is on.
INSTANTIATE_TEST_SUITE_P(Rows, SwitchRelease,
                         ::testing::Values(ReleaseCase{"TapWhenOff", false, 0, true},
                                           ReleaseCase{"TapWhenOn", false, 20, false},
                                           ReleaseCase{"TapMidway", false, 7, false},
                                           ReleaseCase{"DragTo10", true, 10, false},
                                           ReleaseCase{"DragTo11", true, 11, true},
                                           ReleaseCase{"DragToTheLeftEnd", true, 0, false},
                                           ReleaseCase{"DragToTheRightEnd", true, 20, true}),
                         [](const auto& info) { return std::string(info.param.name); });
