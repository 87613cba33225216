// The frames of overlays on screen, driven with real input events: what a tap inside a framed
// dialog does, where side panels and bottom sheets stand.
#include "QmlFixture.h"
#include "module/ui/PopUp.h"
#include "module/ui/menu/SwipeSkinContainer.h"

#include <memory>

#include <QPointingDevice>

// Lumo.Ui is imported by the gesture tests of the same program.
using namespace lumo;

namespace {
struct FramedCase {
    const char* name;
    const char* qml;
};
inline void PrintTo(const FramedCase& c, std::ostream* os)
{
    *os << c.name;
}

class FramedDialog : public QmlFixture, public ::testing::WithParamInterface<FramedCase> {};

// A tap anywhere on the dialog, its padding included, stays with the dialog; one on the layer
// beside it closes it.
TEST_P(FramedDialog, TapInsideStaysAndTapBesideCloses)
{
    makeLayers();
    auto* d = create<PopUpSkinnable>(QByteArray("import Lumo.Ui\n") + GetParam().qml);
    ASSERT_NE(d, nullptr);
    PopUper::show(d);
    ASSERT_TRUE(waitFor([d] { return d->width() == 300.0; }));
    const QRectF onScreen = d->mapRectToScene(QRectF(0, 0, d->width(), d->height()));
    const QPoint padding = (onScreen.topLeft() + QPointF(12, onScreen.height() - 12)).toPoint();
    const QPoint middle = onScreen.center().toPoint();

    QTest::mouseClick(window.get(), Qt::LeftButton, {}, middle);
    EXPECT_EQ(PopUper::currentScreen(), d) << "a click in the middle";
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, padding);
    EXPECT_EQ(PopUper::currentScreen(), d) << "a click on the padding";
    // The test owns the device it makes.
    const std::unique_ptr<QPointingDevice> finger(QTest::createTouchDevice());
    QTest::touchEvent(window.get(), finger.get()).press(0, middle);
    QTest::touchEvent(window.get(), finger.get()).release(0, middle);
    EXPECT_EQ(PopUper::currentScreen(), d) << "a finger's tap";

    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(PopUper::currentScreen(), nullptr) << "a click beside the dialog closes it";
}

INSTANTIATE_TEST_SUITE_P(
    Skins, FramedDialog,
    ::testing::Values(
        FramedCase{"Titled",
                   "PopUpSkinnable { title: 'T'; implicitWidth: 300; implicitHeight: 200 }"},
        FramedCase{"Cross", "PopUpSkinnable { implicitWidth: 300; implicitHeight: 200 }"}),
    [](const auto& info) { return std::string(info.param.name); });

const QByteArray kSheet = QByteArrayLiteral("import QtQuick\nimport Lumo.Ui\n"
                                            "SwipeSkinContainer { Rectangle { objectName: 'card'; "
                                            "width: 200; height: 260; color: 'green' } }\n");

struct ScreenCase {
    const char* name;
    int w, h;
};
inline void PrintTo(const ScreenCase& c, std::ostream* os)
{
    *os << c.name;
}

class SheetPlace : public QmlFixture, public ::testing::WithParamInterface<ScreenCase> {
protected:
    SwipeSkinContainer* showSheet()
    {
        const ScreenCase& c = GetParam();
        Settings::W = c.w;
        Settings::H = c.h;
        Settings::landscape = double(c.w) / c.h > 1.3;
        makeLayers();
        auto* sheet = create<SwipeSkinContainer>(kSheet);
        PopUper::show(sheet);
        frames(SlideAnimation::kFrames + 2);
        return sheet;
    }
};

class SidePanel : public SheetPlace {};

// The application's own host: nothing in the test stands in for the chat list's width.
TEST_P(SidePanel, StandsAtTheRightEdgeWithItsWidth)
{
    OverlayHost::install(nullptr);
    auto* sheet = showSheet();
    ASSERT_EQ(sheet->position(), SwipeMenu::POSITION_RIGHT);
    EXPECT_EQ(sheet->width(), 450) << "the chat list spans the stage: wider than 525";
    EXPECT_EQ(sheet->x(), GetParam().w - 450);
    auto* card = sheet->findChild<QQuickItem*>(QStringLiteral("card"));
    ASSERT_NE(card, nullptr);
    EXPECT_GT(card->mapRectToScene(QRectF(0, 0, card->width(), card->height())).width(), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, SidePanel,
                         ::testing::Values(ScreenCase{"W1280x720", 1280, 720},
                                           ScreenCase{"W1024x600", 1024, 600},
                                           ScreenCase{"W640x400", 640, 400}),
                         [](const auto& info) { return std::string(info.param.name); });

class BottomSheet : public SheetPlace {};

// The card ends at the screen's lower edge; its white fill reaches 14 above the card.
TEST_P(BottomSheet, CardEndsAtTheScreensEdge)
{
    auto* sheet = showSheet();
    ASSERT_EQ(sheet->position(), SwipeMenu::POSITION_BOTTOM);
    QQuickItem* card = sheet->contentGroup();
    ASSERT_NE(card, nullptr);
    auto place = [card] {
        return card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    };
    // The column places the card at its next polish.
    waitFor([&] { return place().top() > 0; }, 2000);
    const QRectF cardRect = place();
    EXPECT_EQ(cardRect.height(), 260);
    EXPECT_EQ(cardRect.bottom(), GetParam().h);
    auto* fill = sheet->findChild<QQuickItem*>(QStringLiteral("cardBackground"));
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->mapToScene(QPointF(0, 0)).y(), cardRect.top() - 14);
    auto* back = sheet->backBtn();
    ASSERT_NE(back, nullptr);
    EXPECT_LE(back->mapRectToScene(QRectF(0, 0, back->width(), back->height())).bottom(),
              cardRect.top() - 14)
        << "the back arrow stands on the dimming above the fill";
    // Nothing lies below the card to scroll to.
    EXPECT_EQ(sheet->viewport()->property("contentHeight").toDouble(), GetParam().h);
}

INSTANTIATE_TEST_SUITE_P(Screens, BottomSheet,
                         ::testing::Values(ScreenCase{"W320x568", 320, 568},
                                           ScreenCase{"W360x640", 360, 640},
                                           ScreenCase{"W760x650", 760, 650}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
