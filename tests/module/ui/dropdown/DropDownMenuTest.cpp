/*
 * Checks the overflow menu from its glyph table up to its rendered look. The first tests build a
 * menu directly from loose buttons and look at its rows and geometry. The later ones call make()
 * and go through real mouse events, following a click from the overflow button to the menu, then
 * to a row, the button behind it or the area outside. The last suite saves a screenshot for each
 * of three locales.
 */
#include "DropDownFixture.h"
#include "module/lang/Str.h"

#include <QDir>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

// Links in the statically built QML module, which the QML source in the fixture needs for its
// `import Lumo.Ui`.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)

using namespace lumo;

// One row of the glyph table. An empty `key` means that the glyph has no text of its own.
struct GlyphCase {
    const char* name;
    ushort glyph;
    const char* key;
};
// GoogleTest finds this overload by argument type and prints the case name in its messages instead
// of the raw bytes of the struct.
void PrintTo(const GlyphCase& c, std::ostream* os)
{
    *os << c.name;
}

// Inherits the fixture for its SetUp, which loads the English strings that the expected texts come
// from. make() is not called, so these cases run without a window.
class GlyphTable : public DropDownFixture, public ::testing::WithParamInterface<GlyphCase> {};

// Each glyph's row shows the bundle's text for its key; a glyph outside the table gets a row
// without a label.
TEST_P(GlyphTable, RowTextComesFromTheGlyph)
{
    const GlyphCase& c = GetParam();
    const QString glyph(QChar(c.glyph));
    EXPECT_EQ(DropDownMenu::keyForGlyph(glyph), QLatin1String(c.key));
    // The button is declared before the menu and so outlives it; the row keeps a pointer to the
    // button.
    FontelloButton button;
    button.setText(glyph);
    DropDownMenu menu;
    menu.showButtons({&button});
    ASSERT_EQ(menu.rows().size(), 1);
    DropDownMenuButton* row = menu.rows().front();
    EXPECT_EQ(row->fontelloButton(), &button);
    EXPECT_EQ(row->closeRoom()->text(), glyph);
    const QString expected = *c.key ? Str::getBase(QLatin1String(c.key)) : QString();
    EXPECT_EQ(row->text(), expected);
    EXPECT_EQ(row->linkLabel()->text(), expected);
    // A lookup that merely echoed its key would pass the comparisons above, so the text must also
    // differ from the key.
    if (*c.key) {
        EXPECT_NE(row->text(), QLatin1String(c.key)); // the bundle has it
    }
}

// The last argument turns the case name into the test name. GoogleTest accepts just letters,
// digits and underscores there, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Rows, GlyphTable,
    ::testing::Values(GlyphCase{"SwitchCamera", 0xE849, "switch_camera_button"},
                      GlyphCase{"Report", 0xE871, "report_button"},
                      GlyphCase{"AddEffect", 0xE852, "add_effect_button"},
                      GlyphCase{"Call", 0xE821, "call"},
                      GlyphCase{"DisableTheInterlocutor", 0xE86B, "disable_the_interlocutor"},
                      GlyphCase{"AllowCalls", 0xE846, "allow_calls_button"},
                      GlyphCase{"BlockCalls", 0xE845, "block_calls_button"},
                      GlyphCase{"Unmute", 0xE82F, "unmute_button"},
                      GlyphCase{"Mute", 0xE830, "mute_button"},
                      GlyphCase{"Share", 0xE87F, "share_broadcast"},
                      GlyphCase{"UnknownGlyphHasNoLabel", 0xE813, ""},
                      GlyphCase{"CameraGlyphIsNotARow", 0xE817, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The doubled glyph has a key when it stands alone, so the second check shows that the whole
// string is matched and not its first character.
TEST(DropDownMenuKeys, OnlySingleGlyphsHaveKeys)
{
    EXPECT_EQ(DropDownMenu::keyForGlyph(QString()), QString());
    EXPECT_EQ(DropDownMenu::keyForGlyph(QStringLiteral("\ue849\ue849")), QString());
}

// The middle button is switched off with setShowed(false). The remaining two must keep their
// order, with no gap where the middle one would have been.
TEST_F(DropDownFixture, ButtonsOutOfLayoutGetNoRow)
{
    FontelloButton a, b, c;
    a.setText(QStringLiteral("\ue849"));
    b.setText(QStringLiteral("\ue871"));
    c.setText(QStringLiteral("\ue821"));
    b.setShowed(false);
    DropDownMenu menu;
    menu.showButtons({&a, &b, &c});
    const auto rows = menu.rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->fontelloButton(), &a);
    EXPECT_EQ(rows[1]->fontelloButton(), &c);
    // Rows run the menu's width between the spacers, at least 182 wide.
    EXPECT_GE(menu.width(), 182);
    EXPECT_EQ(rows[0]->width(), menu.width());
    EXPECT_EQ(rows[0]->y(), 8);
    // The spacers are 8 high each. With rows 30 high, for example, the rows would start at 8 and
    // 38 and the menu would be 8 + 30 + 30 + 8 = 76 high.
    EXPECT_EQ(rows[1]->y(), 8 + rows[0]->height());
    EXPECT_EQ(menu.height(), 16 + rows[0]->height() + rows[1]->height());
}

TEST_F(DropDownFixture, WithoutEligibleButtonsOnlyTheSpacersShow)
{
    FontelloButton a;
    a.setShowed(false);
    DropDownMenu menu;
    menu.showButtons({&a});
    EXPECT_TRUE(menu.rows().isEmpty());
    EXPECT_EQ(menu.childItems().size(), 2);
    EXPECT_EQ(menu.height(), 16);
    menu.showButtons({});
    // Children replaced by the second call may still be queued for deletion, so the queue is
    // flushed before counting. Two children means one pair of spacers, not two.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(menu.childItems().size(), 2); // a new call starts over
}

TEST_F(DropDownFixture, TheMenuOpensAboveEverythingAndFadesIn)
{
    make(420, {0xE852}, {0xE830, 0xE87F, 0xE821, 0xE871});
    // Clicks directly instead of using openMenu(), which would run twelve frames and hide the
    // starting opacity of 0.
    click(centre(multi));
    DropDownMenu* menu = DropDownMenu::openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->parentItem(), app.get());
    EXPECT_EQ(menu->z(), 100001);
    EXPECT_EQ(menu->opacity(), 0);
    // The right edge lies 2 inside the 420 wide window, the value the fixture passes to
    // setRight().
    EXPECT_EQ(menu->x() + menu->width(), 420 - 2);
    EXPECT_EQ(menu->rows().size(), 4);
    frames(12);
    EXPECT_EQ(menu->opacity(), 1);
}

TEST_F(DropDownFixture, AClickOutsideTheRowsOnlyCloses)
{
    make(420, {0xE852}, {0xE830, 0xE87F});
    openMenu();
    // A QPointer turns null when its object is destroyed, which lets the test tell a closed menu
    // from a deleted one.
    QPointer<DropDownMenu> menu = DropDownMenu::openMenu();
    QSignalSpy closed(menu.data(), &DropDownMenu::closed);
    // The point lies over the control that counts clicks, which covers y 0 to 460. A count of 0
    // therefore means that the open menu swallowed the click.
    click(QPoint(40, 40));
    EXPECT_EQ(underClicks(), 0);
    EXPECT_FALSE(DropDownMenu::openMenu());
    EXPECT_EQ(closed.count(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull());
    click(QPoint(40, 40)); // the catcher went with the menu
    EXPECT_EQ(underClicks(), 1);
}

TEST_F(DropDownFixture, AClickOnARowIsAClickOnItsButton)
{
    make(420, {0xE852}, {0xE830, 0xE87F});
    // Both buttons are watched, so a row wired to the wrong button fails the test as well. Row 1
    // stands for overflow[1], because rows follow the order of the list.
    QSignalSpy share(overflow[1], &FontelloButton::clicked);
    QSignalSpy mute(overflow[0], &FontelloButton::clicked);
    openMenu();
    DropDownMenuButton* row = DropDownMenu::openMenu()->rows().at(1);
    click(centre(row));
    EXPECT_EQ(share.count(), 1);
    EXPECT_EQ(mute.count(), 0);
    EXPECT_FALSE(DropDownMenu::openMenu());
    EXPECT_EQ(underClicks(), 0);
}

TEST_F(DropDownFixture, TheOverflowButtonWhileOpenOnlyCloses)
{
    make(420, {0xE852}, {0xE830, 0xE87F});
    openMenu();
    ASSERT_EQ(overflowClicks, 1);
    // While the menu is open, this click closes it without reaching the overflow button, so the
    // count stays at 1. Otherwise the button would reopen the menu at once. The next click finds
    // no menu and raises the count to 2.
    click(centre(multi));
    EXPECT_EQ(overflowClicks, 1);
    EXPECT_FALSE(DropDownMenu::openMenu());
    click(centre(multi));
    EXPECT_EQ(overflowClicks, 2);
    EXPECT_TRUE(DropDownMenu::openMenu());
}

TEST_F(DropDownFixture, HoverUnderlinesTheRowsLabel)
{
    make(420, {0xE852}, {0xE830, 0xE87F});
    openMenu();
    DropDownMenuButton* row = DropDownMenu::openMenu()->rows().at(0);
    QTest::mouseMove(window.get(), centre(row));
    EXPECT_TRUE(row->linkLabel()->underline());
    // Moves off the row to a spot near the top left corner, which has to take the underline away
    // again.
    QTest::mouseMove(window.get(), QPoint(20, 20));
    EXPECT_FALSE(row->linkLabel()->underline());
}

TEST_F(DropDownFixture, RemoveWithoutAMenuChangesNothing)
{
    make(420, {0xE852}, {0xE830});
    // SetUp has already removed leftovers, so no menu exists here. The click that follows proves
    // that the call left nothing behind to block input.
    DropDownMenu::remove();
    click(QPoint(40, 40));
    EXPECT_EQ(underClicks(), 1);
}

// The narrow bar with the menu open, in English, Russian and Arabic.
class OverflowShots : public DropDownFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(OverflowShots, NarrowBarWithItsMenu)
{
    // Has to come before the menu opens, since the rows take their text from the store. It
    // replaces the English strings that SetUp loaded.
    useLocale(GetParam());
    make(420, {0xE852}, {0xE830, 0xE87F, 0xE821, 0xE86B, 0xE871});
    openMenu();
    DropDownMenu* menu = DropDownMenu::openMenu();
    for (DropDownMenuButton* row : menu->rows())
        EXPECT_LE(row->linkLabel()->x() + row->linkLabel()->width(), menu->width())
            << row->text().toStdString();
    window->update();
    const QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(ZB_SHOTS_DIR)));
    ASSERT_TRUE(shot.save(
        QStringLiteral(ZB_SHOTS_DIR "/overflow-menu-%1.png").arg(QLatin1String(GetParam()))));
    // The menu's light card shows where it lies, over the dark screen.
    const QPoint inMenu = menu->mapToScene(QPointF(menu->width() / 2, 4)).toPoint();
    // The sample point is 4 below the menu's top, inside the 8 high spacer, so no glyph or label
    // can colour it. The window colour 0x30, 0x30, 0x38 has a gray value of 49, well under the
    // limit of 80 for the second point.
    EXPECT_GT(qGray(shot.pixel(inMenu)), 230);
    EXPECT_LT(qGray(shot.pixel(QPoint(20, 20))), 80);
}

INSTANTIATE_TEST_SUITE_P(Locales, OverflowShots, ::testing::Values("en", "ru", "ar"));
