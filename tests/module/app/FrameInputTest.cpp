// Real input on the app's window: swipes move the drawer (mirrored right to left) or turn the
// terms' pages, the first press after a swipe is swallowed for 500 ms, taps are blocked while
// the soft keyboard is up and for 200 ms after it goes down, and the own camera's angle
// follows the device.
#include "FrameFixture.h"
#include "module/profiles/moderation/Terms.h"
#include "module/screens/interim/Placeholders.h"
#include "module/screens/room/RoomScreen.h"
#include "module/screens/room/RoomsManager.h"
#include "module/screens/settings/SwipeMenuSettings.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/menu/SwipeMenuContainer.h"

#include <memory>

#include <QPointingDevice>
#include <QSignalSpy>

using lumo::Lumo;
using lumo::PopUper;
using zb::device::Orientation;
using namespace Qt::StringLiterals;

namespace {

// Sends mouse drags, touches, keyboard changes and device turns to the running frame and checks
// which become swipes, which presses are held back and what the camera angle does. Swipe results
// are read from slided() and drawerX, or from the terms' page; presses that get through are
// counted by a TapProbe laid over the stage. Time limits are tested by advancing the fake clock on
// either side of them, so the order of drag, advance and click matters. The two points here make a
// level drag of 200 pixels.
const QPointF kLeft(60, 300);
const QPointF kRight(260, 300);

class Gestures : public FrameFixture {
protected:
    void swipeRight() { drag(kLeft, kRight); }
    void swipeLeft() { drag(kRight, kLeft); }
    void openDrawer()
    {
        app->slider();
        settle();
        // A failed assert leaves only this helper; the test that called it goes on.
        ASSERT_DOUBLE_EQ(app->drawerX(), 0);
    }
};

// One drag with the drawer's state before and after it; from and to are window pixels and are not
// mirrored.
struct SwipeCase {
    const char* name;
    bool rightToLeft;
    bool drawerOpen;
    QPointF from, to;
    bool drawerOpenAfter;
};
void PrintTo(const SwipeCase& c, std::ostream* os)
{
    *os << c.name;
}
class SwipeTable : public Gestures, public ::testing::WithParamInterface<SwipeCase> {};

TEST_P(SwipeTable, DragMovesTheDrawer)
{
    const SwipeCase& c = GetParam();
    startFrame(360, 640);
    if (c.rightToLeft)
        app->setLangModule(u"ar"_s);
    if (c.drawerOpen)
        openDrawer();
    drag(c.from, c.to);
    // slided() must be right as soon as the button is released; the position is checked after the
    // slide has ended.
    EXPECT_EQ(app->slided(), c.drawerOpenAfter);
    settle();
    EXPECT_DOUBLE_EQ(app->drawerX(), c.drawerOpenAfter ? 0 : -256);
}

// A level drag of 200 pixels counts as a swipe, one of 30 does not, nor do a vertical drag or one
// with equal parts across and down. Right to left swaps which direction opens and which closes,
// while drawerX still ends at 0 or -256.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwipeTable,
    ::testing::Values(
        SwipeCase{"RightOpensClosed", false, false, kLeft, kRight, true},
        SwipeCase{"LeftClosesOpen", false, true, kRight, kLeft, false},
        SwipeCase{"LeftLeavesClosed", false, false, kRight, kLeft, false},
        SwipeCase{"RightLeavesOpen", false, true, kLeft, kRight, true},
        SwipeCase{"RtlLeftOpensClosed", true, false, kRight, kLeft, true},
        SwipeCase{"RtlRightClosesOpen", true, true, kLeft, kRight, false},
        SwipeCase{"RtlRightLeavesClosed", true, false, kLeft, kRight, false},
        SwipeCase{"VerticalDoesNothing", false, false, QPointF(200, 100), QPointF(200, 500), false},
        SwipeCase{"ShortDragDoesNothing", false, false, QPointF(100, 300), QPointF(130, 300),
                  false},
        SwipeCase{"DiagonalDoesNothing", false, false, QPointF(60, 100), QPointF(260, 300), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Gestures, TouchSwipeOpensTheDrawer)
{
    startFrame(360, 640);
    // The test owns the simulated device.
    const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
    QPointingDevice* screen = device.get();
    // Each statement builds a temporary sequence that sends its event when destroyed, so the
    // window gets a press, two moves and a release one after another, all for touch point 0.
    QTest::touchEvent(window.get(), screen).press(0, kLeft.toPoint());
    QTest::touchEvent(window.get(), screen).move(0, QPoint(160, 300));
    QTest::touchEvent(window.get(), screen).move(0, kRight.toPoint());
    QTest::touchEvent(window.get(), screen).release(0, kRight.toPoint());
    EXPECT_TRUE(app->slided());
}

TEST_F(Gestures, SlowDragIsNoSwipe)
{
    startFrame(360, 640);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, kLeft.toPoint());
    QTest::mouseMove(window.get(), kRight.toPoint());
    // The drag covers the same path as a swipe that opens the drawer; only the time between press
    // and release, 1 ms over the limit, rules it out.
    clock.advance(Lumo::SwipeMaxMs + 1);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, kRight.toPoint());
    EXPECT_FALSE(app->slided());
}

// The first press within 500 ms of any swipe, vertical ones too, is swallowed with its release.
TEST_F(Gestures, FirstClickAfterASwipeIsSwallowedFor500ms)
{
    // wait is the time in ms from the end of the drag to the first click; the last two fields are
    // the presses, 0 or 1, expected from each click.
    struct Row {
        const char* name;
        QPointF from, to;
        qint64 wait;
        int firstGetsThrough, secondGetsThrough;
    };
    // 499 and 500 ms fix the edge: at 500 the first click already gets through.
    const Row rows[] = {
        {"AtOnce", kLeft, kRight, 0, 0, 1},
        {"At499", kLeft, kRight, 499, 0, 1},
        {"At500", kLeft, kRight, 500, 1, 1},
        {"AfterAVerticalSwipe", QPointF(200, 100), QPointF(200, 500), 100, 0, 1},
    };
    startFrame(360, 640);
    auto* probe = new TapProbe(window->contentItem());
    probe->setSize(QSizeF(360, 640));
    // Lifts the probe above the frame's own items so that they do not take the click first.
    probe->setZ(100);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        drag(r.from, r.to);
        // Cleared after the drag, so that whatever the drag itself delivered to the probe is not
        // counted.
        probe->presses = probe->releases = 0;
        clock.advance(r.wait);
        click(QPointF(300, 600));
        EXPECT_EQ(probe->presses, r.firstGetsThrough);
        // A swallowed press takes its release with it, so the probe must not see a lone release.
        EXPECT_EQ(probe->releases, r.firstGetsThrough);
        click(QPointF(300, 600));
        // The counts add up: AtOnce expects 0 + 1 = 1, At500 expects 1 + 1 = 2. Only one press is
        // swallowed for each swipe.
        EXPECT_EQ(probe->presses, r.firstGetsThrough + r.secondGetsThrough);
        if (app->slided())
            app->slider();
        settle();
        // Outlasts the 500 ms window, so the next row's drag does not lose its own press to it.
        clock.advance(1000);
    }
}

TEST_F(Gestures, PlainClicksAreNeverSwallowed)
{
    startFrame(360, 640);
    auto* probe = new TapProbe(window->contentItem());
    probe->setSize(QSizeF(360, 640));
    probe->setZ(100);
    for (int i = 0; i < 3; ++i)
        click(QPointF(300, 600));
    EXPECT_EQ(probe->presses, 3);
    // Also checks the application's own count, so that a press both counted as swallowed and
    // delivered would show up.
    EXPECT_EQ(app->swallowedPresses(), 0);
}

// While the keyboard is up, and until 200 ms after it went down, taps are blocked.
TEST_F(Gestures, TapsAreBlockedWhileTheKeyboardIsUpAnd200msAfter)
{
    // afterDown is the time in ms between the keyboard going down and the click.
    struct Row {
        const char* name;
        qint64 afterDown;
        int getsThrough;
    };
    const Row rows[] = {{"JustDown", 0, 0}, {"At199", 199, 0}, {"At200", 200, 1}};
    startFrame(360, 640);
    auto* probe = new TapProbe(window->contentItem());
    probe->setSize(QSizeF(360, 640));
    probe->setZ(100);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        keyboard.set(true);
        EXPECT_TRUE(Lumo::noClick());
        probe->presses = 0;
        click(QPointF(100, 100));
        EXPECT_EQ(probe->presses, 0) << "keyboard up";
        // The 200 ms run from here; a click at 199 is still blocked and one at 200 gets through.
        keyboard.set(false);
        clock.advance(r.afterDown);
        click(QPointF(100, 100));
        EXPECT_EQ(probe->presses, r.getsThrough);
        // The flag has to agree with what the click met: it is still set exactly in the rows where
        // the press was blocked.
        EXPECT_EQ(Lumo::noClick(), r.getsThrough == 0);
        clock.advance(1000);
    }
}

TEST_F(Gestures, KeyboardComingUpAgainCancelsThePendingRelease)
{
    startFrame(360, 640);
    keyboard.set(true);
    keyboard.set(false);
    clock.advance(150);
    keyboard.set(true);
    // 150 + 100 = 250 ms have passed since the keyboard went down. A release left pending from
    // then would have cleared the flag by now.
    clock.advance(100);
    EXPECT_TRUE(Lumo::noClick());
}

TEST_F(Gestures, SwipeUnderASheetDoesNothing)
{
    startFrame(360, 640);
    auto* sheet = new lumo::SwipeMenuSettings;
    sheet->setNeedAuth(false);
    PopUper::show(sheet);
    clock.advance(1); // it slides in from the next frame
    frames(1);
    // Without a sheet really showing, the swipe below would test nothing.
    ASSERT_TRUE(app->menu()->showed());
    swipeRight();
    EXPECT_FALSE(app->slided());
}

TEST_F(Gestures, SwipeOverTheDrawingBoxDoesNothing)
{
    startFrame(360, 640);
    lumo::RoomScreen::setDrawBox(true);
    swipeRight();
    EXPECT_FALSE(app->slided());
    // The flag is static, so it is put back; the second swipe then shows that the box alone was in
    // the way.
    lumo::RoomScreen::setDrawBox(false);
    // Waits out the click guard, so that the second drag's press cannot be swallowed as the first
    // one after a swipe.
    clock.advance(Lumo::SwipeClickGuardMs);
    swipeRight();
    EXPECT_TRUE(app->slided());
}

TEST_F(Gestures, SwipesTurnTheTermsPages)
{
    struct Row {
        bool rightToLeft;
        bool forward;
        const char* from;
        const char* to;
    };
    // The pages run sexual, bulling, underage and do not wrap: forward from the last and back from
    // the first stay where they are.
    const Row rows[] = {
        {false, true, "sexual", "bulling"},    {false, true, "bulling", "underage"},
        {false, true, "underage", "underage"}, {false, false, "underage", "bulling"},
        {false, false, "sexual", "sexual"},    {true, true, "sexual", "bulling"},
        {true, false, "bulling", "sexual"},
    };
    startFrame(360, 640);
    auto* terms = new lumo::Terms;
    PopUper::show(terms);
    ASSERT_EQ(PopUper::currentScreen(), terms);
    for (const Row& r : rows) {
        app->setLangModule(r.rightToLeft ? u"ar"_s : u"en"_s);
        // Each row sets its own starting page and does not depend on where the row before ended.
        terms->setPage(QString::fromLatin1(r.from));
        // Forward is towards the left, mirrored right to left.
        const bool left = r.forward != r.rightToLeft;
        // -1 is a swipe to the left. Forward gives -1 in English and, mirrored, 1 in Arabic.
        app->swipe(left ? -1 : 1);
        EXPECT_EQ(terms->page(), QString::fromLatin1(r.to))
            << r.from << (r.forward ? " fwd" : " back");
        EXPECT_FALSE(app->slided()) << "the drawer stays shut";
    }
}

TEST_F(Gestures, OwnCameraAngleFollowsTheDevice)
{
    startFrame(360, 640);
    QSignalSpy restarts(lumo::RoomsManager::notifier(), &lumo::RoomsManager::broadcastRestartDue);
    // One camera, at index 0, mounted at 270 degrees.
    orientation.mountings = {270};
    orientation.turn(Orientation::LandscapeLeft);
    EXPECT_EQ(Lumo::myCamAngle(), 0) << "no own camera: nothing changes";

    Lumo::setOwnCamera(0);
    orientation.turn(Orientation::Portrait);
    // Portrait gives the mounting angle itself, 270.
    EXPECT_EQ(Lumo::myCamAngle(), 270);
    EXPECT_EQ(restarts.count(), 0) << "not broadcasting";

    lumo::RoomsManager::setBroadcastingInRoomNow(u"room1"_s);
    orientation.turn(Orientation::LandscapeLeft);
    EXPECT_EQ(Lumo::myCamAngle(), 0);
    // The angle went from 270 to 0 while broadcasting, which calls for one restart that names the
    // room.
    ASSERT_EQ(restarts.count(), 1);
    EXPECT_EQ(restarts.at(0).at(0).toString(), u"room1"_s);
    EXPECT_FALSE(restarts.at(0).at(1).toBool()) << "no new selfie";
    // Both landscape directions give 0 with this mounting, so the turn changes nothing for the
    // broadcast.
    orientation.turn(Orientation::LandscapeRight);
    EXPECT_EQ(restarts.count(), 1) << "same angle: no restart";

    // Called directly, the stage's present orientation counts.
    orientation.now = Orientation::PortraitUpsideDown;
    app->updateOrientationChange();
    EXPECT_EQ(Lumo::myCamAngle(), 270);
    EXPECT_EQ(restarts.count(), 2);
}

} // namespace
