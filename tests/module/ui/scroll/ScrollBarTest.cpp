/*
 * Sends wheel turns, mouse drags and bridge calls to a scroll bar that moves a list, and checks
 * where the list's contentY comes to rest. A test calls make() first, gives its input, then steps
 * frames by hand with frame() or framesUntilStill(), as the run moves on only when the ticker
 * ticks. While a run is on, bar->running() is true and the rows take no clicks. The later tests
 * end a run early and then click a row to show that input is let through again.
 */
#include "ScrollFixture.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)

using namespace lumo;

namespace {

// Scroll units of one notch of the platform's wheel.
double notchUnits()
{
    // The lower bound of one line keeps a notch above zero when the platform reports none. With
    // three lines a notch is 60 units.
    return std::max(1, QGuiApplication::styleHints()->wheelScrollLines()) * 20.0;
}

} // namespace

TEST_F(ScrollFixture, AWheelNotchEasesTheListDown)
{
    make();
    wheel(-1);
    ASSERT_TRUE(bar->running());
    EXPECT_EQ(y(), 0); // the step run at once sets the start
    std::vector<double> ys;
    // The cap of 100 frames turns a run that never stops into a failed check instead of a hang.
    while (bar->running() && ys.size() < 100) {
        frame();
        ys.push_back(y());
    }
    // A 60 unit run takes 17 steps, the first of them inside wheel(), so far fewer frames would
    // mean a jump instead of an ease.
    ASSERT_GE(ys.size(), 10u);
    for (size_t i = 1; i < ys.size(); ++i)
        EXPECT_GE(ys[i], ys[i - 1]);
    // Eased out: the first frames move further than the last ones.
    EXPECT_GT(ys[1] - ys[0], ys[ys.size() - 1] - ys[ys.size() - 3]);
    // Positions are cut to whole units, so a run down can rest one unit short: 60 ends at 59.
    EXPECT_NEAR(y(), notchUnits(), 1);
    EXPECT_EQ(bar->value(), y());
}

TEST_F(ScrollFixture, WheelUpAtTheTopStaysAtTheTop)
{
    make();
    wheel(1);
    framesUntilStill();
    EXPECT_EQ(y(), 0);
}

TEST_F(ScrollFixture, NotchesDuringARunAddUp)
{
    make();
    wheel(-1);
    frame();
    frame();
    const double mid = y();
    wheel(-1);
    EXPECT_GE(y(), mid - 1); // goes on from where it is
    framesUntilStill();
    // The second notch is added to the old target, not to the position reached so far, so mid
    // drops out of the sum.
    EXPECT_NEAR(y(), 2 * notchUnits(), 1);
}

// When prevented is set the test skips wheel(), and notches goes unused.
struct IdleCase {
    const char* name;
    int rows;
    double notches;
    bool prevented;
};
void PrintTo(const IdleCase& c, std::ostream* os)
{
    *os << c.name;
}

class WheelIdle : public ScrollFixture, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(WheelIdle, NothingMoves)
{
    const IdleCase& c = GetParam();
    make("ScrollSkin", c.rows);
    if (c.prevented) {
        // Calls the handler directly with the event's flag already set, which the wheel() helper
        // cannot do.
        CustomVScrollBar::Wheel e{-3, true};
        bar->onMouseWheel(e);
    } else {
        wheel(c.notches);
    }
    EXPECT_FALSE(bar->running());
    frame();
    EXPECT_EQ(y(), 0);
}

// Four rows of 50 make 200, exactly the height of the list, so the scroll range is zero.
INSTANTIATE_TEST_SUITE_P(Rows, WheelIdle,
                         ::testing::Values(IdleCase{"ContentNoTallerThanTheList", 4, -1, false},
                                           IdleCase{"ZeroDelta", 40, 0, false},
                                           IdleCase{"AlreadyTaken", 40, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Deltas of 10^6 units (and a notch 10^6 / 120 times over) clamp at the end of the list, and
// the run still ends on time.
TEST_F(ScrollFixture, HugeDeltasClampAndEnd)
{
    make();
    // 40 rows of 50 less the 200 in view: contentY can reach 1800.
    const double end = 40 * 50 - 200;
    wheel(-1e6 / 120);
    // The slowest speed, 0.03 a step, needs 34 steps however long the way, so 35 frames bound any
    // run.
    EXPECT_LE(framesUntilStill(), 35);
    EXPECT_NEAR(y(), end, 1);
    skin->onBridgeWheel(1000000);
    EXPECT_LE(framesUntilStill(), 35);
    // Exact here, unlike at the end of the list: on the way up the last remainder is a fraction
    // above 0, and truncation removes it.
    EXPECT_EQ(y(), 0);
    skin->onBridgeWheel(0);
    EXPECT_FALSE(bar->running());
}

TEST_F(ScrollFixture, RowsTakeNoClicksUntilTheRunEnds)
{
    make();
    wheel(-3);
    frame();
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(150, 20));
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(clicks(i), 0) << "row " << i;
    framesUntilStill();
    // Index of the row that crosses the top edge of the list once it rests.
    const int top = int(y()) / 50;
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(150, 20));
    int total = 0;
    for (int i = 0; i < 40; ++i)
        total += clicks(i);
    EXPECT_EQ(total, 1);
    // The click is 20 below the top edge, so it may fall in the row after top. At y 179, 29 + 20
    // is 49, still row 3; at 180 the sum is 50, which is row 4.
    EXPECT_EQ(clicks(top + (int(y()) % 50 + 20) / 50), 1);
}

TEST_F(ScrollFixture, ADragOfTheListEndsTheRun)
{
    make();
    wheel(-10);
    frame();
    ASSERT_TRUE(bar->running());
    QPoint p(150, 150);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, p);
    for (int i = 0; i < 8; ++i) {
        p.ry() -= 10;
        QTest::mouseMove(window.get(), p, 10);
    }
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, p, 10);
    list->setProperty("contentY", y()); // no throw after the drag
    QMetaObject::invokeMethod(list, "cancelFlick");
    frame();
    EXPECT_FALSE(bar->running());
    const double after = y();
    frame();
    EXPECT_EQ(y(), after);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(150, 100));
    int total = 0;
    for (int i = 0; i < 40; ++i)
        total += clicks(i);
    EXPECT_EQ(total, 1);
}

TEST_F(ScrollFixture, ADragOfTheThumbEndsTheRun)
{
    make();
    wheel(-10);
    frame();
    ASSERT_TRUE(bar->running());
    QQuickItem* thumb = bar->part(QStringLiteral("thumb"));
    ASSERT_TRUE(thumb);
    QPoint p = thumb->mapToScene(QPointF(thumb->width() / 2, thumb->height() / 2)).toPoint();
    QTest::mousePress(window.get(), Qt::LeftButton, {}, p);
    for (int i = 0; i < 4; ++i) {
        p.ry() += 15;
        QTest::mouseMove(window.get(), p, 10);
    }
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, p, 10);
    // Read before the next frame, so a run that was still alive would show up as a difference.
    const double dragged = y();
    frame();
    EXPECT_FALSE(bar->running());
    EXPECT_EQ(y(), dragged);
}

TEST_F(ScrollFixture, ANewViewportEndsTheRunAndFreesTheOldRows)
{
    make();
    wheel(-10);
    frame();
    ASSERT_TRUE(bar->running());
    QQuickItem other;
    bar->setViewport(&other);
    EXPECT_FALSE(bar->running());
    const double stopped = y();
    frame();
    EXPECT_EQ(y(), stopped);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(150, 100));
    int total = 0;
    for (int i = 0; i < 40; ++i)
        total += clicks(i);
    EXPECT_EQ(total, 1);
    // The item is a local and dies at the end of this body, while the bar lives until TearDown, so
    // the bar has to let go of it first.
    bar->setViewport(nullptr);
}

TEST_F(ScrollFixture, BridgeWheelScrollsThroughTheSkin)
{
    make();
    skin->onBridgeWheel(-3);
    EXPECT_TRUE(bar->running());
    framesUntilStill();
    // Bridge units count 20 each: 3 of them make 60, whatever the platform's wheel setting.
    EXPECT_NEAR(y(), 60, 1);
}

TEST_F(ScrollFixture, TheInvisibleSkinsThumbVanishesUnderThePointer)
{
    make("ScrollInvisible");
    QQuickItem* thumb = bar->part(QStringLiteral("thumb"));
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->opacity(), 1);
    QTest::mouseMove(window.get(), QPoint(150, 100));
    EXPECT_EQ(thumb->opacity(), 1);
    // Two units from the right edge of the 300 wide window, and near the top, where the thumb
    // rests while the list is unscrolled.
    QTest::mouseMove(window.get(), QPoint(298, 10));
    EXPECT_EQ(thumb->opacity(), 0);
}
