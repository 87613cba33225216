#include "launcher/splash/BusyIndicator.h"

#include "launcher/splash/NoltPreloader.h"

#include <cmath>
#include <numbers>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace zb::launcher::splash {
namespace {

using Frame = BusyIndicator::Frame;

struct StepCase {
    const char* name;
    int frames; // stepped from the first state
    Frame frame;
};
void PrintTo(const StepCase& c, std::ostream* os)
{
    *os << c.name;
}

class Steps : public ::testing::TestWithParam<StepCase> {};

TEST_P(Steps, ArcGrowsFifteenFramesThenShrinksFifteenTurningFaster)
{
    const StepCase& c = GetParam();
    Frame f;
    for (int i = 0; i < c.frames; ++i)
        f = BusyIndicator::nextFrame(f);
    EXPECT_EQ(f.start, c.frame.start);
    EXPECT_EQ(f.sweep, c.frame.sweep);
    EXPECT_EQ(f.growing, c.frame.growing);
}

INSTANTIATE_TEST_SUITE_P(
    Cycle, Steps,
    ::testing::Values(StepCase{"First", 0, {0, 20, true}}, StepCase{"OneFrame", 1, {10, 40, true}},
                      StepCase{"LastGrowing", 14, {140, 300, true}},
                      StepCase{"Longest", 15, {150, 320, false}},
                      StepCase{"FirstShrinking", 16, {180, 300, false}},
                      StepCase{"Shortest", 30, {240, 20, true}},
                      StepCase{"SecondCycleGrows", 31, {250, 40, true}},
                      StepCase{"WrapsPast360", 45, {30, 320, false}},
                      StepCase{"TwoCycles", 60, {120, 20, true}},
                      StepCase{"ThreeCyclesComeBackToTheStart", 90, {0, 20, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArcPoints, OneAWholeDegreeFromTheStartTurningClockwise)
{
    const QPolygonF points = BusyIndicator::arcPoints({90, 181, true}, 18);
    ASSERT_EQ(points.size(), 181);
    // 90 degrees is straight down on screen; 180 is to the left of the centre (18, 18).
    EXPECT_NEAR(points.front().x(), 18, 1e-9);
    EXPECT_NEAR(points.front().y(), 36, 1e-9);
    EXPECT_NEAR(points[90].x(), 0, 1e-9);
    EXPECT_NEAR(points[90].y(), 18, 1e-9);
    EXPECT_NEAR(points.back().x(), 18, 1e-9);
    EXPECT_NEAR(points.back().y(), 0, 1e-9);
    EXPECT_TRUE(BusyIndicator::arcPoints({0, 0, true}, 18).isEmpty());
}

TEST(SpinnerStep, TakesTheSplashScaleAsItsRadius)
{
    for (const double scale : {1.0, 1.5, 2.0, 3.0, 4.0}) {
        NoltPreloader::scaleMode = scale;
        BusyIndicator spinner;
        EXPECT_EQ(spinner.radius, 18);
        EXPECT_EQ(spinner.thickness, 3);
        EXPECT_EQ(spinner.color, QColor(0xFF9900));
        spinner.step();
        EXPECT_EQ(spinner.radius, std::lround(18 * scale));
        EXPECT_EQ(spinner.size(), QSizeF(36 * scale, 36 * scale));
        EXPECT_EQ(spinner.frame(), BusyIndicator::nextFrame({}));
    }
    NoltPreloader::scaleMode = 1;
}

// How many steps lie between the first state and `f` (the states repeat every 90 frames).
int stepsTo(const Frame& f)
{
    Frame g;
    for (int n = 0; n < 90; ++n, g = BusyIndicator::nextFrame(g)) {
        if (g == f)
            return n;
    }
    return -1;
}

class SpinnerInWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        NoltPreloader::scaleMode = 1;
        window.setColor(Qt::white);
        window.resize(80, 80);
        spinner = new BusyIndicator(window.contentItem());
        spinner->setPosition({20, 20});
        window.show();
    }

    QQuickWindow window;
    BusyIndicator* spinner = nullptr;
};

TEST_F(SpinnerInWindow, MovesOneStepForEveryFrameTheWindowShows)
{
    int swapped = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++swapped; });
    QElapsedTimer bound;
    bound.start();
    while (swapped < 20 && bound.elapsed() < 10000)
        QGuiApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_GE(swapped, 20) << "the spinner does not keep its window drawing";
    const int steps = stepsTo(spinner->frame());
    // The frame under way may have stepped and not swapped yet.
    EXPECT_GE(steps, swapped);
    EXPECT_LE(steps, swapped + 1);
}

TEST_F(SpinnerInWindow, DrawsItsArcClockwiseInOrange)
{
    const QImage shot = window.grabWindow();
    ASSERT_FALSE(shot.isNull());
    const Frame f = spinner->frame();
    ASSERT_GE(f.sweep, 40);
    const int r = spinner->radius;
    auto at = [&](double degrees) {
        const double a = degrees * std::numbers::pi / 180;
        return shot.pixelColor(int(std::floor(20 + r + r * std::cos(a))),
                               int(std::floor(20 + r + r * std::sin(a))));
    };
    const double middle = f.start + f.sweep / 2.0;
    EXPECT_EQ(at(middle), QColor(0xFF9900)) << f.start << "+" << f.sweep;
    // The middle of the gap stays clear.
    EXPECT_EQ(at(middle + 180), QColor(Qt::white)) << f.start << "+" << f.sweep;
}

} // namespace
} // namespace zb::launcher::splash
