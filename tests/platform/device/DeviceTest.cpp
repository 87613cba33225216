/*
 * Checks the device layers through their accessors softKeyboard(), screenOrientation() and
 * clipboard(). Tests of the platform's forms call them with no fake alive; tests of a fake
 * construct it first, which makes the accessor return it. That shared global state sets the order
 * inside a test: the fake, then a spy attached through the accessor, then the steps. The fake's
 * destructor hands the accessor back at the end of the test.
 */
#include "DeviceFakes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zb::device;
using namespace zb::device::test;

// The desktop stands upright with no mounted cameras, whichever camera is asked for.
TEST(DesktopOrientation, IsPortraitWithoutMounting)
{
    EXPECT_EQ(screenOrientation().orientation(), Orientation::Portrait);
    for (int index : {-1, 0, 1, 7})
        EXPECT_EQ(screenOrientation().cameraMounting(index), 0) << index;
}

TEST(Upright, OnlyThePortraitOrientationsAreUpright)
{
    const struct {
        Orientation o;
        bool upright;
    } rows[] = {{Orientation::Unknown, false},
                {Orientation::Portrait, true},
                {Orientation::PortraitUpsideDown, true},
                {Orientation::LandscapeLeft, false},
                {Orientation::LandscapeRight, false}};
    for (const auto& r : rows)
        EXPECT_EQ(isUpright(r.o), r.upright) << int(r.o);
}

// A fake is in force while it lives; the platform's form returns after it, also when another
// fake was installed over it in between.
TEST(DeviceFakes, InstallWhileTheyLiveAndRestoreThePlatform)
{
    // The accessors return references, so the addresses identify the objects. They are taken
    // before a fake exists, as afterwards there would be nothing to compare with.
    SoftKeyboard* platformKeyboard = &softKeyboard();
    ScreenOrientation* platformOrientation = &screenOrientation();
    Clipboard* platformClipboard = &clipboard();
    {
        // The inner block ends the fakes' lives before the last checks. Each destructor passes
        // nullptr to its setter, which has to bring back the same object as noted above, not a new
        // one.
        FakeSoftKeyboard keyboard;
        FakeOrientation orientation;
        RecordingClipboard board;
        EXPECT_EQ(&softKeyboard(), &keyboard);
        EXPECT_EQ(&screenOrientation(), &orientation);
        EXPECT_EQ(&clipboard(), &board);
    }
    EXPECT_EQ(&softKeyboard(), platformKeyboard);
    EXPECT_EQ(&screenOrientation(), platformOrientation);
    EXPECT_EQ(&clipboard(), platformClipboard);
}

// Listeners hear each real change once: a second raise or a hide of a lowered keyboard is no
// news, while the hide itself is still counted.
TEST(FakeSoftKeyboard, TellsChangesOnly)
{
    FakeSoftKeyboard keyboard;
    // The spy listens to the object the accessor returns at this moment, so the fake has to be
    // installed before it.
    QSignalSpy spy(&softKeyboard(), &SoftKeyboard::visibilityChanged);
    const struct {
        const char* step;
        void (*act)(FakeSoftKeyboard&);
        bool visible;
        // Running total since the spy was attached, not the count for this step: it stays at 1 for
        // the second raise and at 2 for the second hide. The underscore avoids Qt's `signals`
        // macro.
        int signals_;
    } steps[] = {
        {"raise", [](FakeSoftKeyboard& k) { k.raise(); }, true, 1},
        {"raise again", [](FakeSoftKeyboard& k) { k.raise(); }, true, 1},
        {"hide", [](FakeSoftKeyboard& k) { k.hide(); }, false, 2},
        {"hide again", [](FakeSoftKeyboard& k) { k.hide(); }, false, 2},
        {"raise", [](FakeSoftKeyboard& k) { k.raise(); }, true, 3},
        {"lower", [](FakeSoftKeyboard& k) { k.lower(); }, false, 4},
    };
    for (const auto& s : steps) {
        s.act(keyboard);
        EXPECT_EQ(softKeyboard().isVisible(), s.visible) << s.step;
        EXPECT_EQ(spy.count(), s.signals_) << s.step;
    }
    ASSERT_EQ(spy.count(), 4);
    EXPECT_EQ(spy.at(0).at(0).toBool(), true);
    EXPECT_EQ(spy.at(1).at(0).toBool(), false);
    // lower() also takes the keyboard down but is no hide request, so only the two hide() steps
    // count.
    EXPECT_EQ(keyboard.hides, 2);
}

TEST(FakeOrientation, TurnsAndMountsCamerasPerIndex)
{
    FakeOrientation device;
    QSignalSpy spy(&screenOrientation(), &ScreenOrientation::orientationChanged);
    device.set(Orientation::Portrait); // unchanged
    device.set(Orientation::LandscapeLeft);
    device.set(Orientation::LandscapeLeft);
    device.set(Orientation::PortraitUpsideDown);
    // Four calls but two real changes: Portrait to LandscapeLeft, then LandscapeLeft to
    // PortraitUpsideDown.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).value<Orientation>(), Orientation::LandscapeLeft);
    EXPECT_EQ(screenOrientation().orientation(), Orientation::PortraitUpsideDown);

    device.setCameraMounting(0, 270);
    device.setCameraMounting(1, 90);
    EXPECT_EQ(screenOrientation().cameraMounting(0), 270);
    EXPECT_EQ(screenOrientation().cameraMounting(1), 90);
    EXPECT_EQ(screenOrientation().cameraMounting(2), 0);
}

// The platform form writes the system clipboard itself.
TEST(PlatformClipboard, ClearsAndSetsTheSystemClipboard)
{
    QClipboard* system = QGuiApplication::clipboard();
    ASSERT_NE(system, nullptr);
    // Gives clear() something to remove; on a clipboard that was already empty the check after it
    // would prove nothing.
    system->setText(QStringLiteral("left over"));
    clipboard().clear();
    EXPECT_EQ(system->text(), QString());
    const QString address = QStringLiteral("https://www.example.test/previews/ab12.jpg");
    clipboard().setText(address);
    EXPECT_EQ(system->text(), address);
}

TEST(RecordingClipboard, KeepsTheLastTextAndTheOrder)
{
    RecordingClipboard board;
    clipboard().setText(QStringLiteral("one"));
    clipboard().clear();
    clipboard().setText(QStringLiteral("two"));
    EXPECT_EQ(board.text, QStringLiteral("two"));
    // The inner parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(board.log, (QStringList{QStringLiteral("set:one"), QStringLiteral("clear"),
                                      QStringLiteral("set:two")}));
}

// Without an input method on screen the platform keyboard is down, and hiding it is harmless.
TEST(PlatformKeyboard, IsDownWithoutAnInputMethodOnScreen)
{
    QSignalSpy spy(&softKeyboard(), &SoftKeyboard::visibilityChanged);
    EXPECT_FALSE(softKeyboard().isVisible());
    softKeyboard().hide();
    EXPECT_FALSE(softKeyboard().isVisible());
    EXPECT_EQ(spy.count(), 0);
}
