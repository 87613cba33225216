/*
 * Checks button looks, icon blocks, spinners, load-more rows, fonts and filled groups, partly by
 * plain calls on C++ objects and partly on items created from QML. Tables of cases drive the look,
 * preset and glyph checks, and a row's name also becomes the name of its test. Tests built on
 * Widgets find a root item ready: a spinner steps once it is parented to root, and the test moves
 * it on by calling frame(). Layout and hover results arrive after the call that causes them, so
 * they are awaited with waitFor or forced by grabbing the window.
 */
#include "QmlFixture.h"
#include "module/ui/GroupFilled.h"
#include "module/ui/Indicators.h"
#include "module/ui/UiMetrics.h"
#include "module/ui/buttons/Button.h"
#include "module/ui/buttons/IconButtons.h"
#include "module/ui/buttons/LabelButton.h"

#include <functional>

#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QtQml/qqmlextensionplugin.h>

using namespace lumo;

// A statically linked QML plugin has to be referenced from the executable, or the linker may drop
// it and "import Lumo.Ui" in the snippets below would not resolve.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)

struct SkinCase {
    const char* name;
    // Variants, because a style may be missing or of the wrong type: an invalid variant means the
    // style is not set, and one row passes a string as the radius.
    QVariant radius, background, backgroundAlpha, border, borderAlpha;
    bool over;
    double expRadius;
    // Written as 0xRRGGBB without an alpha byte; the opacity is checked separately through
    // fillAlpha.
    QRgb fill;
    double fillAlpha;
    bool hasBorder;
    // Compared only when hasBorder is true, so rows without a border put 0 here.
    QRgb borderColor;
};
// GoogleTest finds this overload through the type's namespace and prints the row's name on failure
// instead of a dump of its bytes.
inline void PrintTo(const SkinCase& c, std::ostream* os)
{
    *os << c.name;
}

class ButtonLook : public ::testing::TestWithParam<SkinCase> {};

TEST_P(ButtonLook, FillAndBorderFollowTheStyles)
{
    const SkinCase& c = GetParam();
    const auto look = ButtonSkin::draw(c.radius, c.background, c.backgroundAlpha, c.border,
                                       c.borderAlpha, c.over);
    EXPECT_EQ(look.radius, c.expRadius);
    // A QRgb holds alpha in its top byte. Masking it off leaves the three colour channels, which
    // is the form the table uses.
    EXPECT_EQ(look.fill & 0xFFFFFF, c.fill) << std::hex << look.fill;
    EXPECT_EQ(look.fillAlpha, c.fillAlpha);
    EXPECT_EQ(look.border, c.hasBorder);
    if (c.hasBorder) {
        EXPECT_EQ(look.borderColor & 0xFFFFFF, c.borderColor) << std::hex << look.borderColor;
    }
}

const QVariant unset;
// The faint red comes from 0xCCCCCC, which has no hue and a brightness of 0.8. Over lowers
// brightness to 0.65 and raises saturation from 0 to 0.1, so red is 0.65 * 255 = 165 and the other
// two are 0.65 * 0.9 * 255 = 149. A border loses brightness only, hence 165 in its three channels.
// Black counts as the default grey, for fill and border alike. A border needs an alpha of at least
// 1 in these rows: 0.5 gives none, 1 and 2 do. With a background alpha of 0 the fill colour is
// still worked out.
INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonLook,
    ::testing::Values(
        SkinCase{"NoStyles", unset, unset, unset, unset, unset, false, 0, 0xCCCCCC, 1, false, 0},
        SkinCase{"NoStylesOverTurnsFaintRed", unset, unset, unset, unset, unset, true, 0,
                 qRgb(165, 149, 149) & 0xFFFFFF, 1, false, 0},
        SkinCase{"BlackIsGrey", 4, 0x000000, unset, 0x000000, 1, false, 4, 0xCCCCCC, 1, true,
                 0xCCCCCC},
        SkinCase{"RadiusNotANumber", QStringLiteral("round"), 0x336699, unset, unset, unset, false,
                 0, 0x336699, 1, false, 0},
        SkinCase{"BorderHalfAlphaIsNone", unset, 0x336699, unset, 0x112233, 0.5, false, 0, 0x336699,
                 1, false, 0},
        SkinCase{"BorderAlphaOne", unset, 0x336699, unset, 0x112233, 1, false, 0, 0x336699, 1, true,
                 0x112233},
        SkinCase{"BorderAlphaTwo", unset, 0x336699, unset, 0x112233, 2, false, 0, 0x336699, 1, true,
                 0x112233},
        SkinCase{"BorderOverIsDarker", unset, 0x336699, unset, 0xCCCCCC, 1, true, 0,
                 ButtonSkin::shiftHsb(0x336699, 0.1, -0.15) & 0xFFFFFF, 1, true,
                 qRgb(165, 165, 165) & 0xFFFFFF},
        SkinCase{"InvisibleFill", unset, 0x336699, 0, unset, unset, true, 0,
                 ButtonSkin::shiftHsb(0x336699, 0.1, -0.15) & 0xFFFFFF, 0, false, 0},
        SkinCase{"SaturatedColourClamps", unset, 0xF8A30A, unset, unset, unset, true, 0,
                 ButtonSkin::shiftHsb(0xF8A30A, 0.1, -0.15) & 0xFFFFFF, 1, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ButtonLookHsb, SaturationAboveOneIsClamped)
{
    // 0xF8A30A has saturation 0.96: +0.1 clamps to 1, so blue drops to 0.
    const QRgb over = ButtonSkin::shiftHsb(0xF8A30A, 0.1, -0.15);
    EXPECT_EQ(qBlue(over), 0);
    // Red is the largest channel, so it equals the brightness: 248 / 255 - 0.15, times 255, is
    // 209.75, and the conversion to int cuts it to 209.
    EXPECT_EQ(qRed(over), int((0xF8 / 255.0 - 0.15) * 255));
}

struct PresetCase {
    const char* name;
    // Both are 0xRRGGBB with no alpha byte; the test compares them unmasked, so the button must
    // return them in the same form.
    uint up, over;
};
inline void PrintTo(const PresetCase& c, std::ostream* os)
{
    *os << c.name;
}

class LabelButtonPresets : public ::testing::TestWithParam<PresetCase> {};

// setColor alone has to set both fills and leave the up one showing. The later change of state
// picks the other fill without the colour being set again.
TEST_P(LabelButtonPresets, NameGivesBothFills)
{
    LabelButton b;
    b.setColor(QString::fromLatin1(GetParam().name));
    EXPECT_EQ(b.upColFrom(), GetParam().up);
    EXPECT_EQ(b.overColFrom(), GetParam().over);
    EXPECT_EQ(b.fill(), GetParam().up);
    b.setCurrentState(QStringLiteral("over"));
    EXPECT_EQ(b.fill(), GetParam().over);
}

// Gray has the same value twice, so for that row the over state changes nothing that can be seen.
INSTANTIATE_TEST_SUITE_P(Cases, LabelButtonPresets,
                         ::testing::Values(PresetCase{"orange", 0xF8A30A, 0xF9AE28},
                                           PresetCase{"green", 0x4CAF50, 0x62B965},
                                           PresetCase{"purple", 0x9E3CAF, 0xAA54B9},
                                           PresetCase{"blue", 0x009CFF, 0x20AAFF},
                                           PresetCase{"red", 0xF44336, 0xF5564A},
                                           PresetCase{"gray", 0x999999, 0x999999}),
                         [](const auto& info) { return std::string(info.param.name); });

// Green goes first so that the kept fills can be told from the initial ones. A name without a
// preset is stored and read back, but it leaves the two fills of the last known name in place.
TEST(LabelButtonTest, UnknownColourIsKeptAndFillsStay)
{
    LabelButton b;
    b.setColor(QStringLiteral("green"));
    b.setColor(QStringLiteral("teal"));
    EXPECT_EQ(b.color(), QStringLiteral("teal"));
    EXPECT_EQ(b.upColFrom(), 0x4CAF50u);
    EXPECT_EQ(b.overColFrom(), 0x62B965u);
}

// showed() and isVisible() differ at the start: a new button is visible although showed() reads
// false. Once setShowed has been called the two agree, and showing the button again leaves it in
// the "up" state.
TEST(LabelButtonTest, ShowedReadsFalseUntilSetAndAReleaseGoesUp)
{
    LabelButton b;
    EXPECT_TRUE(b.isVisible());
    EXPECT_FALSE(b.showed());
    EXPECT_EQ(b.height(), 42);
    b.setShowed(false);
    EXPECT_FALSE(b.isVisible());
    b.setShowed(true);
    EXPECT_TRUE(b.showed());
    EXPECT_EQ(b.currentState(), QStringLiteral("up"));
}

TEST(LabelButtonTest, LabelDropsOutWhenItNoLongerFitsStrictly)
{
    // width - 20 - icon - 5 must be strictly greater than the label.
    EXPECT_FALSE(LabelButton::labelFits(125, 20, 80));
    EXPECT_TRUE(LabelButton::labelFits(125.5, 20, 80));
}

struct BlockCase {
    const char* state;
    QString glyph;
    // An invalid variant means the state gives no vertical position at all, which is different
    // from a position of 0.
    QVariant y;
    bool amount;
};
inline void PrintTo(const BlockCase& c, std::ostream* os)
{
    *os << c.state;
}

class ImageBlock : public ::testing::TestWithParam<BlockCase> {};

// The icon text, correction and font size are set for every row, though only "custom" uses them.
// The other rows thereby prove that a state with its own glyph ignores all three, and that
// glyphSize() then reads 0.
TEST_P(ImageBlock, StateNamesTheGlyph)
{
    ButtonImageBlock block;
    block.setIconText(QStringLiteral("\ue848"));
    block.setYCorrection(7);
    block.setFontSize(30);
    block.setCurrentState(QString::fromLatin1(GetParam().state));
    EXPECT_EQ(block.glyph(), GetParam().glyph);
    EXPECT_EQ(block.iconY(), GetParam().y);
    EXPECT_EQ(block.amountShown(), GetParam().amount);
    EXPECT_EQ(block.glyphSize(),
              QLatin1String(GetParam().state) == QLatin1String("custom") ? 30 : 0);
}

// Only coin and energy show an amount. The 7 in the custom row is the correction set in the test
// body, while -1 and -3 belong to the states themselves.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageBlock,
    ::testing::Values(BlockCase{"coin", QStringLiteral("\ue806"), -1, true},
                      BlockCase{"cam", QStringLiteral("\ue817"), -3, false},
                      BlockCase{"call", QStringLiteral("\ue80c"), QVariant(), false},
                      BlockCase{"none", QString(), QVariant(), false},
                      BlockCase{"magik", QStringLiteral("\ue805"), QVariant(), false},
                      BlockCase{"custom", QStringLiteral("\ue848"), 7, false},
                      BlockCase{"energy", QStringLiteral("\ue859"), -1, true}),
    [](const auto& info) { return std::string(info.param.state); });

TEST(ImageBlockTest, StartsInCoin)
{
    ButtonImageBlock block;
    EXPECT_EQ(block.currentState(), QStringLiteral("coin"));
}

// Makes the layers before the body runs, so a test can parent its items to root straight away. The
// base set-up runs first.
class Widgets : public QmlFixture {
protected:
    void SetUp() override
    {
        QmlFixture::SetUp();
        makeLayers();
    }
};

// The sweep starts at 20 and moves by 20 a frame. It takes 15 frames to climb from 40 to 320 and
// 15 more to fall from 300 to 20, so the 31st frame gives 40 again and shows that the cycle
// repeats after 30.
TEST_F(Widgets, ArcSpinnerSweepsOverThirtyFramesOnlyOnTheStage)
{
    IndeterminateIndicator spinner;
    frames(3);
    EXPECT_EQ(spinner.currentPercent(), 20) << "off the stage it does not advance";
    EXPECT_EQ(spinner.draws(), 0);
    // setParentItem sets the visual parent only and passes no ownership, so a spinner on the stack
    // can be put on the stage and taken off again.
    spinner.setParentItem(root);
    QList<double> sweep;
    for (int i = 0; i < 31; ++i) {
        frame();
        sweep << spinner.currentPercent();
    }
    QList<double> expected;
    for (int v = 40; v <= 320; v += 20)
        expected << v;
    for (int v = 300; v >= 20; v -= 20)
        expected << v;
    expected << 40;
    EXPECT_EQ(sweep, expected);
    // Leaving the stage has to freeze the spinner, not reset it: the gap is unchanged after five
    // frames without a parent, and the first frame back moves the sweep from 40 to 60.
    const int gap = spinner.gap();
    spinner.setParentItem(nullptr);
    frames(5);
    EXPECT_EQ(spinner.gap(), gap);
    spinner.setParentItem(root);
    frame();
    EXPECT_EQ(spinner.currentPercent(), 60) << "goes on from where it stopped";
}

// No frame runs before the check, so the constructor itself has to place the 36 by 36 spinner.
TEST_F(Widgets, ArcSpinnerStaysCentredInItsParent)
{
    auto* spinner = new IndeterminateIndicator(root);
    EXPECT_EQ(spinner->position(), QPointF((root->width() - 36) / 2, (root->height() - 36) / 2));
}

// Opacity is fixed at 0.3 and separate from the fading icon alpha. The alpha reaches 0.5 after 10
// frames and 1 after 20, or 0.05 a frame, and the rotation reaches 80, or 4 a frame. The tolerance
// absorbs the rounding of repeated additions.
TEST_F(Widgets, DotRingFadesInAfreshOnEachAddition)
{
    BusyIndicator ring;
    EXPECT_EQ(ring.opacity(), 0.3);
    ring.setParentItem(root);
    frames(10);
    EXPECT_NEAR(ring.iconAlpha(), 0.5, 1e-9);
    frames(10);
    EXPECT_NEAR(ring.iconAlpha(), 1.0, 1e-9);
    EXPECT_NEAR(ring.iconRotation(), 80, 1e-9);
    ring.setParentItem(nullptr);
    EXPECT_FALSE(ring.stepping());
    // Adding the ring again puts the alpha back to 0 at once, before any frame has run.
    ring.setParentItem(root);
    EXPECT_EQ(ring.iconAlpha(), 0);
}

// The first click puts the row into loading and empties its label. While it loads, a further click
// emits nothing, so one page is not requested twice.
TEST_F(Widgets, ShowMoreAsksOnceForTheNextPage)
{
    ShowMore row;
    QSignalSpy pages(&row, &ShowMore::clicked);
    row.labelButtonClicked();
    row.labelButtonClicked();
    EXPECT_EQ(pages.count(), 1);
    EXPECT_TRUE(row.loading());
    EXPECT_EQ(row.label(), QString());
}

// The loading state blocks the second click, hence a single load. Setting a new loader is what
// counts as changed data here, and it brings the row back to "normal" so that it can be clicked
// again.
TEST_F(Widgets, MoreRowLoadsAndComesBackWhenItsDataChanges)
{
    MoreButRenderer row;
    int loads = 0;
    row.setLoader([&] { ++loads; });
    row.moreClicked();
    EXPECT_EQ(row.currentState(), QStringLiteral("loading"));
    row.moreClicked();
    EXPECT_EQ(loads, 1);
    row.setLoader([&] { loads += 10; });
    EXPECT_EQ(row.currentState(), QStringLiteral("normal"));
}

// With no spacing, c starts at 80 + 40 = 120. Hiding b must take its 40 out of the layout, which
// puts c at 80, and showing it must give them back.
TEST_F(Widgets, ShowedFalseFreesTheSpaceInARow)
{
    auto* row = create<QQuickItem>(
        QByteArrayLiteral("import QtQuick\nimport QtQuick.Layouts\nimport Lumo.Ui\n"
                          "RowLayout { spacing: 0\n"
                          "  Button { objectName: 'a'; label: 'A'; Layout.preferredWidth: 80 }\n"
                          "  FontelloButton { objectName: 'b'; Layout.preferredWidth: 40 }\n"
                          "  Button { objectName: 'c'; label: 'C'; Layout.preferredWidth: 80 }\n"
                          "}"));
    ASSERT_NE(row, nullptr);
    row->setParentItem(root);
    auto* b = row->findChild<FontelloButton*>(QStringLiteral("b"));
    auto* c = row->findChild<Button*>(QStringLiteral("c"));
    // A layout places its items later, when it is polished, so each position is awaited and not
    // read directly.
    ASSERT_TRUE(waitFor([c] { return c->x() == 120; }));
    b->setShowed(false);
    EXPECT_TRUE(waitFor([c] { return c->x() == 80; })) << c->x();
    b->setShowed(true);
    EXPECT_TRUE(waitFor([c] { return c->x() == 120; })) << c->x();
}

// The inner label is read right after setText with no frame or wait between, so the change has to
// reach it within the call.
TEST_F(Widgets, GlyphChangeShowsAtOnce)
{
    auto* glyph = create<FontelloButton>(QByteArrayLiteral("import Lumo.Ui\nFontelloButton {}"));
    ASSERT_NE(glyph, nullptr);
    glyph->setParentItem(root);
    auto* label = glyph->part(QStringLiteral("label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("\ue813"));
    glyph->setText(QStringLiteral("\ue826"));
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("\ue826"));
    EXPECT_EQ(label->property("font").value<QFont>().pixelSize(), 24);
}

// The button has no style set, so its over fill is the faint red that the table above gives for
// the default grey.
TEST_F(Widgets, ButtonSkinGoesOverWithThePointer)
{
    auto* button =
        create<Button>(QByteArrayLiteral("import Lumo.Ui\nButton { label: 'Go'; width: 100 }"));
    ASSERT_NE(button, nullptr);
    button->setParentItem(root);
    auto* skin = qobject_cast<ButtonSkin*>(button->skinItem());
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->currentState(), QStringLiteral("normal"));
    // The point lies inside the button, which is 100 wide. The pointer event passes through the
    // window, so the skin's state is awaited.
    QTest::mouseMove(window.get(), button->mapToScene(QPointF(50, 18)).toPoint());
    EXPECT_TRUE(waitFor([skin] { return skin->currentState() == QLatin1String("over"); }));
    EXPECT_EQ(skin->fillColor().rgb() & 0xFFFFFF, qRgb(165, 149, 149) & 0xFFFFFF);
    // Far outside the button, so the hover has to end and the skin return to "normal".
    QTest::mouseMove(window.get(), QPoint(700, 600));
    EXPECT_TRUE(waitFor([skin] { return skin->currentState() == QLatin1String("normal"); }));
}

TEST(IconFont, FontelloCarriesTheGlyphsTheScreensWrite)
{
    UiMetrics::ensureFonts();
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("fontello")));
    QFile file(QStringLiteral(":/Lumo/Ui/fonts/fontello.ttf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A raw font made from the file's bytes answers for that file alone. A lookup by family name
    // could be satisfied by a fallback font and hide a missing glyph.
    QRawFont raw(file.readAll(), 24);
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.familyName(), QStringLiteral("fontello"));
    for (char32_t cp :
         {0xE813, 0xE889, 0xE826, 0xE806, 0xE817, 0xE80C, 0xE805, 0xE859, 0xE825, 0xE848})
        EXPECT_TRUE(raw.supportsCharacter(cp)) << std::hex << uint(cp);
    // A code point the font lacks, which shows that supportsCharacter does not simply accept
    // everything.
    EXPECT_FALSE(raw.supportsCharacter(char32_t(0xE8FF)));
}

// Arabic laid out in the text face is drawn in the bundled Arabic face, Latin beside it stays in
// the text face; the system's own fallback is never reached.
TEST(TextFace, ArabicFallsBackToTheBundledArabicFace)
{
    UiMetrics::ensureFonts();
    QFile file(QStringLiteral(":/Lumo/Ui/fonts/NotoSansArabicUI-Regular.ttf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "bundled with the module";
    EXPECT_EQ(QRawFont(file.readAll(), 16).familyName(), UiMetrics::arabicFont());

    QFont face(UiMetrics::instance()->textFont());
    face.setPixelSize(16);
    QTextLayout layout(
        QStringLiteral("Zembrio \u0639\u0631\u0636 \u0627\u0644\u0645\u0632\u064A\u062F"), face);
    // glyphRuns() collects from laid-out lines, so without this line it would return nothing.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    // A glyph run has one font, so mixed text gives several runs. The family names are made unique
    // and sorted on both sides, since neither the number nor the order of the runs matters; a
    // system fallback font would show up as a wrong or extra name.
    for (const QGlyphRun& run : layout.glyphRuns())
        families << run.rawFont().familyName();
    families.removeDuplicates();
    families.sort();
    QStringList expected{UiMetrics::arabicFont(), UiMetrics::instance()->textFont()};
    expected.sort();
    EXPECT_EQ(families.join(QStringLiteral(", ")).toStdString(),
              expected.join(QStringLiteral(", ")).toStdString());
}

// The fill exists even without a colour: it covers the whole item at alpha 0, and the corner
// radius of 10 is ignored. The item also accepts the mouse buttons, so it takes presses although
// nothing is seen.
TEST(FillTest, NoColourIsATransparentRectangleThatCatchesTouches)
{
    GroupFilled g;
    g.setSize(QSizeF(100, 50));
    g.setAllRadius(10);
    const auto f = g.fill();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->color.alpha(), 0);
    EXPECT_EQ(f->radii, (std::array<double, 4>{0, 0, 0, 0}));
    EXPECT_EQ(f->rect, QRectF(0, 0, 100, 50));
    EXPECT_EQ(g.acceptedMouseButtons(), Qt::AllButtons);
}

TEST(FillTest, AllRadiusOverridesTheCornersUntilNaN)
{
    GroupFilled g;
    g.setSize(QSizeF(100, 50));
    g.setColor(0x336699);
    g.setBgalpha(0.5);
    g.setTopLeftRadius(1);
    g.setTopRightRadius(2);
    g.setBottomLeftRadius(3);
    g.setBottomRightRadius(4);
    // 0 is a real radius and squares off the corners; only NaN hands control back to the four
    // single values.
    g.setAllRadius(0);
    EXPECT_EQ(g.fill()->radii, (std::array<double, 4>{0, 0, 0, 0}));
    g.setAllRadius(GroupFilled::NaN);
    // The array runs clockwise from the top left, while the setters above name bottom-left before
    // bottom-right. That is why 3 and 4 appear swapped.
    EXPECT_EQ(g.fill()->radii, (std::array<double, 4>{1, 2, 4, 3}))
        << "top-left, top-right, bottom-right, bottom-left";
    EXPECT_EQ(g.fill()->color, QColor::fromRgbF(0x33 / 255.f, 0x66 / 255.f, 0x99 / 255.f, 0.5f));
}

// Setting the same colour again, or an alpha of 1, which is already in force, leaves the counter
// alone. The source offset has no such check, so two equal calls add 2.
TEST(FillTest, RepaintsOnlyOnRealChangesButAlwaysForSourceOffset)
{
    VGroupFilled g;
    g.setColor(0x112233);
    const int before = g.repaints();
    g.setColor(0x112233);
    g.setBgalpha(1);
    EXPECT_EQ(g.repaints(), before);
    g.setSourceOffsetY(5);
    g.setSourceOffsetY(5);
    EXPECT_EQ(g.repaints(), before + 2);
}

// A colour without a size gives no fill. Scrolling by 200 moves the top of the rectangle to 200
// and keeps its height at 300, so the fill stays under the part in view.
TEST(FillTest, NoSizeNoFillAndScrolledFillFollowsTheVisibleArea)
{
    GroupFilled g;
    g.setColor(0xFF0000);
    EXPECT_FALSE(g.fill());
    g.setSize(QSizeF(100, 300));
    g.setVerticalScrollPosition(200);
    EXPECT_EQ(g.fill()->rect, QRectF(0, 200, 100, 300));
}

TEST(FillTest, PictureIsStretchedToTheWidthAndTheScreenHeight)
{
    // The height scale depends on these static settings, so they are set here and not taken over
    // from another test.
    Settings::H = 600;
    Settings::SCALE_N = 1.0;
    QImage picture(100, 50, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    VGroupFilled g;
    g.setSize(QSizeF(300, 200));
    g.setSource(picture);
    g.setSourceOffsetY(40);
    const auto f = g.fill();
    ASSERT_TRUE(f && f->picture);
    // Width scales to the item, 300 / 100 = 3, but height scales to the screen, 600 / 50 = 12, and
    // not to the item's 200.
    EXPECT_EQ(f->pictureTransform.m11(), 3);
    EXPECT_EQ(f->pictureTransform.m22(), 12);
    // The offset is applied after scaling: the picture's origin lands at 40, not at 40 * 12.
    EXPECT_EQ(f->pictureTransform.map(QPointF(0, 0)), QPointF(0, 40));
    // For a raw bitmap the transform is the identity, so the offset of 40 that is still set no
    // longer counts either.
    g.setSource(VGroupFilled::rawBitmap(picture));
    EXPECT_TRUE(g.fill()->pictureTransform.isIdentity()) << "raw bitmap data at natural size";
}

// No icon text is set, so "custom" has nothing to show; it must not fall back to the coin glyph or
// the amount of the starting state.
TEST(ImageBlockTest, CustomWithoutAGlyphShowsAnEmptyLabelAndNoAmount)
{
    ButtonImageBlock block;
    block.setCurrentState(QStringLiteral("custom"));
    EXPECT_EQ(block.glyph(), QString());
    EXPECT_FALSE(block.amountShown());
}

// The source is given as a path here. The file is deleted before fill() is called, so reading it
// lazily would fail; the scale of 30 / 10 = 3 shows that the picture was loaded.
TEST(FillTest, PictureClassIsMadeIntoAPictureAtAssignment)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.png"));
    QImage picture(10, 20, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(path));
    VGroupFilled g;
    g.setSize(QSizeF(30, 30));
    g.setSource(path);
    QFile::remove(path); // already read: the file is no longer needed
    const auto f = g.fill();
    ASSERT_TRUE(f && f->picture);
    EXPECT_EQ(f->pictureTransform.m11(), 3);
}

TEST_F(Widgets, NarrowLabelButtonDropsItsLabelFromTheRow)
{
    auto* button = create<LabelButton>(
        QByteArrayLiteral("import Lumo.Ui\nLabelButton { allowInvisLbl: true; imgType: 'coin'; "
                          "money: 5; setLbl: 'A long label'; width: 300 }"));
    ASSERT_NE(button, nullptr);
    button->setParentItem(root);
    auto* label = button->part(QStringLiteral("mainText"));
    auto* icon = button->part(QStringLiteral("moneyPic"));
    ASSERT_TRUE(label && icon);
    EXPECT_TRUE(button->labelInLayout());
    // Exactly at the limit the label already drops out.
    const double limit = label->implicitWidth() + 20 + icon->width() + 5;
    button->setWidth(limit);
    EXPECT_FALSE(button->labelInLayout());
    EXPECT_FALSE(label->isVisible());
    button->setWidth(limit + 1);
    EXPECT_TRUE(button->labelInLayout());
}

// The label and the icon block stand as one group in the middle of the bar, whatever the icon.
class LabelButtonCentring : public Widgets, public ::testing::WithParamInterface<const char*> {};

TEST_P(LabelButtonCentring, DrawnGroupIsCentred)
{
    // The case name is spliced in as imgType. The doubled backslash leaves the escape for QML to
    // decode.
    auto* button = create<LabelButton>(
        QByteArrayLiteral(
            "import Lumo.Ui\nLabelButton { setLbl: 'Broadcast'; width: 240; imgType: '") +
        GetParam() + QByteArrayLiteral("'; money: 250; customIcon: '\\ue801' }"));
    ASSERT_NE(button, nullptr);
    button->setParentItem(root);
    (void)window->grabWindow(); // lays the rows out
    auto* label = button->part(QStringLiteral("mainText"));
    auto* icon = button->part(QStringLiteral("moneyPic"));
    ASSERT_TRUE(label && icon);
    // What draws: the label, the glyph and the amount (an empty slot draws nothing).
    QRectF drawn = label->mapRectToItem(button, QRectF(0, 0, label->width(), label->height()));
    // A std::function, because the lambda has to call itself by name to go down through nested
    // items.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        // A hidden glyph or amount is left out, since its rectangle would pull the measured centre
        // away from what is seen. The search still goes on below items that do not match.
        for (QQuickItem* child : item->childItems()) {
            const QString name = child->objectName();
            if ((name == QLatin1String("iconLabel") || name == QLatin1String("lblM")) &&
                child->isVisible())
                drawn |=
                    child->mapRectToItem(button, QRectF(0, 0, child->width(), child->height()));
            walk(child);
        }
    };
    walk(icon);
    // The button is 240 wide, so the middle of the joined rectangles has to be within 1.5 of 120.
    EXPECT_NEAR(drawn.center().x(), button->width() / 2, 1.5)
        << "drawn " << drawn.left() << ".." << drawn.right();
}

// "none" leaves the label alone to be centred, while coin and energy add the amount beside the
// glyph.
INSTANTIATE_TEST_SUITE_P(Icons, LabelButtonCentring,
                         ::testing::Values("none", "coin", "cam", "call", "magik", "custom",
                                           "energy"),
                         [](const auto& info) { return std::string(info.param); });
