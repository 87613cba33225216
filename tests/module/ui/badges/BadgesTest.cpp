// The small badges: the separator that gives up its place when hidden, the round glyph badge
// and its corrections, the check mark; and a picture of them.
#include "module/ui/badges/Badges.h"

#include "QmlFixture.h"
#include "module/ui/UiMetrics.h"

#include <QDir>

namespace {

// Builds a page at a chosen scale and puts the shared scale back afterwards, so a case at 1.5 or 2
// does not change the tests that follow.
class Badges : public QmlFixture {
protected:
    // The scale is static, so it outlives the fixture. It returns to 1 after the base has torn
    // down, and the notification tells the metrics that the value has changed.
    void TearDown() override
    {
        QmlFixture::TearDown();
        Settings::SCALE_N = 1.0;
        UiMetrics::notifyChanged();
    }
    // Returns the page with the body inside a white rectangle of 360 by 240 units, or null when
    // the QML cannot be created, so callers assert on it. The scale is set and announced before
    // the items are created, so they start out with it.
    QQuickItem* page(const QByteArray& body, double scale)
    {
        Settings::SCALE_N = scale;
        UiMetrics::notifyChanged();
        makeLayers();
        QQuickItem* p = create<QQuickItem>(
            "import QtQuick\nimport QtQuick.Layouts\nimport Lumo.Ui\nRectangle { color: "
            "'white'; width: 360 * " +
            QByteArray::number(scale) + "; height: 240 * " + QByteArray::number(scale) + "\n" +
            body + "\n}\n");
        if (p) {
            // The parent must be set first, because stackBefore works only between siblings. It
            // keeps the page beneath the popup layer. Grabbing the window then forces layout and
            // drawing, so callers can read positions at once.
            p->setParentItem(root);
            p->stackBefore(popup);
            (void)window->grabWindow();
        }
        return p;
    }
};

struct LineCase {
    const char* name;
    double scale;
    const char* container;
    // The expected height in pixels, already scaled and rounded.
    double line;
};
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

class Separator : public Badges, public ::testing::WithParamInterface<LineCase> {};

// The two rectangles are 20 pixels high at any scale, so the separator alone accounts for a
// change. Hidden, it leaves the lower one at 20 and the list 40 high; shown at scale 1.5, it puts
// the lower one at 22.
TEST_P(Separator, HiddenItLeavesNoGapShownItTakesItsLineBack)
{
    const LineCase& c = GetParam();
    // The separator gets both a plain width and Layout.fillWidth, because the container is a
    // Column in some rows and a ColumnLayout in another.
    QQuickItem* p = page(QByteArray(c.container) +
                             " { objectName: 'list'; width: 200; spacing: 0\n"
                             "  Rectangle { objectName: 'above'; width: 200; height: 20 }\n"
                             "  Delimetr { objectName: 'line'; Layout.fillWidth: true;"
                             " width: 200 }\n"
                             "  Rectangle { objectName: 'below'; width: 200; height: 20 } }",
                         c.scale);
    ASSERT_TRUE(p);
    auto* list = p->findChild<QQuickItem*>(QStringLiteral("list"));
    auto* line = p->findChild<Delimetr*>(QStringLiteral("line"));
    auto* below = p->findChild<QQuickItem*>(QStringLiteral("below"));
    ASSERT_TRUE(list && line && below);
    EXPECT_DOUBLE_EQ(line->height(), c.line);
    EXPECT_DOUBLE_EQ(below->y(), 20 + c.line);
    line->setShowed(false);
    (void)window->grabWindow();
    EXPECT_FALSE(line->isVisible());
    EXPECT_DOUBLE_EQ(below->y(), 20);
    EXPECT_DOUBLE_EQ(list->implicitHeight(), 40);
    line->setShowed(true);
    (void)window->grabWindow();
    EXPECT_DOUBLE_EQ(below->y(), 20 + c.line);
}

// One unit, kept to whole pixels so the line stays sharp.
INSTANTIATE_TEST_SUITE_P(Lists, Separator,
                         ::testing::Values(LineCase{"Column", 1, "Column", 1},
                                           LineCase{"ColumnAt1_5", 1.5, "Column", 2},
                                           LineCase{"ColumnLayoutAt2", 2, "ColumnLayout", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CircleCase {
    const char* name;
    double scale;
    // Corrections and font size are in units before scaling. A font size of 0 means that none is
    // set and the default of 16 applies.
    int dx, dy, fontSize;
};
void PrintTo(const CircleCase& c, std::ostream* os)
{
    *os << c.name;
}

class Circle : public Badges, public ::testing::WithParamInterface<CircleCase> {};

// The badge is 80 by 80 pixels at any scale, so its centre stays at 40 while the corrections
// scale. At 1.5, corrections of -2 and 4 put the glyph's centre at 37 and 46, and a font size of
// 20 becomes 30 pixels.
TEST_P(Circle, TheGlyphSitsAtTheCentreMovedByItsCorrections)
{
    const CircleCase& c = GetParam();
    QQuickItem* p = page("CircleForIcon { objectName: 'badge'; x: 20; y: 20; width: 80; "
                         "height: 80; iconText: '\\ue806'; color: 0xFF9900 }",
                         c.scale);
    // The page may be null, so the lookup is guarded and one assertion covers both failures.
    auto* badge = p ? p->findChild<CircleForIcon*>(QStringLiteral("badge")) : nullptr;
    ASSERT_TRUE(badge);
    badge->setXCorrection(c.dx);
    badge->setYCorrection(c.dy);
    if (c.fontSize)
        badge->setFontSize(c.fontSize);
    (void)window->grabWindow();
    QQuickItem* label = badge->iconLabel();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("\ue806"));
    EXPECT_EQ(label->property("color").value<QColor>(), QColor(0xFF, 0x99, 0x00));
    EXPECT_DOUBLE_EQ(label->property("font").value<QFont>().pixelSize(),
                     int((c.fontSize ? c.fontSize : 16) * c.scale));
    // Mapped into the badge's own coordinates, so the badge's place on the page at 20, 20 does not
    // enter the result.
    const QPointF centre =
        label->mapToItem(badge, QPointF(label->width() / 2, label->height() / 2));
    EXPECT_NEAR(centre.x(), 40 + c.dx * c.scale, 0.5);
    EXPECT_NEAR(centre.y(), 40 + c.dy * c.scale, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Corrections, Circle,
                         ::testing::Values(CircleCase{"Centred", 1, 0, 0, 0},
                                           CircleCase{"MovedRightAndUp", 1, 3, -2, 0},
                                           CircleCase{"AtScale1_5", 1.5, -2, 4, 20},
                                           CircleCase{"AtScale2", 2, 1, 1, 12}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CircleForIconTest, StartsWithTheDefaultGlyphSizeAndABlackGlyph)
{
    CircleForIcon badge;
    EXPECT_EQ(badge.fontSize(), 16);
    EXPECT_EQ(badge.glyphColor(), QColor(Qt::black));
    EXPECT_EQ(badge.xCorrection(), 0);
    EXPECT_EQ(badge.yCorrection(), 0);
}

// Checks sizes and positions first, then saves the picture and samples two of its pixels. The
// widths in the QML are plain pixels, whereas the check mark sizes itself: 24 units at scale 2
// make 48.
TEST_F(Badges, PictureOfTheBadges)
{
    const double s = 2;
    QQuickItem* p = page(
        "Row { x: 16; y: 16; spacing: 16\n"
        "  CircleForIcon { objectName: 'coin'; width: 112; height: 112; iconText: '\\ue806';"
        " color: 0xFFFFFF; fontSize: 24 }\n"
        "  CircleForIcon { width: 112; height: 112; iconText: '\\ue817'; color: 0xFFFFFF;"
        " fontSize: 24; xCorrection: 1 }\n"
        "  CircleForIcon { width: 112; height: 112; iconText: '\\ue859'; color: 0xFFFFFF;"
        " fontSize: 28 }\n"
        "  CheckedElement { objectName: 'check'; anchors.verticalCenter: parent.verticalCenter }\n"
        "}\n"
        "Column { x: 16; y: 300; width: 600; spacing: 20\n"
        "  Delimetr { width: parent.width }\n"
        "  Delimetr { width: parent.width; color: '#FF9900' }\n"
        "  Delimetr { width: parent.width; showed: false }\n"
        "  Delimetr { objectName: 'last'; width: parent.width }\n"
        "}\n",
        s);
    ASSERT_TRUE(p);
    auto* check = p->findChild<CheckedElement*>(QStringLiteral("check"));
    auto* coin = p->findChild<CircleForIcon*>(QStringLiteral("coin"));
    auto* last = p->findChild<Delimetr*>(QStringLiteral("last"));
    ASSERT_TRUE(check && coin && last);
    EXPECT_EQ(check->size(), QSizeF(24 * s, 24 * s));
    EXPECT_EQ(check->glyph(), QStringLiteral("\ue800"));
    // Two lines of 2 pixels and two gaps of 20 lie above the last one, which makes 44. The hidden
    // third line adds neither its height nor a gap.
    EXPECT_DOUBLE_EQ(last->y(), 2 * (2 + 20)) << "the hidden line left no gap";
    const QImage shot = window->grabWindow();
    // Saving does not create folders, so the path is made first.
    QDir().mkpath(QStringLiteral(ZB_SHOTS_DIR));
    ASSERT_TRUE(shot.save(QStringLiteral(ZB_SHOTS_DIR "/badges-x2.png")));
    // The check's disc and the coin badge's inner circle are filled.
    const QPointF checkEdge = check->mapToScene(QPointF(4 * s, check->height() / 2));
    EXPECT_NE(shot.pixelColor(checkEdge.toPoint()), QColor(Qt::white));
    // The glyph is white like the page, so the sample avoids it: a quarter of the way down is
    // pixel 28 of 112, above a 48-pixel glyph centred at 56.
    const QPointF coinRing = coin->mapToScene(QPointF(coin->width() / 2, coin->height() * 0.25));
    EXPECT_NE(shot.pixelColor(coinRing.toPoint()), QColor(Qt::white));
}

} // namespace
