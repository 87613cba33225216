/*
 * Drives sheets, side panels and dialogs built from QML with mouse input and direct property
 * writes, and checks when they close, spring back or stay. The Sheets helpers set the screen size,
 * build the layers, show a sheet and run enough frames for it to slide in; a test then acts on it
 * and looks at the sheet and the PopUper stack. Two clocks are at work: slides are waited for in
 * counted frames, the flickable's own movement in real time. A closing sheet stops being showed at
 * once but leaves the stack only after its slide, so the tests check the two at different moments.
 */
#include "QmlFixture.h"
#include "module/ui/HeadGroup.h"
#include "module/ui/PopUp.h"
#include "module/ui/menu/SwipeSkinContainer.h"

#include <QtQml/qqmlextensionplugin.h>

using namespace lumo;

// Links the statically built QML module into the test program. Without it "import Lumo.Ui" would
// not resolve, here or in the other tests of the same program that rely on this one import.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)

namespace {
const QByteArray kSheet = QByteArrayLiteral("import QtQuick\nimport Lumo.Ui\n"
                                            "SwipeSkinContainer { Rectangle { objectName: 'card'; "
                                            "width: 200; height: 300; color: 'green' } }\n");

// Drags with the left button in small steps, as a finger would. Past its bounds the
// flickable moves half as far as the finger.
void drag(QQuickWindow* w, QPoint from, QPoint to, int steps = 12)
{
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    for (int i = 1; i <= steps; ++i) {
        // Each point is worked out from the start, multiplying before dividing, so rounding does
        // not add up and the last step lands exactly on the end. For a pull of 250 in 12 steps the
        // first move is 21 down.
        const QPoint p = from + (to - from) * i / steps;
        QTest::mouseMove(w, p, 16);
    }
    QTest::mouseRelease(w, Qt::LeftButton, {}, to, 16);
}
} // namespace

class Sheets : public QmlFixture {
protected:
    SwipeSkinContainer* showBottomSheet()
    {
        Settings::W = 600;
        Settings::H = 640;
        Settings::landscape = false;
        // The screen size is set before the layers are made and the sheet is shown, since the
        // sheet's side and width follow from it.
        makeLayers();
        auto* sheet = create<SwipeSkinContainer>(kSheet);
        PopUper::show(sheet);
        // A shown sheet waits hidden until the next frame and then slides for kFrames, so kFrames
        // + 1 frames bring it into place; one more is spare.
        frames(SlideAnimation::kFrames + 2);
        return sheet;
    }
    SwipeSkinContainer* showSidePanel()
    {
        Settings::W = 1024;
        Settings::H = 600;
        Settings::landscape = true;
        host.chatWidth = 600; // wider than 525: the panel takes 450
        makeLayers();
        auto* sheet = create<SwipeSkinContainer>(kSheet);
        PopUper::show(sheet);
        frames(SlideAnimation::kFrames + 2);
        return sheet;
    }
    // Lets the flickable spring back (its own animation, in real time).
    void settle(SwipeMenu* sheet)
    {
        EXPECT_TRUE(waitFor([sheet] { return !sheet->viewport()->property("moving").toBool(); }));
    }
};

TEST_F(Sheets, CardSitsAtTheBottomWhenItFits)
{
    auto* sheet = showBottomSheet();
    ASSERT_NE(sheet->viewport(), nullptr);
    EXPECT_EQ(sheet->columnPaddingTop(), 340) << "640 - a card of 300";
    auto* card = sheet->contentGroup();
    ASSERT_NE(card, nullptr);
    // A card of 700 is taller than the screen of 640, and 640 - 700 would be negative. The padding
    // stops at 40, which leaves a strip above the card to tap.
    card->childItems().first()->setHeight(700);
    EXPECT_EQ(sheet->columnPaddingTop(), 40);
}

TEST_F(Sheets, TapAboveTheContentGoesBackAndATapOnItDoesNot)
{
    auto* sheet = showBottomSheet();
    // The card covers y from 340 to 640, so 500 is on it and the 100 used next is above it.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(300, 500));
    EXPECT_TRUE(sheet->showed());
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(300, 100));
    EXPECT_FALSE(sheet->showed());
    frames(SlideAnimation::kFrames);
    EXPECT_TRUE(PopUper::popups().isEmpty());
}

TEST_F(Sheets, PullDownPast160ClosesAndLessSpringsBack)
{
    auto* sheet = showBottomSheet();
    // Half of 250 is 125, short of the 160 that closes. The second drag of 470 moves the content
    // 235. Both begin above the card and end inside the window of 640.
    drag(window.get(), QPoint(300, 150), QPoint(300, 150 + 250));
    settle(sheet);
    EXPECT_TRUE(sheet->showed()) << "pulled less than 160";
    EXPECT_EQ(sheet->contentY(), 0);

    drag(window.get(), QPoint(300, 150), QPoint(300, 150 + 470));
    EXPECT_TRUE(waitFor([sheet] { return !sheet->showed(); }));
    frames(SlideAnimation::kFrames);
    EXPECT_FALSE(PopUper::popups().contains(sheet));
}

TEST_F(Sheets, APressRevivesASheetSlidingOut)
{
    auto* sheet = showBottomSheet();
    menu->menuBack();
    // One frame is enough to start the slide out and leaves the sheet mostly on screen, where it
    // can still be pressed.
    frame();
    ASSERT_TRUE(sheet->isSliding());
    // The sheet has already moved, so the point is mapped from its own coordinates. The check
    // below makes sure that it has not slid past the lower edge, where the press would miss.
    const QPoint onSheet = sheet->mapToScene(QPointF(100, 400)).toPoint(); // on its card
    ASSERT_LT(onSheet.y(), 640);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, onSheet);
    EXPECT_TRUE(sheet->showed());
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, onSheet);
    frames(SlideAnimation::kFrames + 1);
    EXPECT_TRUE(PopUper::popups().contains(sheet));
    EXPECT_EQ(sheet->y(), 0);
}

TEST_F(Sheets, SidePanelDraggedPastAThirdSlidesOut)
{
    auto* sheet = showSidePanel();
    ASSERT_EQ(sheet->position(), SwipeMenu::POSITION_RIGHT);
    ASSERT_EQ(sheet->width(), 450);
    // The panel begins at 1024 - 450 = 574, so both drags start on it. A third of its width is
    // 150: the drag of 200 moves it 100 and it returns, the one of 430 moves it 215 and it leaves.
    drag(window.get(), QPoint(600, 300), QPoint(600 + 200, 300));
    settle(sheet);
    EXPECT_TRUE(sheet->showed()) << "dragged a little: springs back";

    drag(window.get(), QPoint(590, 300), QPoint(590 + 430, 300));
    EXPECT_TRUE(waitFor([sheet] { return !sheet->showed(); }));
}

TEST_F(Sheets, VerticalStartOnASidePanelScrollsInsteadOfMovingIt)
{
    auto* sheet = showSidePanel();
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(700, 300));
    // The first move goes 2 across and 30 down, so the gesture is taken as vertical and horizontal
    // scrolling is switched off until release. The 198 to the right that follow would otherwise
    // drag the panel.
    QTest::mouseMove(window.get(), QPoint(702, 330), 16);
    EXPECT_EQ(sheet->horizontalScrollPolicy(), QStringLiteral("off"));
    EXPECT_EQ(sheet->verticalScrollPolicy(), QStringLiteral("auto"));
    QTest::mouseMove(window.get(), QPoint(900, 340), 16);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(900, 340), 16);
    EXPECT_EQ(sheet->horizontalScrollPolicy(), QStringLiteral("on"))
        << "policies come back on release";
    settle(sheet);
    EXPECT_TRUE(sheet->showed());
}

// One scroll position written to the viewport: side picks the panel or the bottom sheet, property
// the axis, and closes the outcome expected.
struct DismissCase {
    const char* name;
    bool side;
    const char* property;
    double value;
    bool closes;
};
// GoogleTest finds this by the argument's type and prints the name in place of the raw bytes of
// the struct.
inline void PrintTo(const DismissCase& c, std::ostream* os)
{
    *os << c.name;
}

class Dismiss : public Sheets, public ::testing::WithParamInterface<DismissCase> {};

// The scroll positions the flickable reports after the finger is lifted.
TEST_P(Dismiss, OverPullReleasedClosesTheSheet)
{
    const DismissCase& c = GetParam();
    auto* sheet = c.side ? showSidePanel() : showBottomSheet();
    // No button is down, so the written position counts as one reported after the release and the
    // decision is made at once, without frames or waiting.
    sheet->viewport()->setProperty(c.property, c.value);
    EXPECT_EQ(!sheet->showed(), c.closes);
}

// The cases stand on both sides of the limits: 160 for a bottom sheet, and 150 for a panel, a
// third of its 450. The last one shows that a long vertical pull does not close a side panel.
INSTANTIATE_TEST_SUITE_P(Cases, Dismiss,
                         ::testing::Values(DismissCase{"Bottom161", false, "contentY", -161, true},
                                           DismissCase{"Bottom150", false, "contentY", -150, false},
                                           DismissCase{"Side151", true, "contentX", -151, true},
                                           DismissCase{"Side149", true, "contentX", -149, false},
                                           DismissCase{"SideVertical", true, "contentY", -300,
                                                       false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sheets, ContentNeverGoesLeftOfItsPlace)
{
    auto* sheet = showSidePanel();
    // A negative contentX is the panel moving out to the right. A positive one would pull it left
    // of its place, so it is put back to 0.
    sheet->viewport()->setProperty("contentX", 40.0);
    EXPECT_EQ(sheet->viewport()->property("contentX").toDouble(), 0);
}

TEST_F(Sheets, HideWhileSlidingOutDropsTheCallback)
{
    auto* sheet = showBottomSheet();
    int calls = 0;
    sheet->hide([&] { ++calls; });
    sheet->hide([&] { calls += 10; });
    frames(SlideAnimation::kFrames);
    // The second hide neither runs its callback nor replaces the first, which would give 11 or 10.
    EXPECT_EQ(calls, 1);
}

TEST_F(Sheets, HideWithCloseAllEmptiesTheStackThenCallsBack)
{
    auto* sheet = showBottomSheet();
    auto* dialog = create<PopUp>(
        QByteArrayLiteral("import Lumo.Ui\nPopUp { implicitWidth: 100; implicitHeight: 100 }"));
    PopUper::show(dialog);
    auto* upper = create<SwipeSkinContainer>(kSheet);
    PopUper::show(upper);
    frames(SlideAnimation::kFrames + 2);
    bool called = false;
    // With true as the second argument the whole stack goes at once, the sheet and the dialog
    // underneath included. Only the callback waits for the upper sheet's slide to end, so both
    // moments are checked.
    upper->hide([&] { called = true; }, true);
    EXPECT_TRUE(PopUper::popups().isEmpty());
    EXPECT_EQ(PopUper::currentScreen(), nullptr);
    EXPECT_EQ(sheet->parentItem(), nullptr);
    EXPECT_FALSE(called);
    frames(SlideAnimation::kFrames);
    EXPECT_TRUE(called);
}

TEST_F(Sheets, ResizeKeepsAShownSheetInPlace)
{
    auto* sheet = showBottomSheet();
    // The settings are changed before the window, so that the layout set off by the resize already
    // reads the new size.
    Settings::W = 700;
    Settings::H = 500;
    window->resize(700, 500);
    ASSERT_TRUE(waitFor([this] { return menu->width() == 700.0; }));
    // 700 less 70 on each side would be 560, but the width is held to 525. Centred, that leaves
    // (700 - 525) / 2 = 87.5 on the left.
    EXPECT_EQ(sheet->width(), 525);
    EXPECT_EQ(sheet->x(), 87.5);
    EXPECT_EQ(sheet->y(), 0);
    EXPECT_TRUE(sheet->showed());
}

using Skins = QmlFixture;

TEST_F(Skins, PopUpSkinnableChoosesItsSkinOnceAtStart)
{
    makeLayers();
    auto* titled = create<PopUpSkinnable>(
        QByteArrayLiteral("import Lumo.Ui\nPopUpSkinnable { title: 'Hello' }"));
    auto* plain = create<PopUpSkinnable>(QByteArrayLiteral("import Lumo.Ui\nPopUpSkinnable {}"));
    ASSERT_TRUE(titled && plain);
    EXPECT_TRUE(titled->titled());
    EXPECT_NE(titled->part(QStringLiteral("headGroup")), nullptr);
    EXPECT_FALSE(plain->titled());
    EXPECT_NE(plain->part(QStringLiteral("crossLabel")), nullptr);
    plain->setTitle(QStringLiteral("Later"));
    EXPECT_FALSE(plain->titled()) << "a title set later keeps the cross";
}

TEST_F(Skins, CloseControlsOfANonClosableDialogDoNothing)
{
    makeLayers();
    auto* d = create<PopUpSkinnable>(
        QByteArrayLiteral("import Lumo.Ui\nPopUpSkinnable { title: 'T'; cantBeClosed: true; "
                          "implicitWidth: 300; implicitHeight: 200 }"));
    PopUper::show(d);
    auto* head = qobject_cast<HeadGroup*>(d->part(QStringLiteral("headGroup")));
    ASSERT_NE(head, nullptr);
    head->closePressed();
    EXPECT_EQ(PopUper::currentScreen(), d);
    // The same control now closes the dialog, so the flag is looked at on each press and not fixed
    // when the skin is made.
    d->setCantBeClosed(false);
    head->closePressed();
    EXPECT_EQ(PopUper::currentScreen(), nullptr);
}

TEST_F(Skins, TapOnTheBackdropClosesTheDialog)
{
    makeLayers();
    auto* d = create<PopUp>(QByteArrayLiteral(
        "import Lumo.Ui\nPopUp { color: 0xFFFFFF; implicitWidth: 200; implicitHeight: 100 }"));
    PopUper::show(d);
    // The point is the middle of 760 by 650; a centred dialog of 200 by 100 reaches from 280 to
    // 480 across and from 275 to 375 down.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(380, 325)); // on the dialog
    EXPECT_EQ(PopUper::currentScreen(), d);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(PopUper::currentScreen(), nullptr);
}

TEST_F(Sheets, TapOnTheDimmingBesideASidePanelGoesBack)
{
    auto* sheet = showSidePanel();
    EXPECT_EQ(menu->menuShadow()->opacity(), 0.4);
    // The panel begins at x = 574, so 100 falls on the dimming.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(100, 300));
    EXPECT_FALSE(sheet->showed());
    frames(SlideAnimation::kFrames);
    EXPECT_FALSE(menu->isVisible()) << "an empty menu layer neither shows nor catches touches";
}

TEST_F(Sheets, ContentReplacesWhatTheCardHeld)
{
    auto* sheet = showBottomSheet();
    auto* card = sheet->contentGroup();
    ASSERT_EQ(card->childItems().size(), 1);
    QQuickItem group;
    group.setHeight(200);
    sheet->setContent(&group);
    EXPECT_EQ(card->childItems(), QList<QQuickItem*>{&group});
    EXPECT_EQ(sheet->columnPaddingTop(), 640 - 200);
    // The group lives on the stack and is destroyed before the fixture's sheet, so it is taken out
    // of the card first.
    sheet->setContent(nullptr);
}

TEST_F(Skins, QmlReachesTheStackThroughItsFacade)
{
    makeLayers();
    // shown and depth are bindings, so the checks below also prove that the facade announces its
    // changes: a value that changed silently would leave them as they were.
    auto* page = create<QQuickItem>(
        QByteArrayLiteral("import QtQuick\nimport Lumo.Ui\n"
                          "Item { property bool shown: Overlays.currentScreen !== null\n"
                          "  property int depth: Overlays.count\n"
                          "  function open() { Overlays.show(dialog.createObject(null)) }\n"
                          "  function back() { return Overlays.removieWindows() }\n"
                          "  Component { id: dialog; PopUp { screenNameP: 'fromQml'; "
                          "implicitWidth: 100; implicitHeight: 80 } }\n"
                          "}"));
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->property("shown").toBool());
    QMetaObject::invokeMethod(page, "open");
    EXPECT_TRUE(page->property("shown").toBool());
    EXPECT_EQ(page->property("depth").toInt(), 1);
    QVariant name;
    // An untyped QML function returns a QVariant, and the return argument has to be declared as
    // one for the call to match.
    QMetaObject::invokeMethod(page, "back", Q_RETURN_ARG(QVariant, name));
    EXPECT_EQ(name.toString(), QStringLiteral("fromQml"));
    EXPECT_FALSE(page->property("shown").toBool());
    // The stack is empty by now. The variable still holds "fromQml", so a null afterwards really
    // comes from this call.
    QMetaObject::invokeMethod(page, "back", Q_RETURN_ARG(QVariant, name));
    EXPECT_TRUE(name.isNull());
}
