#include "module/ui/scroll/EasedScroll.h"

#include "module/ui/scroll/CustomVScrollBar.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

using namespace lumo;

namespace {

EasedScroll::Range range(double content, double view)
{
    return {content, view, 0, std::max(0.0, content - view)};
}

// Steps a run to its end; the positions it set.
std::vector<int> runOut(EasedScroll& s, int limit = 1000)
{
    std::vector<int> ys;
    int y = 0;
    while (s.step(&y)) {
        ys.push_back(y);
        if (int(ys.size()) > limit)
            break;
    }
    return ys;
}

} // namespace

struct TierCase {
    const char* name;
    double distance;
    double speed;
    int steps;
};
void PrintTo(const TierCase& c, std::ostream* os)
{
    *os << c.name;
}

class SpeedTiers : public ::testing::TestWithParam<TierCase> {};

// A run from the top of a long list down by `distance` sets the position as many times as the
// tier gives, and the last one lands on the ease's final truncated value.
TEST_P(SpeedTiers, DistanceGivesSpeedAndSteps)
{
    const TierCase& c = GetParam();
    EXPECT_EQ(EasedScroll::speedFor(c.distance), c.speed);
    EasedScroll s;
    s.smoothScroll(-c.distance, 0, range(10000, 500), false);
    EXPECT_EQ(s.speed, c.speed);
    EXPECT_EQ(s.percent, 0);
    const std::vector<int> ys = runOut(s);
    EXPECT_EQ(int(ys.size()), c.steps);
    ASSERT_FALSE(ys.empty());
    EXPECT_EQ(ys.front(), 0);
    for (size_t i = 1; i < ys.size(); ++i)
        EXPECT_GE(ys[i], ys[i - 1]) << "step " << i;
    EXPECT_LE(ys.back(), c.distance);
    EXPECT_GE(ys.back(), c.distance - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SpeedTiers,
    ::testing::Values(TierCase{"Short", 20, 0.06, 17}, TierCase{"Exactly400", 400, 0.06, 17},
                      TierCase{"Above400", 401, 0.05, 20}, TierCase{"Exactly800", 800, 0.05, 20},
                      TierCase{"Above800", 801, 0.04, 25}, TierCase{"Exactly1200", 1200, 0.04, 25},
                      TierCase{"Above1200", 1201, 0.03, 34}, TierCase{"Long", 5000, 0.03, 34}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EasedScroll, EaseIsCubicOutAndTruncates)
{
    // 1 - (1 - 0.5)^3 = 0.875 of the way.
    EXPECT_EQ(EasedScroll::easedY(100, 200, 0.5), 187);
    EXPECT_EQ(EasedScroll::easedY(200, 100, 0.5), 112);
    EXPECT_EQ(EasedScroll::easedY(0, 60, 0.96), 59);
    EXPECT_EQ(EasedScroll::easedY(0, 60, 0), 0);
}

struct ClampCase {
    const char* name;
    double position, step, content, view;
    double endY;
};
void PrintTo(const ClampCase& c, std::ostream* os)
{
    *os << c.name;
}

class TargetClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(TargetClamp, TargetStaysInsideTheContent)
{
    const ClampCase& c = GetParam();
    EasedScroll s;
    s.smoothScroll(c.step, c.position, range(c.content, c.view), false);
    EXPECT_EQ(s.endY, c.endY);
    for (int y : runOut(s)) {
        EXPECT_GE(y, 0);
        EXPECT_LE(y, std::max(0.0, c.content - c.view));
    }
    EXPECT_TRUE(s.finished());
}

INSTANTIATE_TEST_SUITE_P(Rows, TargetClamp,
                         ::testing::Values(ClampCase{"UpAtTheTop", 0, 60, 2000, 200, 0},
                                           ClampCase{"UpPastTheTop", 30, 60, 2000, 200, 0},
                                           ClampCase{"DownPastTheEnd", 1780, -60, 2000, 200, 1800},
                                           ClampCase{"DownAtTheEnd", 1800, -60, 2000, 200, 1800},
                                           ClampCase{"HugeStepDown", 0, -2e7, 2000, 200, 1800},
                                           ClampCase{"HugeStepUp", 900, 2e7, 2000, 200, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EasedScroll, TheBarsOwnBoundsClampToo)
{
    EasedScroll s;
    s.smoothScroll(-600, 100, {2000, 200, 50, 300}, false);
    EXPECT_EQ(s.endY, 300);
    s = EasedScroll();
    s.smoothScroll(600, 100, {2000, 200, 50, 300}, false);
    EXPECT_EQ(s.endY, 50);
}

// Steps in the same direction during a run move the target on and keep the position going
// from where it is.
TEST(EasedScroll, SameDirectionExtendsTheTargetWithoutAJump)
{
    EasedScroll s;
    s.smoothScroll(-60, 0, range(2000, 200), false);
    int y = 0;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(s.step(&y));
    const int before = y;
    s.smoothScroll(-60, before, range(2000, 200), true);
    EXPECT_EQ(s.startY, 0);
    EXPECT_EQ(s.endY, 120);
    // The inverse puts the new run through the current position.
    EXPECT_NEAR(EasedScroll::easedY(s.startY, s.endY, s.percent), before, 1);
    ASSERT_TRUE(s.step(&y));
    // Positions are whole units, so the step may sit one unit behind the inverse's point.
    EXPECT_GE(y, before - 1);
    EXPECT_LE(y - before, 2);
    const std::vector<int> rest = runOut(s);
    EXPECT_GE(rest.back(), 119);
}

struct ReverseCase {
    const char* name;
    double reverse; // units, positive towards the top
    double endY;
    bool turnsBack;
};
void PrintTo(const ReverseCase& c, std::ostream* os)
{
    *os << c.name;
}

class Reversal : public ::testing::TestWithParam<ReverseCase> {};

// A run down from 0 to 400, reversed a few frames in: the new run starts where the viewport is,
// its target is the old target minus the new step.
TEST_P(Reversal, RestartsFromThePosition)
{
    const ReverseCase& c = GetParam();
    EasedScroll s;
    s.smoothScroll(-400, 0, range(5000, 500), false);
    int y = 0;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(s.step(&y));
    s.smoothScroll(c.reverse, y, range(5000, 500), true);
    EXPECT_TRUE(s.direction);
    EXPECT_EQ(s.startY, y);
    EXPECT_EQ(s.endY, c.endY);
    EXPECT_EQ(s.percent, 0);
    const std::vector<int> ys = runOut(s);
    ASSERT_FALSE(ys.empty());
    if (c.turnsBack)
        EXPECT_LT(ys.back(), y);
    else
        EXPECT_GT(ys.back(), y);
}

INSTANTIATE_TEST_SUITE_P(Rows, Reversal,
                         ::testing::Values(ReverseCase{"SmallOnlyShortens", 100, 300, false},
                                           ReverseCase{"LargeTurnsBack", 380, 20, true},
                                           ReverseCase{"PastTheTopStopsAtZero", 900, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EasedScroll, DirectionSurvivesBetweenRuns)
{
    EasedScroll s;
    s.smoothScroll(-60, 0, range(2000, 200), false);
    runOut(s);
    EXPECT_FALSE(s.direction);
    s.smoothScroll(-60, 59, range(2000, 200), false);
    EXPECT_FALSE(s.direction);
    EXPECT_EQ(s.startY, 59);
}

// The content shrank under a run, so the clamped target lies behind the position: the inverse
// of the ease has no real value there. The run restarts from the position, stays finite and
// ends on the new target.
TEST(EasedScroll, TargetBehindThePositionNeverGivesNaN)
{
    EasedScroll s;
    s.smoothScroll(-600, 0, range(3000, 200), false);
    int y = 0;
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(s.step(&y));
    ASSERT_GT(y, 300);
    s.smoothScroll(-60, y, range(500, 200), true);
    EXPECT_EQ(s.endY, 300);
    EXPECT_FALSE(std::isnan(s.percent));
    EXPECT_EQ(s.startY, y);
    const std::vector<int> ys = runOut(s, 100);
    ASSERT_LE(ys.size(), 40u);
    EXPECT_TRUE(s.finished());
    EXPECT_NEAR(ys.back(), 300, 1);
}

TEST(EasedScroll, CancelEndsTheRunAtTheNextStep)
{
    EasedScroll s;
    s.smoothScroll(-600, 0, range(3000, 200), false);
    int y = 0;
    ASSERT_TRUE(s.step(&y));
    s.cancel();
    EXPECT_FALSE(s.step(&y));
}

TEST(BridgeState, OnlyTheForwardingStateIgnoresPlatformWheels)
{
    EXPECT_TRUE(CustomVScrollBar::takesPlatformWheel(0));
    EXPECT_TRUE(CustomVScrollBar::takesPlatformWheel(1));
    EXPECT_FALSE(CustomVScrollBar::takesPlatformWheel(2));
}
