/*
 * Drags and taps a two-thumb range slider and an on/off switch with real mouse events, and checks
 * thumb positions, values and how often each reports a change. The fixture builds both in one
 * window and lets the switch settle before a test starts. The slider answers at once to each mouse
 * move but reports on release; the switch slides for half a second of test time and takes its new
 * value at the end, so its tests must step frames before they read it. The last test builds its
 * own scene, renders it to an image file and checks a pixel.
 */
#include "ManualClock.h"
#include "module/core/Settings.h"
#include "module/ui/FrameTicker.h"
#include "module/ui/sliders/Sliders.h"
#include "module/utils/FunctionUtils.h"

#include <memory>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)

using namespace lumo;

// An age slider (318 wide, 18..45) and a switch in an offscreen window, driven by real mouse
// events; frame() is one display frame of 16 ms on the test clock.
class SliderInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A static shared by the whole process, so it is set afresh for each test. The pixel
        // positions in the checks hold for this scale.
        Settings::SCALE_N = 1.0;
        FunctionUtils::reset();
        window = std::make_unique<QQuickWindow>();
        window->resize(400, 200);
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport Lumo.Ui\n"
                  "Item { anchors.fill: parent\n"
                  "  property alias slider: slider\n"
                  "  property alias toggle: toggle\n"
                  "  SliderDualButtons { id: slider; x: 20; y: 10; width: 318\n"
                  "    minValue: 18; maxValue: 45 }\n"
                  "  SliderOneButton { id: toggle; x: 20; y: 100 }\n"
                  "}\n",
                  QUrl(QStringLiteral("qrc:/test/Sliders.qml")));
        root.reset(qobject_cast<QQuickItem*>(c.create()));
        ASSERT_TRUE(root) << c.errorString().toStdString();
        root->setParentItem(window->contentItem());
        slider = qobject_cast<SliderDualButtons*>(root->property("slider").value<QObject*>());
        toggle = qobject_cast<SliderOneButton*>(root->property("toggle").value<QObject*>());
        ASSERT_TRUE(slider && toggle);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // 40 frames of 16 ms are 640 ms, more than the 500 ms of a slide. Without this wait a test
        // could start while the switch is still moving, when toggle() is ignored.
        frames(40); // the switch's first slide into place
    }
    void TearDown() override
    {
        // The items go before the window that shows them. The window never owned them, since
        // setParentItem() sets only the visual parent.
        root.reset();
        window.reset();
        FunctionUtils::reset();
    }
    void frame()
    {
        clock.advance(16);
        FrameTicker::instance().tick();
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            frame();
    }
    // Window point of a slider-local or switch-local point.
    QPoint at(QQuickItem* item, double x, double y) const
    {
        // toPoint() rounds to whole pixels, so a fractional local x can shift by up to half a
        // pixel.
        return item->mapToScene(QPointF(x, y)).toPoint();
    }
    // Drags from one local x to another along the item's middle.
    void drag(QQuickItem* item, double fromX, double toX, bool release = true)
    {
        // With release false the button stays down, so a test can look at the state in mid-drag;
        // it must then send the release itself.
        const double y = item->height() / 2;
        QTest::mousePress(window.get(), Qt::LeftButton, {}, at(item, fromX, y));
        const int steps = 6;
        // The way is split into six moves, as a real pointer would give. At i = 6 the fraction is
        // 1, so the last move lands on toX itself.
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(window.get(), at(item, fromX + (toX - fromX) * i / steps, y), 5);
        if (release)
            QTest::mouseRelease(window.get(), Qt::LeftButton, {}, at(item, toX, y), 5);
    }
    double leftX() const { return slider->leftCircle()->x(); }
    double rightX() const { return slider->rightCircle()->x(); }

    zb::test::ManualClock clock{1000};
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> root;
    // Borrowed from the tree under root, valid until TearDown() resets it.
    SliderDualButtons* slider = nullptr;
    SliderOneButton* toggle = nullptr;
};

TEST_F(SliderInput, StartsAtTheFullRangeWithTheTrackLit)
{
    // The two thumbs are 24 wide each: 318 - 48 leaves 270 pixels for the 27 steps from 18 to 45.
    EXPECT_EQ(slider->oneValueInPixel(), 10);
    EXPECT_EQ(slider->selectedMin(), 18);
    EXPECT_EQ(slider->selectedMax(), 45);
    EXPECT_EQ(leftX(), 0);
    // A thumb's x is its left edge, so the right one rests at 318 - 24.
    EXPECT_EQ(rightX(), 294);
    // The lit part runs from centre to centre: 0 + 12 on the left, 294 + 12 on the right.
    EXPECT_EQ(slider->selectedRange()->x(), 12);
    EXPECT_EQ(slider->selectedRange()->x() + slider->selectedRange()->width(), 306);
}

TEST_F(SliderInput, ADragReportsOnceOnRelease)
{
    QSignalSpy changed(slider, &SliderDualButtons::selectionChanged);
    // The thumb centres under the pointer: pointer 35 puts it at 23, which reads 21.
    drag(slider, 12, 35, false);
    EXPECT_EQ(leftX(), 23);
    EXPECT_EQ(slider->selectedMin(), 21);
    // The value has already changed, but listeners hear nothing while the button is down.
    EXPECT_EQ(changed.count(), 0);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, at(slider, 35, 23), 5);
    EXPECT_EQ(changed.count(), 1);
    drag(slider, 306, 250);
    EXPECT_EQ(slider->selectedMax(), 40);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(SliderInput, ADragBackToTheSameValuesReportsNothing)
{
    QSignalSpy changed(slider, &SliderDualButtons::selectionChanged);
    // Grabs the left thumb at its centre and lets go there: nothing moves, so nothing is reported.
    drag(slider, 12, 12);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, at(slider, 12, 23));
    QTest::mouseMove(window.get(), at(slider, 80, 23), 5);
    // Pointer 80 puts the thumb at 68, well away from 18, so the selection really changes before
    // it returns.
    EXPECT_NE(slider->selectedMin(), 18);
    // Pointer 0 would put the thumb at -12; it is held at 0, which reads 18 again. What counts is
    // the selection at release against the one at the press, not the changes in between.
    QTest::mouseMove(window.get(), at(slider, 0, 23), 5);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, at(slider, 0, 23), 5);
    EXPECT_EQ(slider->selectedMin(), 18);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(SliderInput, TheLeftThumbStopsAtTheRightOne)
{
    slider->setDefault(18, 30);
    const double right = rightX();
    // The pointer goes far past the right thumb and past the slider's own end, so only the other
    // thumb can stop this one.
    drag(slider, 12, 390);
    // The thumbs may touch but not overlap: the left one stops a thumb's width before the right
    // one.
    EXPECT_EQ(leftX(), right - 24);
    EXPECT_LE(slider->selectedMin(), slider->selectedMax());
    drag(slider, right + 12, 0);
    // The mirrored stop is the left thumb's right edge, with any fraction of a pixel dropped.
    EXPECT_EQ(rightX(), std::trunc(leftX() + 24));
}

// A saved selection placed with setDefault reads back unchanged after a press and release, a
// wiggle of a pixel or two, and a resize there and back.
TEST_F(SliderInput, ASavedSelectionSurvivesTouchesAndResizes)
{
    // The pairs cover the inside of the range, places one step from the ends, two equal values,
    // the full range and two neighbours.
    for (auto [min, max] : {std::pair{25, 40}, std::pair{19, 44}, std::pair{30, 30},
                            std::pair{18, 45}, std::pair{20, 21}}) {
        slider->setDefault(min, max);
        // Created after setDefault(), so the count covers only the touches that follow.
        QSignalSpy changed(slider, &SliderDualButtons::selectionChanged);
        for (QQuickItem* thumb : {static_cast<QQuickItem*>(slider->rightCircle()),
                                  static_cast<QQuickItem*>(slider->leftCircle())}) {
            // Pressing the exact centre asks for no move, as a thumb centres under the pointer.
            const double c = thumb->x() + 12;
            QTest::mousePress(window.get(), Qt::LeftButton, {}, at(slider, c, 23));
            QTest::mouseMove(window.get(), at(slider, c + 2, 23), 5);
            QTest::mouseMove(window.get(), at(slider, c - 2, 23), 5);
            QTest::mouseMove(window.get(), at(slider, c, 23), 5);
            QTest::mouseRelease(window.get(), Qt::LeftButton, {}, at(slider, c, 23), 5);
        }
        EXPECT_EQ(slider->selectedMin(), min) << min << ".." << max;
        EXPECT_EQ(slider->selectedMax(), max) << min << ".." << max;
        EXPECT_EQ(changed.count(), 0);
        // At 250 wide a year takes 202 / 27, about 7.48 pixels, so the thumbs are placed at uneven
        // positions before the width comes back.
        slider->setWidth(250);
        slider->setWidth(318);
        EXPECT_EQ(slider->selectedMin(), min);
        EXPECT_EQ(slider->selectedMax(), max);
    }
}

TEST_F(SliderInput, ATapSlidesTheSwitchOnThenReports)
{
    QSignalSpy switched(toggle, &SliderOneButton::switchFunction);
    ASSERT_FALSE(toggle->selected());
    // The thumb is 20 wide and rests at 0, so x 30 is beside it: a tap on the bare track switches
    // too.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, at(toggle, 30, 10));
    EXPECT_TRUE(toggle->switching());
    // 160 ms into the 500 the thumb is under way, yet selected() still gives the old value.
    frames(10);
    EXPECT_GT(toggle->rightCircle()->x(), 0);
    EXPECT_FALSE(toggle->selected());
    toggle->toggle(); // ignored while the thumb moves
    // 35 frames in all make 560 ms, past the end of the slide. Had the call to toggle() been
    // stored and not dropped, a second slide would be running now.
    frames(25);
    EXPECT_FALSE(toggle->switching());
    EXPECT_TRUE(toggle->selected());
    EXPECT_EQ(toggle->rightCircle()->x(), 20);
    EXPECT_EQ(switched.count(), 1);
    // The lit part ends 3 short of the thumb's right edge.
    EXPECT_EQ(toggle->selectedRange()->width(), 37);
}

TEST_F(SliderInput, TheMovementTakesHalfASecond)
{
    toggle->toggle();
    // 484 + 16 is exactly 500 ms: one tick falls just short of the end and the next falls on it,
    // which already counts as finished.
    clock.advance(484);
    FrameTicker::instance().tick();
    EXPECT_TRUE(toggle->switching());
    clock.advance(16);
    FrameTicker::instance().tick();
    EXPECT_FALSE(toggle->switching());
    EXPECT_TRUE(toggle->selected());
}

// The switch starts off in each case, so on also says whether a report is expected.
struct DragCase {
    const char* name;
    double releaseAt; // pointer x; the thumb centres under it
    bool on;
};
void PrintTo(const DragCase& c, std::ostream* os)
{
    *os << c.name;
}

class SwitchDrag : public SliderInput, public ::testing::WithParamInterface<DragCase> {};

TEST_P(SwitchDrag, EndsOnTheSideLetGoOn)
{
    const DragCase& c = GetParam();
    QSignalSpy switched(toggle, &SliderOneButton::switchFunction);
    // Pressed at 10, the centre of the thumb at rest, so the thumb's x is the pointer's x less 10.
    drag(toggle, 10, c.releaseAt);
    frames(35);
    EXPECT_EQ(toggle->selected(), c.on);
    // Sliding back to the side it started from is no change and is not reported.
    EXPECT_EQ(switched.count(), c.on ? 1 : 0);
    EXPECT_EQ(toggle->rightCircle()->x(), c.on ? 20 : 0);
}

// The thumb travels from 0 to 20 and must pass the middle: at 10 it falls back, at 11 it goes on.
// Pointers at 300 and 0 ask for places outside the travel and are held at its ends.
INSTANTIATE_TEST_SUITE_P(Rows, SwitchDrag,
                         ::testing::Values(DragCase{"ThumbAt10", 20, false},
                                           DragCase{"ThumbAt11", 21, true},
                                           DragCase{"FarRight", 300, true},
                                           DragCase{"BackToTheLeft", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Turning on is tried by tap, by call and by drag. The frames after each attempt let any slide
// finish, so that a later attempt is not ignored merely because the thumb is moving.
TEST_F(SliderInput, ADeactivatedSwitchCannotTurnOnButCanTurnOff)
{
    QSignalSpy switched(toggle, &SliderOneButton::switchFunction);
    toggle->setDeactivate(true);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, at(toggle, 30, 10));
    frames(35);
    toggle->toggle();
    frames(35);
    drag(toggle, 10, 40);
    frames(35);
    EXPECT_FALSE(toggle->selected());
    EXPECT_EQ(toggle->rightCircle()->x(), 0);
    EXPECT_EQ(switched.count(), 0);

    // The switch has to be turned on while active, since a deactivated one refuses.
    toggle->setDeactivate(false);
    toggle->toggle();
    frames(35);
    ASSERT_TRUE(toggle->selected());
    toggle->setDeactivate(true);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, at(toggle, 30, 10));
    frames(35);
    EXPECT_FALSE(toggle->selected());
    // One report for turning on and one for turning off; changing the deactivated state adds none.
    EXPECT_EQ(switched.count(), 2);
}

TEST_F(SliderInput, AStoredValueSlidesIntoPlaceWithoutReporting)
{
    QSignalSpy switched(toggle, &SliderOneButton::switchFunction);
    // The value is stored first, then setDefault() moves the thumb to match it. This is the way to
    // show a saved state without telling listeners.
    toggle->setSelected(true);
    toggle->setDefault();
    EXPECT_TRUE(toggle->switching());
    frames(35);
    EXPECT_EQ(toggle->rightCircle()->x(), 20);
    EXPECT_TRUE(toggle->selected());
    EXPECT_EQ(switched.count(), 0);
    // A resize slides it again, still silently.
    toggle->setWidth(60);
    frames(35);
    // The thumb's right end is the width less its own 20: 60 - 20.
    EXPECT_EQ(toggle->rightCircle()->x(), 40);
    EXPECT_EQ(switched.count(), 0);
}

// The catalogue filter's parts as a mock-up: the age range with its label and three switches
// (on, off, and off while deactivated).
TEST(SliderShots, FilterMockUp)
{
    // This test does not use the fixture, so it sets the scale and the clock itself.
    Settings::SCALE_N = 1.0;
    zb::test::ManualClock clock{1000};
    QQmlEngine engine;
    QQuickWindow window;
    window.resize(400, 300);
    window.setColor(Qt::white);
    QQmlComponent c(&engine);
    c.setData(
        "import QtQuick\nimport Lumo.Ui\n"
        "Column { x: 24; y: 20; spacing: 14; width: 352\n"
        "  property alias ages: ages\n"
        "  Text { text: 'Age'; font.family: Ui.textFont; font.pixelSize: 16; color: '#212121' }\n"
        "  SliderDualButtonsWithLable { id: ages; width: 352\n"
        "    Component.onCompleted: { slider.minValue = 18; slider.maxValue = 45;\n"
        "      slider.setDefault(23, 38) }\n"
        "    Binding { target: ages.label; property: 'text'\n"
        "      value: ages.slider ? ages.slider.selectedMin + ' – ' + ages.slider.selectedMax : '' "
        "}\n"
        "  }\n"
        "  Repeater { model: [['Only with camera', true, false], ['VIP only', false, false],\n"
        "                     ['Newcomers', false, true]]\n"
        "    Item { width: 352; height: 36\n"
        "      Text { text: modelData[0]; anchors.verticalCenter: parent.verticalCenter\n"
        "        font.family: Ui.textFont; font.pixelSize: 15; color: '#212121' }\n"
        "      SliderOneButton { anchors.right: parent.right; anchors.verticalCenter: "
        "parent.verticalCenter\n"
        "        selected: modelData[1]; deactivate: modelData[2]; opacity: deactivate ? 0.5 : 1 "
        "}\n"
        "    }\n"
        "  }\n"
        "}\n",
        QUrl(QStringLiteral("qrc:/test/Filter.qml")));
    // Declared after the engine and the window, so it is destroyed before both.
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(c.create()));
    ASSERT_TRUE(root) << c.errorString().toStdString();
    root->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // 640 ms of test time, so the switch that starts on has finished its slide before the picture
    // is taken.
    for (int i = 0; i < 40; ++i) {
        clock.advance(16);
        FrameTicker::instance().tick();
    }
    auto* ages = root->property("ages").value<SliderDualButtonsWithLable*>();
    ASSERT_TRUE(ages && ages->slider());
    EXPECT_EQ(ages->slider()->selectedMin(), 23);
    EXPECT_EQ(ages->slider()->selectedMax(), 38);
    // The label text comes from a binding in the QML, so this also shows that the selection's
    // change signals reach it.
    EXPECT_EQ(ages->label()->property("text").toString(), QStringLiteral("23 – 38"));
    window.update();
    const QImage shot = window.grabWindow();
    ASSERT_FALSE(shot.isNull());
    // The macro has to expand to a string literal, as it is joined to the file name at compile
    // time. mkpath() also succeeds when the directory exists.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(ZB_SHOTS_DIR)));
    ASSERT_TRUE(shot.save(QStringLiteral(ZB_SHOTS_DIR "/filter-sliders.png")));
    // The lit stretch between the thumbs is orange, the track outside it grey.
    SliderDualButtons* s = ages->slider();
    // The mean of the two left edges plus 12, half a thumb, is the point midway between the
    // thumbs' centres.
    const QPoint lit =
        s->mapToScene(
             QPointF((s->leftCircle()->x() + s->rightCircle()->x()) / 2 + 12, s->height() / 2))
            .toPoint();
    // High red alone would also fit white or a light grey; low blue rules both out.
    EXPECT_GT(qRed(shot.pixel(lit)), 200);
    EXPECT_LT(qBlue(shot.pixel(lit)), 80);
}
