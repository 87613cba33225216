// The wheel bridge on a platform without a web page: inert, and its event carries what it is
// given.
#include "module/ui/inputs/MouseWheelFixer.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace lumo;

// Drives the static wheel bridge where there is no page, then reads back an event's values. The
// bridge keeps its state in the class, not in an object, so the first test resets it on entry and
// on exit. The event test needs no bridge.
TEST(MouseWheelFixerTest, WithoutAPageItStaysNativeAndNeverInitialises)
{
    MouseWheelFixer::reset();
    QQuickItem stage;
    EXPECT_FALSE(MouseWheelFixer::available());
    MouseWheelFixer::initialize(&stage);
    // The second call checks that repeating the initialisation also leaves the bridge native and
    // not ready.
    MouseWheelFixer::initialize(&stage);
    EXPECT_FALSE(MouseWheelFixer::isReady());
    EXPECT_EQ(MouseWheelFixer::state(), MouseWheelFixer::STATE_NATIVE);
    EXPECT_TRUE(MouseWheelFixer::use_native());
    EXPECT_TRUE(MouseWheelFixer::browserScroll());
    MouseWheelFixer::setBrowserScroll(false);
    EXPECT_FALSE(MouseWheelFixer::browserScroll());
    MouseWheelFixer::reset();
}

TEST(MouseWheelEventTest, CarriesItsStepsAndTheVerticalOneAsTheDelta)
{
    QObject related;
    const MouseWheelEvent e(MouseWheelEvent::MOUSE_WHEEL, true, false, QPointF(3, 4), &related,
                            true, false, true, false, -2, 9);
    EXPECT_EQ(e.type(), QStringLiteral("mouseWheel2"));
    // The event's own type() returns a string and hides QEvent::type(), so the numeric type needs
    // the qualified call.
    EXPECT_EQ(e.QEvent::type(), MouseWheelEvent::qtType());
    EXPECT_GT(int(MouseWheelEvent::qtType()), int(QEvent::User));
    EXPECT_TRUE(e.bubbles());
    EXPECT_FALSE(e.cancelable());
    EXPECT_EQ(e.local(), QPointF(3, 4));
    EXPECT_EQ(e.relatedObject(), &related);
    EXPECT_TRUE(e.ctrlKey());
    EXPECT_FALSE(e.altKey());
    EXPECT_TRUE(e.shiftKey());
    EXPECT_EQ(e.deltaX(), -2);
    EXPECT_EQ(e.deltaY(), 9);
    EXPECT_EQ(e.delta(), 9);
}
