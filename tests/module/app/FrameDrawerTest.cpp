// The drawer's slide over the dim overlay: opening, closing, stopping where it stands, the
// dialogs that cannot be closed, resizes and the mirrored layout.
#include "FrameFixture.h"
#include "module/chat/input/ChatInput.h"
#include "module/chat/panel/ChatScreen.h"
#include "module/profiles/moderation/Terms.h"
#include "module/screens/interim/Placeholders.h"
#include "module/screens/room/RoomsManager.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/menu/PopUper.h"

#include <QSignalSpy>

using lumo::ChatInput;
using lumo::Lumo;
using lumo::PopUper;
using namespace Qt::StringLiterals;

namespace {

// Drives the drawer through slider(), steps its slide with frame ticks and compares drawerX, the
// drawer item's x and the overlay's opacity. drawerX runs from -256 (closed) to 0 (open) whatever
// the language, while the item's x is in window pixels and depends on mirroring and density.
// slided() tells the direction last asked for and changes at the call, before the slide has moved;
// settle() ticks until the slide has ended. The delayed chat scroll is reached by advancing the
// fake clock instead.
class Drawer : public FrameFixture {};

TEST_F(Drawer, OpensOverTheDimOverlayAndClosesAgain)
{
    startFrame(360, 640);
    QQuickItem* drawer = part("navigationDrawer");
    QQuickItem* dim = part("slideSwitcher");
    ASSERT_TRUE(drawer && dim);
    EXPECT_DOUBLE_EQ(app->drawerX(), -256);
    EXPECT_DOUBLE_EQ(drawer->x(), -256);
    EXPECT_DOUBLE_EQ(dim->opacity(), 0);
    EXPECT_FALSE(dim->isVisible());

    app->slider();
    EXPECT_TRUE(app->slided());
    EXPECT_FALSE(ChatInput::inputVisible());
    // Three ticks stop in the middle of the slide, so position and opacity must lie strictly
    // between their end values.
    frames(3);
    EXPECT_GT(app->drawerX(), -256);
    EXPECT_LT(app->drawerX(), 0);
    EXPECT_GT(dim->opacity(), 0);
    EXPECT_LT(dim->opacity(), 0.6);
    EXPECT_TRUE(dim->isVisible());
    settle();
    EXPECT_DOUBLE_EQ(app->drawerX(), 0);
    EXPECT_DOUBLE_EQ(drawer->x(), 0);
    EXPECT_DOUBLE_EQ(dim->opacity(), 0.6);

    app->slider();
    EXPECT_FALSE(app->slided());
    EXPECT_TRUE(ChatInput::inputVisible());
    settle();
    EXPECT_DOUBLE_EQ(app->drawerX(), -256);
    EXPECT_DOUBLE_EQ(dim->opacity(), 0);
    // The overlay must be hidden as well as transparent, since a visible item could still take
    // presses.
    EXPECT_FALSE(dim->isVisible());
}

TEST_F(Drawer, SecondCallWhileOpeningKeepsOpeningFromWhereItStands)
{
    startFrame(360, 640);
    app->slider();
    frames(4);
    const double partWay = app->drawerX();
    // Makes sure that the second call really meets a slide under way; from 0 it would close the
    // drawer instead.
    ASSERT_LT(partWay, 0);
    app->slider();
    EXPECT_TRUE(app->slided());
    EXPECT_DOUBLE_EQ(app->drawerX(), partWay) << "stopped where it stood, not thrown back";
    // The second call itself moves nothing; the slide goes on from partWay with the next tick.
    lumo::FrameTicker::instance().tick();
    EXPECT_GT(app->drawerX(), partWay);
    settle();
    EXPECT_DOUBLE_EQ(app->drawerX(), 0);
    app->slider();
    EXPECT_FALSE(app->slided()) << "fully open: the next call closes";
}

TEST_F(Drawer, CallWhileClosingOpensAgain)
{
    startFrame(360, 640);
    app->slider();
    settle();
    app->slider();
    frames(4);
    const double partWay = app->drawerX();
    ASSERT_LT(partWay, 0);
    // With the bound above, this proves that the drawer is between its ends, still closing, when
    // slider() is called.
    ASSERT_GT(partWay, -256);
    app->slider();
    EXPECT_TRUE(app->slided());
    settle();
    EXPECT_DOUBLE_EQ(app->drawerX(), 0);
}

// A dialog that cannot be closed keeps a closed drawer shut; an open drawer still closes.
TEST_F(Drawer, DialogThatCannotBeClosedBlocksOpeningOnly)
{
    startFrame(360, 640);
    // The drawer is opened before the dialog exists, so that showing the dialog has something to
    // close.
    app->slider();
    settle();
    auto* alert = new lumo::Terms;
    alert->setCantBeClosed(true);
    // Showing a dialog slides the drawer shut.
    PopUper::show(alert);
    ASSERT_EQ(PopUper::currentScreen(), alert);
    EXPECT_FALSE(app->slided());
    settle();
    EXPECT_DOUBLE_EQ(app->drawerX(), -256);

    app->slider();
    // A refused call leaves no trace: the flag, the slide and the position all stay as they were.
    EXPECT_FALSE(app->slided());
    EXPECT_FALSE(app->drawerSliding());
    EXPECT_DOUBLE_EQ(app->drawerX(), -256);

    // Nothing here closes the dialog; clearing its flag is enough for the same call to open the
    // drawer.
    alert->setCantBeClosed(false);
    app->slider();
    EXPECT_TRUE(app->slided());
}

TEST_F(Drawer, OverlayHostSlidesTheDrawer)
{
    startFrame(360, 640);
    lumo::OverlayHost::current().slideDrawer();
    EXPECT_TRUE(lumo::OverlayHost::current().drawerSlided());
    settle();
    lumo::OverlayHost::current().slideDrawer();
    EXPECT_FALSE(app->slided());
}

// The chat is scrolled to its newest line 350 ms after the drawer starts to open, only when it
// shows in its popup form.
TEST_F(Drawer, ChatOnlyIsNotScrolledWhenTheDrawerOpens)
{
    startFrame(360, 640);
    lumo::ChatScreen panel;
    int scrolled = 0;
    lumo::ChatScreen::installList(
        {.goDown = [&scrolled](bool, bool) { ++scrolled; }, .popup = [] { return true; }});
    // popup answers true in this test, so it is the chatOnly state that must hold the scroll back.
    ASSERT_EQ(app->chatState(), u"chatOnly"_s);
    app->slider();
    // 400 ms is well past the 350 ms delay, so a scroll that was due would have been counted.
    clock.advance(400);
    EXPECT_EQ(scrolled, 0);
}

TEST_F(Drawer, ChatInItsPopUpFormIsScrolled350msAfterTheDrawerStartsOpening)
{
    // 619 is one pixel below the width at which the room and chat split, which gives the popup
    // form.
    startFrame(619, 400);
    lumo::RoomsManager::goInRoom(u"abc123_1"_s);
    ASSERT_EQ(app->chatState(), u"roomPopUp"_s);
    lumo::ChatScreen panel;
    int scrolled = 0;
    lumo::ChatScreen::installList(
        {.goDown = [&scrolled](bool, bool) { ++scrolled; }, .popup = [] { return true; }});
    app->slider();
    // 349 ms and then 1 ms more pin the delay to exactly 350 ms.
    clock.advance(349);
    EXPECT_EQ(scrolled, 0);
    clock.advance(1);
    EXPECT_EQ(scrolled, 1);
    // Split beside the room, it is left as it is.
    resizeStage(620, 400);
    ASSERT_EQ(app->chatState(), u"roomSplit"_s);
    // The resize has shut the drawer, so this call opens it again. The count stays at 1 although
    // popup still answers true, because the layout is now split.
    app->slider();
    clock.advance(400);
    EXPECT_EQ(scrolled, 1);
}

TEST_F(Drawer, PressOnTheDimOverlayCloses)
{
    startFrame(360, 640);
    app->slider();
    settle();
    // Right of the open drawer, on the overlay.
    click(QPointF(330, 300));
    EXPECT_FALSE(app->slided());
    settle();
    EXPECT_DOUBLE_EQ(app->drawerX(), -256);
}

TEST_F(Drawer, ClosedDrawerLetsPressesThroughTheOverlay)
{
    startFrame(360, 640);
    // The probe belongs to mainGP as its parent and fills the whole stage, so a press that the
    // closed overlay lets by is counted.
    auto* probe = new TapProbe(part("mainGP"));
    probe->setSize(QSizeF(360, 640));
    click(QPointF(330, 300));
    EXPECT_EQ(probe->presses, 1);
    EXPECT_FALSE(app->slided());
}

// A stage size to change to from 360 x 640, extremes included: a single pixel, and a height of
// zero.
struct ResizeCase {
    const char* name;
    int w, h;
};
// GoogleTest finds this by its name and prints the case's name instead of its raw bytes.
void PrintTo(const ResizeCase& c, std::ostream* os)
{
    *os << c.name;
}
class DrawerResize : public Drawer, public ::testing::WithParamInterface<ResizeCase> {};

// A resize, open or sliding, closes the drawer at once and clears the overlay.
TEST_P(DrawerResize, ClosesTheDrawerAndClearsTheOverlay)
{
    startFrame(360, 640);
    // 3 frames leave the drawer sliding; 100 let it come to rest open. Both must end in the same
    // closed state.
    for (int openFrames : {3, 100}) {
        app->slider();
        frames(openFrames);
        resizeStage(GetParam().w, GetParam().h);
        // No tick comes between the resize and these checks, so the drawer has to jump shut rather
        // than slide.
        EXPECT_FALSE(app->slided());
        EXPECT_FALSE(app->drawerSliding());
        EXPECT_DOUBLE_EQ(app->drawerX(), -256);
        EXPECT_DOUBLE_EQ(part("slideSwitcher")->opacity(), 0);
        EXPECT_TRUE(ChatInput::inputVisible()) << "the chat input comes back with the drawer shut";
        // Even 1 x 1 and 400 x 0 must resolve to some layout state.
        EXPECT_FALSE(app->layoutState().isEmpty());
        // Back to the starting size, so that the second pass also changes to the case's size from
        // 360 x 640.
        resizeStage(360, 640);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DrawerResize,
                         ::testing::Values(ResizeCase{"OneByOne", 1, 1},
                                           ResizeCase{"Huge", 4000, 3000},
                                           ResizeCase{"AcrossTheBreakpoint", 619, 400},
                                           ResizeCase{"ZeroHeight", 400, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Drawer, RightToLeftSlidesInFromTheRight)
{
    startFrame(360, 640);
    app->setLangModule(u"ar"_s);
    QQuickItem* drawer = part("navigationDrawer");
    EXPECT_DOUBLE_EQ(drawer->x(), 360) << "closed: just beyond the right edge";
    app->slider();
    settle();
    EXPECT_DOUBLE_EQ(app->drawerX(), 0);
    // Open, the left edge is at 360 - 256 = 104, which puts the right edge on the window's;
    // drawerX reads 0 as in the unmirrored layout.
    EXPECT_DOUBLE_EQ(drawer->x(), 360 - 256);
    EXPECT_DOUBLE_EQ(drawer->width(), 256);
    // Left of the open drawer is the overlay.
    click(QPointF(30, 300));
    EXPECT_FALSE(app->slided());
}

TEST_F(Drawer, DrawerScalesWithTheDensity)
{
    // startFrame fixes the density at 120, so this test does its steps itself with 240.
    english({});
    startApp(240, 1080, 1920);
    window->show();
    QQuickItem* drawer = part("navigationDrawer");
    // The factor at density 240 is 1.5, so the drawer is 384 pixels wide and rests at -384 when
    // closed.
    EXPECT_DOUBLE_EQ(drawer->width(), 256 * 1.5);
    EXPECT_DOUBLE_EQ(drawer->x(), -256 * 1.5);
    app->slider();
    settle();
    EXPECT_DOUBLE_EQ(drawer->x(), 0);
}

} // namespace
