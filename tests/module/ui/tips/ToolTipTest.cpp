// The tooltip: kept on the screen at every edge, shown and moved by the manager from real
// mouse moves, left to components that drive their own, and its text.
#include "TipFixture.h"

#include <cmath>

namespace {

// ---- Screen clamp -------------------------------------------------------------------------------

enum class Edge { Keep, Low, High };
// One request to move the tooltip and what should become of it on each axis: Keep expects the
// requested coordinate unchanged, Low expects 0, and High expects a value worked out in the test
// from the tooltip's measured size.
struct ClampCase {
    const char* name;
    double scale;
    double x, y; // asked for, pixels
    Edge ex, ey;
};
// GoogleTest finds this by argument lookup and prints the case name in a failure message instead
// of the raw bytes of the struct.
void PrintTo(const ClampCase& c, std::ostream* os)
{
    *os << c.name;
}

class Clamp : public TipFixture, public ::testing::WithParamInterface<ClampCase> {};

// The expected High position uses the tooltip's own width and height, since these depend on the
// font and the scale. BottomAtScale2 asks for y 590 on a screen 600 pixels high and expects 600 -
// h - 40.
TEST_P(Clamp, KeepsTheTooltipOnTheScreen)
{
    const ClampCase& c = GetParam();
    ASSERT_TRUE(makeApp(400, 300, c.scale));
    ToolTip t(app);
    t.setText(QStringLiteral("Send a gift"));
    ASSERT_TRUE(t.initialized());
    const double w = t.width(), h = t.height(), s = c.scale;
    ASSERT_GT(w, 0);
    // The screen is measured in pixels, so 400 x 300 points at scale 2 give 800 x 600. The
    // expected edges below rest on this, hence the assertion.
    ASSERT_EQ(t.screen(), QRectF(0, 0, 400 * s, 300 * s));
    t.move(c.x, c.y);
    const double ex = c.ex == Edge::Low ? 0 : c.ex == Edge::High ? 400 * s - w : c.x;
    // At the bottom it stands a further 20 above the edge.
    const double ey = c.ey == Edge::Low ? 0 : c.ey == Edge::High ? 300 * s - h - 20 * s : c.y;
    EXPECT_DOUBLE_EQ(t.x(), ex);
    EXPECT_DOUBLE_EQ(t.y(), ey);
}

// The High cases ask for a spot only a few pixels inside the far edge, so it is the tooltip's size
// that pushes it over: at x 395 of 400, anything wider than 5 has to move left.
INSTANTIATE_TEST_SUITE_P(
    Edges, Clamp,
    ::testing::Values(ClampCase{"Middle", 1, 120, 100, Edge::Keep, Edge::Keep},
                      ClampCase{"Left", 1, -5, 100, Edge::Low, Edge::Keep},
                      ClampCase{"Right", 1, 395, 100, Edge::High, Edge::Keep},
                      ClampCase{"Top", 1, 120, -1, Edge::Keep, Edge::Low},
                      ClampCase{"Bottom", 1, 120, 295, Edge::Keep, Edge::High},
                      ClampCase{"BottomRight", 1, 399, 299, Edge::High, Edge::High},
                      ClampCase{"TopLeft", 1, -40, -40, Edge::Low, Edge::Low},
                      ClampCase{"RightAtScale2", 2, 790, 200, Edge::High, Edge::Keep},
                      ClampCase{"BottomAtScale2", 2, 200, 590, Edge::Keep, Edge::High},
                      ClampCase{"BottomRightAtScale1_5", 1.5, 599, 449, Edge::High, Edge::High}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TipFixture, BeforeItIsInitialisedAPositionIsUsedUnchanged)
{
    // Without a parent the tooltip has no size or screen to clamp against, so even negative
    // coordinates must be kept as given.
    ToolTip t; // no engine yet, so no skin
    EXPECT_FALSE(t.initialized());
    t.move(-50, -60);
    EXPECT_EQ(t.position(), QPointF(-50, -60));
}

TEST_F(TipFixture, ALongerTextStaysOnTheScreen)
{
    ASSERT_TRUE(makeApp(400, 300));
    ToolTip t(app);
    t.setText(QStringLiteral("Hi"));
    // Asking for x 380 leaves 20 pixels, too few even for the short text, so the right edge lands
    // exactly on 400. If x stayed put when the text grew, the second check would find the right
    // edge beyond 400.
    t.move(380, 50);
    EXPECT_DOUBLE_EQ(t.x() + t.width(), 400);
    t.setText(QStringLiteral("A much longer text that needs room"));
    EXPECT_DOUBLE_EQ(t.x() + t.width(), 400) << "the clamp runs again with the new size";
}

// ---- The manager --------------------------------------------------------------------------------

const QByteArray kTargets =
    "Rectangle { objectName: 'coins'; x: 40; y: 40; width: 200; height: 200; color: 'white'\n"
    "  ToolTipManager.toolTip: 'Coins' }\n"
    "Rectangle { objectName: 'plain'; x: 260; y: 40; width: 100; height: 100 }\n";

// Gives the manager's tests a suite name of their own; everything they use comes from the fixture.
class Manager : public TipFixture {};

TEST_F(Manager, ShowsAfterTheDelayAndFollowsThePointer)
{
    ASSERT_TRUE(makeApp(760, 650, 1, kTargets));
    mouseTo({60, 60});
    // The target is known as soon as the pointer enters it; only showing the tooltip waits for the
    // delay.
    EXPECT_EQ(ToolTipManager::currentTarget()->objectName(), QStringLiteral("coins"));
    // 499 ms must not be enough and the 500th must be, which pins the delay to the millisecond.
    clock.advance(499);
    EXPECT_FALSE(tipShown());
    clock.advance(1);
    ASSERT_TRUE(tipShown());
    EXPECT_EQ(tip()->text(), QStringLiteral("Coins"));
    EXPECT_TRUE(tip()->listening());
    mouseTo({100, 100});
    // The tooltip stands 10 right of the pointer and 22 below it, so (100, 100) gives (110, 122).
    EXPECT_EQ(tip()->position(), QPointF(110, 122));
    mouseTo({300, 60}); // a component without a tooltip
    EXPECT_FALSE(tipShown());
    EXPECT_FALSE(tip()->listening());
    EXPECT_EQ(ToolTipManager::currentTarget(), nullptr);
}

TEST_F(Manager, WithoutAScrubDelayEachTargetWaitsAgain)
{
    ASSERT_TRUE(makeApp(760, 650, 1, kTargets));
    mouseTo({60, 60});
    clock.advance(500);
    ASSERT_TRUE(tipShown());
    // Leaving and coming back without advancing the clock would be the quickest possible return,
    // yet with a scrub delay of 0 the full 500 ms starts again.
    mouseTo({300, 60});
    mouseTo({60, 60});
    EXPECT_FALSE(tipShown());
    clock.advance(500);
    EXPECT_TRUE(tipShown());
}

TEST_F(Manager, WithinTheScrubDelayTheNextShowsAtOnce)
{
    ASSERT_TRUE(makeApp(760, 650, 1, kTargets));
    // This must follow makeApp, which sets the scrub delay to 0.
    ToolTipManager::setScrubDelay(100);
    mouseTo({60, 60});
    clock.advance(500);
    mouseTo({300, 60});
    // The time since leaving the last target decides: after 99 ms the next tooltip shows without
    // waiting, while exactly 100 ms already counts as too late.
    clock.advance(99);
    mouseTo({60, 60});
    EXPECT_TRUE(tipShown());
    mouseTo({300, 60});
    clock.advance(100);
    mouseTo({60, 60});
    EXPECT_FALSE(tipShown()) << "the scrub delay is over";
}

TEST_F(Manager, APressHidesTheTooltip)
{
    ASSERT_TRUE(makeApp(760, 650, 1, kTargets));
    mouseTo({60, 60});
    clock.advance(500);
    ASSERT_TRUE(tipShown());
    // The press lands on the component whose tooltip is showing, without a move, so only the
    // button can be what hides it. The release below keeps the press from being left open.
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_FALSE(tipShown());
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(60, 60));
}

TEST_F(Manager, NearTheEdgesTheFollowingTooltipStaysOnTheScreen)
{
    ASSERT_TRUE(makeApp(
        400, 300, 1, "Rectangle { anchors.fill: parent; ToolTipManager.toolTip: 'Everywhere' }"));
    // The tooltip is first shown mid-screen, so the clamping checked below happens while it
    // follows the pointer. At y 299 its bottom edge stops at 280, the same gap of 20 that a direct
    // move leaves.
    mouseTo({200, 150});
    clock.advance(500);
    ASSERT_TRUE(tipShown());
    mouseTo({399, 150});
    EXPECT_DOUBLE_EQ(tip()->x() + tip()->width(), 400);
    mouseTo({200, 299});
    EXPECT_DOUBLE_EQ(tip()->y() + tip()->height(), 300 - 20);
}

TEST_F(Manager, NeverShowsOverAComponentThatDrivesItsOwn)
{
    ASSERT_TRUE(makeApp(760, 650, 1, kTargets));
    // The item lives on the stack but sits in the scene, so it is taken out of the tree again
    // before the test ends.
    DrivenItem driven;
    driven.setParentItem(app);
    driven.setPosition({400, 300});
    driven.setSize({200, 200});
    mouseTo({60, 60});
    clock.advance(500);
    ASSERT_TRUE(tipShown());
    mouseTo({450, 350});
    // The manager still records the component as its target, but shows nothing over it, even after
    // twice the show delay.
    EXPECT_EQ(ToolTipManager::currentTarget(), &driven);
    clock.advance(1000);
    EXPECT_FALSE(tipShown());

    // The component shows it itself, beside the pointer at its own offsets, at once.
    mouseTo({500, 400});
    ToolTip* t = tip();
    // The target is set before show, which takes the text from it. With offsets of 0 the tooltip
    // stands 20 below the pointer, so (500, 400) gives (500, 420).
    t->setTarget(&driven);
    t->show(0, 0);
    EXPECT_TRUE(t->isVisible());
    EXPECT_EQ(t->text(), QStringLiteral("Mine"));
    EXPECT_EQ(t->position(), QPointF(500, 420));
    EXPECT_TRUE(t->listening());
    // The pointer is now over 'coins', which has a tooltip of its own, yet the one shown by the
    // component stays visible and keeps following, at (60, 60 + 20).
    mouseTo({60, 60}); // the manager leaves it alone
    EXPECT_TRUE(t->isVisible());
    EXPECT_EQ(t->position(), QPointF(60, 80));
    t->hide();
    EXPECT_FALSE(t->isVisible());
    EXPECT_FALSE(t->listening());
    driven.setParentItem(nullptr);
}

TEST_F(Manager, ShowingOverADrivingComponentLeavesItHidden)
{
    ASSERT_TRUE(makeApp(760, 650, 1, kTargets));
    DrivenItem driven;
    driven.setParentItem(app);
    driven.setSize({30, 30});
    // The move comes after the item is in place at the origin, 30 x 30, so the pointer is over it
    // when the tooltip is asked to show.
    mouseTo({10, 10});
    ToolTip t(app);
    // The tooltip's own setVisible refuses here, so it neither appears nor starts listening to the
    // mouse.
    t.setVisible(true);
    EXPECT_FALSE(t.isVisible());
    EXPECT_FALSE(t.listening());
    driven.setParentItem(nullptr);
}

// ---- Text ---------------------------------------------------------------------------------------

TEST_F(TipFixture, TextSetBeforeInitialisationShowsOnceInitialised)
{
    ASSERT_TRUE(makeApp(400, 300));
    // With no parent there is no label to write to, so the text is only held, and labelUpdates
    // stays at 0 until setParentItem brings the tooltip to an engine.
    ToolTip t;
    t.setText(QStringLiteral("Early"));
    EXPECT_EQ(t.labelUpdates(), 0);
    t.setParentItem(app);
    ASSERT_TRUE(t.initialized());
    QQuickItem* label = t.part(QStringLiteral("text"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("Early"));
    // The label would read the same after a needless rewrite, so the counter is what tells that
    // setting an equal text is skipped.
    const int updates = t.labelUpdates();
    t.setText(QStringLiteral("Early"));
    EXPECT_EQ(t.labelUpdates(), updates) << "the same text again changes nothing";
    t.setText(QStringLiteral("Later"));
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("Later"));
    t.setParentItem(nullptr);
}

} // namespace
