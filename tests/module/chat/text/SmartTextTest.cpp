/*
 * Checks how a chat line turns texts, templates, users, links and pictures into a list of
 * elements, and how that list is laid out, hit-tested, tapped and painted. Adding calls fill the
 * list at once, so many tests read elementsVector() without a render; line counts, widths and
 * regions are read only after render(). Direction is global state and is set before a line is
 * filled, as names choose their mark when added. Tests with rows put the row's name into
 * SCOPED_TRACE, so a failure tells which row broke.
 */
#include "module/chat/text/SmartText.h"

#include "TextFixture.h"
#include "module/chat/text/TemplateValues.h"

#include <QDateTime>
#include <QImage>
#include <QQuickWindow>
#include <QTest>
#include <QVariantMap>

using namespace lumo;
using namespace lumo::test;
using namespace Qt::StringLiterals;

namespace {

using Kind = SmartText::Element::Kind;

// One element as a row expects it: kind, text, colour, alpha, whether tappable.
struct Shape {
    // The defaults describe a plain, inactive run in the regular face at size 14, so a row spells
    // out only what differs from that.
    Kind kind = Kind::Text;
    QString text = {};
    quint32 color = 0;
    double alpha = 1;
    bool active = false;
    TextFormat::Face face = TextFormat::Face::Regular;
    double size = 14;
};

// Compares the elements in order. The size is asserted first, because the loop indexes both lists
// by the same i; a mismatch leaves this helper only, and the caller goes on with its next row.
void expectShapes(const SmartText& line, const QList<Shape>& want)
{
    const auto& got = line.elementsVector();
    ASSERT_EQ(got.size(), want.size());
    for (qsizetype i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& e = *got.at(i);
        EXPECT_EQ(e.kind, want[i].kind);
        EXPECT_EQ(e.active(), want[i].active);
        // For a picture only the kind and the active flag are compared, so the text and format
        // fields of its Shape have no effect.
        if (e.kind != Kind::Text)
            continue;
        EXPECT_EQ(e.text, want[i].text);
        EXPECT_EQ(e.format.color, want[i].color);
        EXPECT_DOUBLE_EQ(e.format.alpha, want[i].alpha);
        EXPECT_EQ(e.format.face, want[i].face);
        EXPECT_DOUBLE_EQ(e.format.size, want[i].size);
    }
}

class SmartTextTest : public TextTest {};

struct TemplateRow {
    const char* name;
    QString base;
    // A function and not a ready map, so that each row can take its users from the running
    // fixture.
    std::function<QVariantMap(const TextTest&)> values;
    bool systemNicks;
    int type;
    QList<Shape> shapes;
};

TEST_F(SmartTextTest, TemplatePiecesByTheTypeOfTheirValue)
{
    const quint32 base = 0x212121;
    QImage picture(30, 20, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // The base is split at each % sign and every piece is looked up as a key; a piece without a
    // usable value stays as text. "%u% says hi" gives "", "u" and " says hi", and the user becomes
    // a heart and a name, hence four elements. Empty pieces are kept, which is why most rows start
    // and end with an empty run.
    const TemplateRow rows[] = {
        {"online user then text",
         u"%u% says hi"_s,
         [](const TextTest& t) {
             return QVariantMap{{u"u"_s, QVariant::fromValue(t.anna)}};
         },
         false,
         0,
         {{Kind::Text, u""_s, base},
          {Kind::Picture},
          {Kind::Text, u"Anna"_s, 0x0A7E07, 1, true},
          {Kind::Text, u" says hi"_s, base}}},
        {"offline user",
         u"%u%"_s,
         [](const TextTest& t) {
             return QVariantMap{{u"u"_s, QVariant::fromValue(t.boris)}};
         },
         false,
         0,
         {{Kind::Text, u""_s, base},
          {Kind::Picture},
          {Kind::Text, u"Boris"_s, 0xD84315, 1, true},
          {Kind::Text, u""_s, base}}},
        {"system names",
         u"%u%"_s,
         [](const TextTest& t) {
             // With system names the user is drawn in the same black at half alpha as the text
             // around it, not in the green of an online user, yet stays tappable.
             return QVariantMap{{u"u"_s, QVariant::fromValue(t.anna)}};
         },
         true,
         2,
         {{Kind::Text, u""_s, 0, 0.5},
          {Kind::Picture},
          {Kind::Text, u"Anna"_s, 0, 0.5, true},
          {Kind::Text, u""_s, 0, 0.5}}},
        {"user link without heart keeps its format",
         u"%u%"_s,
         [](const TextTest& t) {
             // The false drops the heart, so one element stands for the user. Its size 12 and half
             // alpha come from the link model and not from the line's base format.
             return QVariantMap{{u"u"_s, QVariant::fromValue(UserLinkModel(t.boris, false))}};
         },
         false,
         0,
         {{Kind::Text, u""_s, base},
          {Kind::Text, u"Boris"_s, 0, 0.5, true, TextFormat::Face::Regular, 12},
          {Kind::Text, u""_s, base}}},
        {"keys without a usable value show their names",
         u"%none%,%n%,%b%,%z%,%d%,%nu%"_s,
         [](const TextTest&) {
             // A number, a bool, a null, a date and a null user all count as unusable, just like
             // the absent key "none". Six keys, five commas and the two empty ends make 13
             // elements.
             return QVariantMap{{u"n"_s, 5},
                                {u"b"_s, true},
                                {u"z"_s, QVariant::fromValue(nullptr)},
                                {u"d"_s, QDateTime::currentDateTimeUtc()},
                                {u"nu"_s, QVariant::fromValue(UserPtr())}};
         },
         false,
         0,
         {{Kind::Text, u""_s, base},
          {Kind::Text, u"none"_s, base},
          {Kind::Text, u","_s, base},
          {Kind::Text, u"n"_s, base},
          {Kind::Text, u","_s, base},
          {Kind::Text, u"b"_s, base},
          {Kind::Text, u","_s, base},
          {Kind::Text, u"z"_s, base},
          {Kind::Text, u","_s, base},
          {Kind::Text, u"d"_s, base},
          {Kind::Text, u","_s, base},
          {Kind::Text, u"nu"_s, base},
          {Kind::Text, u""_s, base}}},
        {"two signs in a row and a plain piece equal to a key",
         u"a%%b"_s,
         [](const TextTest&) {
             // "a%%b" splits into "a", "" and "b". The last piece is not enclosed by signs but
             // still equals a key, so it is replaced too.
             return QVariantMap{{u"b"_s, u"B!"_s}};
         },
         false,
         0,
         {{Kind::Text, u"a"_s, base}, {Kind::Text, u""_s, base}, {Kind::Text, u"B!"_s, base}}},
        {"link with an icon and no format",
         u"%l%"_s,
         [](const TextTest&) {
             // The icon becomes an element of its own in the icon face and is not tappable; the
             // label follows with a space put before it and carries the action.
             return QVariantMap{{u"l"_s, QVariant::fromValue(LinkModel(
                                             u"replay"_s, [] {}, u"\ue806"_s))}};
         },
         false,
         0,
         {{Kind::Text, u""_s, base},
          {Kind::Text, u"\ue806"_s, 0x0D8DF3, 1, false, TextFormat::Face::Icon},
          {Kind::Text, u" replay"_s, 0x0D8DF3, 1, true},
          {Kind::Text, u""_s, base}}},
        {"Hangul text and link",
         u"%s%%l%"_s,
         [](const TextTest&) {
             // The Korean face is chosen from the text itself, for plain strings and link labels
             // alike. "%s%%l%" has an empty piece between its two keys, hence the empty run in the
             // middle.
             return QVariantMap{{u"s"_s, u"안녕"_s},
                                {u"l"_s, QVariant::fromValue(LinkModel(u"친구"_s, [] {}))}};
         },
         false,
         0,
         {{Kind::Text, u""_s, base},
          {Kind::Text, u"안녕"_s, base, 1, false, TextFormat::Face::Korean},
          {Kind::Text, u""_s, base},
          {Kind::Text, u"친구"_s, 0x428BCA, 1, true, TextFormat::Face::Korean},
          {Kind::Text, u""_s, base}}},
        {"pictures: a bare one is inactive, a picture link is tappable",
         u"%p%%bl%"_s,
         [picture](const TextTest&) {
             return QVariantMap{{u"p"_s, picture},
                                {u"bl"_s, QVariant::fromValue(BitmapLinkModel{picture, [] {}})}};
         },
         false,
         0,
         {{Kind::Text, u""_s, base},
          {Kind::Picture},
          {Kind::Text, u""_s, base},
          {Kind::Picture, {}, 0, 1, true},
          {Kind::Text, u""_s, base}}},
    };
    for (const TemplateRow& row : rows) {
        SCOPED_TRACE(row.name);
        SmartText line;
        // The type is set before the pieces are added, since the formats are compared straight
        // after addSmartText() with no render in between.
        line.setType(row.type);
        line.addSmartText(row.base, row.values(*this), std::nullopt, row.systemNicks);
        expectShapes(line, row.shapes);
    }
}

TEST_F(SmartTextTest, PictureBoxesFromTheirValues)
{
    QImage picture(30, 20, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    Settings::SCALE_N = 2;
    SmartText line;
    // The pieces are "", p, "", bl, "", u and "", and the user adds a heart before the name. The
    // bare picture is therefore element 1, the picture link 3 and the heart 5.
    line.addSmartText(u"%p%%bl%%u%"_s,
                      {{u"p"_s, picture},
                       {u"bl"_s, QVariant::fromValue(BitmapLinkModel{picture, [] {}})},
                       {u"u"_s, QVariant::fromValue(anna)}});
    const auto& e = line.elementsVector();
    // A bare picture: its pixels over SCALE_N, drawn 4 below the top.
    EXPECT_EQ(e[1]->box, QSizeF(15, 10));
    EXPECT_EQ(e[1]->drawRect, QRectF(0, 4, 15, 10));
    // A picture link: 80 points high, width in proportion.
    EXPECT_NEAR(e[3]->box.height(), 80, 0.5);
    // The 30 x 20 picture is 1.5 times as wide as high, so a height of 80 gives a width of 120.
    EXPECT_NEAR(e[3]->box.width(), 120, 0.5);
    // The heart: a box 19 wide, drawn 20 by 18, 5 below and 1 to the left.
    EXPECT_EQ(e[5]->box, QSizeF(19, 18));
    EXPECT_EQ(e[5]->drawRect, QRectF(-1, 5, 20, 18));
    EXPECT_TRUE(line.haveHart());
}

TEST_F(SmartTextTest, NamesAreFollowedByAnInvisibleMarkAgainstBidiRunOn)
{
    const UserPtr arabic = user(u"c0000000000000000000000000000003"_s, u"سارة"_s, true, 1);
    struct Row {
        const char* name;
        QString direction;
        UserPtr who;
        // Empty means that no mark is expected. The Latin letter i is strongly left-to-right, and
        // U+0661 is an Arabic-Indic digit.
        QString mark;
    };
    const Row rows[] = {
        {"left to right, Latin name", u"ltr"_s, anna, u""_s},
        {"left to right, Arabic name", u"ltr"_s, arabic, u"i"_s},
        {"right to left, Latin name", u"rtl"_s, anna, u"\u0661"_s},
        {"right to left, Arabic name", u"rtl"_s, arabic, u"\u0661"_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LumoPreloader::setDirection(row.direction);
        SmartText line;
        line.addUserNick(row.who);
        const auto& e = line.elementsVector();
        // Heart and name make two elements, and a mark adds a third. The size is asserted because
        // e[2] is read below.
        ASSERT_EQ(e.size(), row.mark.isEmpty() ? 2 : 3);
        // The heart is shifted by one point towards the side where the line starts: left in
        // left-to-right text, right in right-to-left.
        EXPECT_EQ(e[0]->drawRect.x(), row.direction == u"rtl" ? 1 : -1);
        if (!row.mark.isEmpty()) {
            EXPECT_EQ(e[2]->text, row.mark);
            // Zero alpha hides the mark, while it still takes part in the ordering of the text.
            EXPECT_EQ(e[2]->format.alpha, 0);
        }
    }
}

TEST_F(SmartTextTest, LayoutIsCachedByWidthAndRebuiltOnlyOnDemand)
{
    SmartText line;
    line.addText(u"one two three four five six seven eight nine ten"_s);
    const int wide = line.render(1000);
    EXPECT_EQ(line.lineCount(), 1);
    EXPECT_EQ(line.contentWidth(), 1000);
    // Adding text does not drop the built layout, so a render at the same width returns the old
    // height.
    line.addText(u" late"_s);
    EXPECT_EQ(line.render(1000), wide);
    EXPECT_FALSE(line.rawText().contains(u"late"_s)) << "added after the build: not yet shown";
    // A new width re-breaks the same paragraph.
    const int narrow = line.render(60);
    EXPECT_GT(narrow, wide);
    EXPECT_GT(line.lineCount(), 1);
    EXPECT_LE(line.width(), 60);
    EXPECT_FALSE(line.rawText().contains(u"late"_s));
    // The second argument forces a rebuild from the element list, which is what finally brings in
    // the late text.
    line.render(60, true);
    EXPECT_TRUE(line.rawText().contains(u"late"_s));

    // A list replaced while off screen shows at the next render, even at the same width.
    auto replacement = std::make_shared<SmartText::Element>();
    replacement->text = u"new"_s;
    replacement->format = SmartText::baseFormat();
    line.setElementsVector({replacement});
    // The width stays at 60, so this flag is what makes the next render() rebuild; that render
    // clears it again.
    line.setNeedReRender(true);
    line.render(60);
    EXPECT_EQ(line.rawText(), u"new"_s);
    EXPECT_FALSE(line.isNeedReRender());
    EXPECT_EQ(line.lineCount(), 1);
}

TEST_F(SmartTextTest, HeightFollowsTheBaselineRuleAndWidthTheWidestLine)
{
    SmartText line;
    line.addText(u"Hello"_s);
    const int h = line.render(500);
    QFontMetricsF m(SmartText::baseFormat().font());
    // The sum of ascent and descent is cut to a whole number before the offsets apply. With 13.6
    // and 3.7 it is 17, and the height is -8 + 17 + 6 = 15.
    EXPECT_EQ(h, -8 + int(m.ascent() + m.descent()) + 6);
    EXPECT_NEAR(line.width(), m.horizontalAdvance(u"Hello"_s), 1.0);
}

TEST_F(SmartTextTest, HitTestsWidenRegionsByEightPointsInBothDirections)
{
    for (const QString& direction : {u"ltr"_s, u"rtl"_s}) {
        SCOPED_TRACE(qPrintable(direction));
        LumoPreloader::setDirection(direction);
        int taps = 0;
        SmartText line;
        line.addText(u"plain words before "_s);
        const auto link = line.addLink(u"the link"_s, [&taps] { ++taps; });
        line.addText(u" and after"_s);
        line.render(2000);
        ASSERT_EQ(line.regions().size(), 1);
        const SmartText::Region r = line.regions().first();
        const double lineX = direction == u"rtl" ? line.width() - 2000 : 0;
        const double left = lineX + r.rect.left();
        const double right = lineX + r.rect.right();
        const double y = r.rect.center().y();
        // Six points outside the link still hit and ten miss, which brackets the margin of eight
        // on both sides.
        EXPECT_EQ(line.getElementUnderMouse({left - 6, y}), link);
        EXPECT_EQ(line.getElementUnderMouse({right + 6, y}), link);
        EXPECT_EQ(line.getElementUnderMouse({left - 10, y}), nullptr);
        EXPECT_EQ(line.getElementUnderMouse({right + 10, y}), nullptr);
        EXPECT_EQ(line.getElementUnderMouse({(left + right) / 2, r.rect.bottom() + 7}), link);
        // Guards against an empty region, for which the probes above would say little about a real
        // link.
        EXPECT_GT(right - left, 20);
        // Looking up an element must not run its action.
        EXPECT_EQ(taps, 0);
        // The hit area is the lines widened by 4.
        EXPECT_TRUE(line.contains({line.hitArea().left() + 1, y}));
        EXPECT_FALSE(line.contains({line.hitArea().left() - 1, y}));
    }
}

TEST_F(SmartTextTest, WrappedLinkHasOneRegionPerLine)
{
    SmartText line;
    line.addLink(u"alpha beta gamma delta epsilon zeta eta theta"_s, [] {});
    line.render(80);
    // More than two lines are required so that the link has at least one whole line between its
    // first and last.
    ASSERT_GT(line.lineCount(), 2);
    EXPECT_EQ(line.regions().size(), line.lineCount());
    for (qsizetype i = 0; i < line.regions().size(); ++i)
        EXPECT_EQ(line.regions().at(i).line, i);
}

TEST_F(SmartTextTest, SingleActionOnlyWithExactlyOneUserName)
{
    int menu = 0, replay = 0;
    SmartText one;
    one.addUserNick(anna);
    one.addLink(u"replay"_s, [&replay] { ++replay; });
    // isOneAction() is more than a query: when the line has exactly one user name it also runs the
    // link's action, so the counter moves with this call.
    EXPECT_TRUE(one.isOneAction());
    EXPECT_EQ(replay, 1) << "the action of the link added last runs";

    SmartText two;
    two.addUserNick(anna);
    two.addUserNick(boris);
    two.addLink(u"replay"_s, [&replay] { ++replay; });
    // With two names, or with none as below, the call returns false and runs nothing, so both
    // counters keep their values.
    EXPECT_FALSE(two.isOneAction());

    SmartText none;
    none.addLink(u"x"_s, [&menu] { ++menu; });
    EXPECT_FALSE(none.isOneAction());
    EXPECT_EQ(replay, 1);
    EXPECT_EQ(menu, 0);
}

TEST_F(SmartTextTest, CardsAndGifts)
{
    // getCard() reads the catalogue, so the cards must be imported first.
    animalCards();
    SmartText line;
    line.addCard(Cards::getCard(7));
    line.addCard(Cards::getCard(23)); // no "card_23" string: an empty link, not the key
    ASSERT_EQ(line.elementsVector().size(), 2);
    EXPECT_EQ(line.elementsVector()[0]->text, u"Bomb"_s);
    EXPECT_EQ(line.elementsVector()[1]->text, u""_s);
    EXPECT_TRUE(line.elementsVector()[1]->active());

    // A gift reserves its 44 x 44 box at once; its id stays one segment of the address.
    line.addPresent({u"../x?y"_s, [] {}});
    line.render(400);
    const auto gift = line.elementsVector().last();
    EXPECT_EQ(gift->box, QSizeF(44, 44));
    // The height is taken before the picture has been waited for and compared again afterwards:
    // the box is reserved up front, so a loaded picture must not move the layout.
    const int h = line.height();
    // The served PNG is opaque, so full alpha at an inner pixel shows that the picture has
    // arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gift->picture.pixelColor(5, 5).alpha() == 255; }));
    ASSERT_EQ(requested.size(), 1);
    // The slash and the question mark are percent-encoded; left as they are, they would begin a
    // new path segment and a query.
    EXPECT_EQ(requested.first(), u"https://img.test/presents/big/s/..%2Fx%3Fy.png"_s);
    EXPECT_EQ(line.height(), h);

    // A card picture is 80 high and opens the card.
    QImage card(50, 100, QImage::Format_ARGB32);
    card.fill(Qt::blue);
    SmartText icon;
    icon.addCardIcon({card, Cards::getCard(7)});
    icon.addCardIcon({QImage(), Cards::getCard(7)}); // no picture: nothing
    ASSERT_EQ(icon.elementsVector().size(), 1);
    // 50 x 100 scaled to a height of 80 gives a width of 40.
    EXPECT_EQ(icon.elementsVector()[0]->box, QSizeF(40, 80));
    EXPECT_TRUE(icon.elementsVector()[0]->active());
}

struct BadRow {
    const char* name;
    QString text;
};

TEST_F(SmartTextTest, BadTextsLayOutAsPlainTextWithoutStructure)
{
    // The surrogate row is joined from two literals because b is a hex digit and would otherwise
    // be read as part of the \xD800 escape. Both of the first two rows are 10240 characters long,
    // once as a single unbroken word and once as 2048 words of five.
    const BadRow rows[] = {
        {"10 kB", QString(10240, u'x')},
        {"10 kB of words", QString(u"word "_s).repeated(2048)},
        {"lone surrogates", u"a\xD800"_s + u"b\xDC00\xDC00 c"_s},
        {"right-to-left overrides", u"\u202Eabc\u202Ddef\u202B\u202C"_s.repeated(50)},
        {"object and frame characters", u"x\uFFFCy\uFDD0z\uFDD1"_s},
        {"breaks of every kind", u"a\nb\rc\r\nd\u2029e\u2028f\vg\fh"_s},
        {"nothing but marks", QString(1000, u'%')},
    };
    for (const BadRow& row : rows) {
        SCOPED_TRACE(row.name);
        SmartText line;
        // addText() takes the string as it is, so the row of % signs is shown and not split like a
        // template.
        line.addText(row.text);
        line.addLink(row.text.left(40), [] {});
        const int h = line.render(300);
        EXPECT_GT(h, 0);
        EXPECT_GE(line.lineCount(), 1);
        // This holds for the unbroken 10 kB word too, so a word wider than the line has to be
        // broken inside.
        EXPECT_LE(line.width(), 300);
        // Only the link is active, whatever the text holds.
        for (const auto& r : line.regions())
            EXPECT_EQ(r.element, line.elementsVector().last());
        const QImage img = line.toImage();
        EXPECT_FALSE(img.isNull());
    }
}

TEST_F(SmartTextTest, BreaksInTextBecomeLinesOfTheOneParagraph)
{
    SmartText line;
    line.addText(u"first\r\nsecond\nthird"_s);
    line.render(1000);
    // "\r\n" counts as one break, so two breaks give three lines. The width of 1000 leaves no need
    // to wrap.
    EXPECT_EQ(line.lineCount(), 3);
}

TEST_F(SmartTextTest, ThousandMarksInATemplate)
{
    SmartText line;
    // 1000 signs split the string into 1001 empty pieces, and each of them matches the empty key.
    line.addSmartText(QString(1000, u'%'), {{u""_s, u"E"_s}});
    // Every piece is the empty key, whose value is a string.
    EXPECT_EQ(line.elementsVector().size(), 1001);
    EXPECT_EQ(texts(line), QString(1001, u'E'));
    EXPECT_GT(line.render(200), 0);
}

// A container that takes the taps its line leaves to it.
class Container : public QQuickItem {
public:
    // A QQuickItem accepts no mouse buttons by default, so without this no press would reach the
    // container.
    Container() { setAcceptedMouseButtons(Qt::LeftButton); }
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        ++presses;
        e->accept();
    }
};

TEST_F(SmartTextTest, TapsOnLinksRunThemAndBlankTapsReachTheContainer)
{
    QQuickWindow window;
    window.resize(400, 200);
    // Declared after the window and so destroyed before it. setParentItem() sets only the visual
    // parent, so the window does not try to delete this stack object.
    Container container;
    container.setParentItem(window.contentItem());
    container.setSize({400, 200});
    auto* line = new SmartText(&container);
    int taps = 0;
    line->addText(u"some plain words then "_s);
    line->addLink(u"link"_s, [&taps] { ++taps; });
    line->render(400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const SmartText::Region r = line->regions().first();
    // In left-to-right text the region and the item share the same origin, so the centre is mapped
    // without the shift that right-to-left lines need.
    const QPoint onLink = line->mapToScene(r.rect.center()).toPoint();
    QTest::mousePress(&window, Qt::LeftButton, {}, onLink);
    EXPECT_EQ(line->overElement(), r.element) << "pressed: underlined";
    QTest::mouseRelease(&window, Qt::LeftButton, {}, onLink);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(line->overElement(), nullptr);
    EXPECT_EQ(container.presses, 0);
    // The plain words are no link: the tap goes to the line's container.
    QTest::mouseClick(&window, Qt::LeftButton, {},
                      line->mapToScene({10, r.rect.center().y()}).toPoint());
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(container.presses, 1);
    // Pressed on the link, released away from it: no tap.
    QTest::mousePress(&window, Qt::LeftButton, {}, onLink);
    // 100 points lower is still inside the 200-high window but far beyond the margin of eight
    // around the link.
    QTest::mouseRelease(&window, Qt::LeftButton, {}, onLink + QPoint(0, 100));
    EXPECT_EQ(taps, 1);
}

TEST_F(SmartTextTest, PaintsIntoAPicture)
{
    SmartText line;
    line.addLink(u"WWWW"_s, [] {});
    line.render(300);
    QPointF origin;
    const QImage img = line.toImage(1, &origin);
    ASSERT_FALSE(img.isNull());
    int blue = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Adds one for each nearly opaque blue pixel. 0x0D8DF3 has red 13 and blue 243, which
            // pass the limits of 80 and 200, while faint edge pixels are left out.
            blue += c.alpha() > 200 && c.blue() > 200 && c.red() < 80;
        }
    EXPECT_GT(blue, 20) << "the link's 0x0D8DF3 glyphs";
    // The picture starts to the left of the line's own zero, so whoever draws it must add origin
    // to the position.
    EXPECT_LT(origin.x(), 0);
}

} // namespace
