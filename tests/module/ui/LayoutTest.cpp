/*
 * Checks where dialogs and sheets are placed, without QML or a window. The dialog rules are first
 * tried on PopUperLayout alone, which turns a screen size and a wanted size into a rectangle; the
 * popup layer is then shown to apply them in pixels. The sheet tests set the screen through
 * Settings and the host before showing, because side, width and padding are derived from those.
 */
#include "OverlayFixture.h"
#include "module/ui/menu/PopUperLayout.h"

using namespace lumo;

// w and h are the screen, mw and mh the size the dialog asks for, and rect is where it should end
// up.
struct PlaceCase {
    const char* name;
    double w, h, mw, mh;
    QRectF rect;
    bool fullscreen;
};
inline void PrintTo(const PlaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class DialogPlacement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(DialogPlacement, CentresShrinksOrFills)
{
    const PlaceCase& c = GetParam();
    PopUperLayout layout;
    // The layout only needs an address to tell one dialog from another, so an int stands in for
    // it.
    int child = 0;
    const auto p = layout.update({&child, c.w, c.h, c.mw, c.mh, 0, 760, 650});
    EXPECT_FALSE(p.skipped);
    EXPECT_EQ(p.rect, c.rect);
    EXPECT_EQ(p.fullscreen, c.fullscreen);
}

// In the first case 500 does not fit a height of 540, so the dialog gets 95% of it, 513, and (540
// - 513) / 2 = 13.5 above. The last two stand on either side of the width limit: 420 + 60 = 480
// still centres with 30 at each side, while 479 fills the screen.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialogPlacement,
    ::testing::Values(
        PlaceCase{"TooLowShrinks", 800, 540, 400, 500, QRectF(200, 13.5, 400, 513), false},
        PlaceCase{"TooLowAndNarrowFills", 600, 540, 400, 500, QRectF(0, 0, 600, 540), true},
        PlaceCase{"Fits", 800, 600, 400, 500, QRectF(200, 50, 400, 500), false},
        PlaceCase{"NarrowerThanWidthPlus60Fills", 479, 2000, 420, 100, QRectF(0, 0, 479, 2000),
                  true},
        PlaceCase{"WidthPlus60Fits", 480, 2000, 420, 100, QRectF(30, 950, 420, 100), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DialogPlacementGuard, SixPassesWithTheSameDialogAndScreenThenItStops)
{
    PopUperLayout layout;
    int child = 0, other = 0;
    const PopUperLayout::Input in{&child, 800, 600, 400, 500, 0, 760, 650};
    for (int pass = 1; pass <= 6; ++pass)
        EXPECT_FALSE(layout.update(in).skipped) << "pass " << pass;
    // The seventh pass with the same input is skipped, so a dialog that answers every layout by
    // asking for another cannot go on for ever. A change of screen or dialog starts a new count.
    EXPECT_TRUE(layout.update(in).skipped);
    PopUperLayout::Input resized = in;
    resized.screenW = 700;
    EXPECT_FALSE(layout.update(resized).skipped) << "a new screen size counts again";
    PopUperLayout::Input another = in;
    another.child = &other;
    EXPECT_FALSE(layout.update(another).skipped);
}

TEST(DialogPlacementGuard, MinimumHeightGrowsTheDialogAndTheScrollArea)
{
    PopUperLayout layout;
    int child = 0;
    const auto p = layout.update({&child, 800, 540, 400, 500, 700, 760, 650});
    // The top is still the 13.5 worked out for a height of 513; only then does the minimum of 700
    // replace the height. The scroll area adds that margin above and below, 27 in all.
    EXPECT_EQ(p.rect, QRectF(200, 13.5, 400, 700));
    EXPECT_EQ(p.contentHeight, 700 + 27);
}

using PopupLayer = OverlayFixture;

TEST_F(PopupLayer, LaysTheShownDialogOutInPixelsAtItsScale)
{
    Settings::SCALE_N = 2.0;
    // At a scale of 2 this is 800 by 540 points, the TooLowShrinks case above: its 200, 13.5, 400
    // and 513 come back doubled.
    popup->setSize(QSizeF(1600, 1080));
    auto* d = dialog();
    d->setImplicitWidth(800);
    d->setImplicitHeight(1000); // 400 x 500 points
    PopUper::show(d);
    EXPECT_EQ(QRectF(d->position(), d->size()), QRectF(400, 27, 800, 1026));
    EXPECT_FALSE(d->fullscreen());
    // The layer is now 600 by 540 points, where the dialog fills it. Resizing the layer is enough;
    // the dialog is not shown again.
    popup->setSize(QSizeF(1200, 1080));
    EXPECT_TRUE(d->fullscreen());
    EXPECT_EQ(d->size(), QSizeF(1200, 1080));
}

// chat is the chat list's width reported by the host. Position 2 is the right side and 4 the
// bottom.
struct SheetCase {
    const char* name;
    int W, H;
    bool landscape;
    double chat;
    int position;
    double width;
    double x; // shown
    double paddingTop;
};
inline void PrintTo(const SheetCase& c, std::ostream* os)
{
    *os << c.name;
}

class SheetGeometry : public OverlayFixture, public ::testing::WithParamInterface<SheetCase> {};

TEST_P(SheetGeometry, SideWidthPlaceAndPadding)
{
    const SheetCase& c = GetParam();
    Settings::W = c.W;
    Settings::H = c.H;
    Settings::landscape = c.landscape;
    host.chatWidth = c.chat;
    // No window passes its size down here, so the root and the menu layer are sized by hand to
    // match the settings.
    root.setSize(QSizeF(c.W, c.H));
    menu->setSize(root.size());
    auto* s = sheet();
    showSheet(s);
    EXPECT_EQ(s->position(), c.position);
    EXPECT_EQ(s->width(), c.width);
    EXPECT_EQ(SwipeMenu::menuWidth, int(c.width));
    EXPECT_EQ(s->x(), c.x);
    EXPECT_EQ(s->y(), 0);
    EXPECT_EQ(s->paddingTop(), c.paddingTop);
}

// A panel takes the chat's width, or 450 when the chat is too wide, and ends at the right edge:
// 1024 - 400 = 624. A bottom sheet fills a screen of 449; from 460 on it leaves 70 at each side,
// up to a width of 525. Its padding is 40% of the height, rounded down: 1024 gives 409. For a
// height of 30 that would be 12, and 16 is used.
INSTANTIATE_TEST_SUITE_P(
    Cases, SheetGeometry,
    ::testing::Values(SheetCase{"WideLandscapeChatNarrow", 1024, 600, true, 400, 2, 400, 624, 0},
                      SheetCase{"WideLandscapeChatWide", 1024, 600, true, 600, 2, 450, 574, 0},
                      SheetCase{"Portrait", 600, 1024, false, 600, 4, 460, 70, 409},
                      SheetCase{"LandscapeNotWiderThanPad", 620, 400, true, 600, 4, 480, 70, 160},
                      SheetCase{"W449", 449, 640, false, 0, 4, 449, 0, 256},
                      SheetCase{"W460", 460, 640, false, 0, 4, 320, 70, 256},
                      SheetCase{"W500", 500, 640, false, 0, 4, 360, 70, 256},
                      SheetCase{"W664", 664, 640, false, 0, 4, 524, 70, 256},
                      SheetCase{"W700", 700, 640, false, 0, 4, 525, 87.5, 256},
                      SheetCase{"H30", 700, 30, false, 0, 4, 525, 87.5, 16}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OverlayFixture, HiddenSheetWaitsBelowOrBeyondTheScreen)
{
    Settings::landscape = false;
    auto* bottom = sheet();
    PopUper::show(bottom);
    EXPECT_EQ(bottom->y(), 650) << "hidden below the screen until the frame exit";
    EXPECT_FALSE(bottom->showed());
    // The first frame only turns the sheet to showed and starts the slide, which then needs its
    // own kFrames to reach 0.
    frame();
    EXPECT_TRUE(bottom->showed());
    frames(SlideAnimation::kFrames);
    EXPECT_EQ(bottom->y(), 0);

    // The side is chosen when a sheet is shown, so the next one waits beyond the right edge, at x
    // = 760.
    Settings::landscape = true;
    auto* side = sheet<OtherSheet>();
    PopUper::show(side);
    EXPECT_EQ(side->x(), 760);
}
