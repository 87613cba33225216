/*
 * Checks the chat's text widgets from the outside: hover looks of links, a user link's label and
 * colour, the log's load-more row, and the way from markup to clickable text. Markup is tested in
 * two stages: RichMarkup::parse is compared run by run against a table, then HTMLText is given
 * whole strings and its line elements are pressed. The sink of UrlOpener is static, so the test
 * that replaces it has to put an empty one back before it ends.
 */
#include "TextFixture.h"
#include "module/chat/text/HTMLText.h"
#include "module/chat/text/Link.h"
#include "module/chat/text/LogScrollerBased.h"
#include "module/chat/text/RichMarkup.h"
#include "module/chat/text/UserLink.h"
#include "module/ui/Indicators.h"
#include "module/ui/UrlOpener.h"

#include <QSignalSpy>

using namespace lumo;
using namespace lumo::test;
using namespace Qt::StringLiterals;

namespace {

class WidgetsTest : public TextTest {};

TEST_F(WidgetsTest, LinkDarkensItsBackgroundOrUnderlines)
{
    Link filled;
    filled.setBackgroundColor(QColor(0x2196F3));
    filled.pointerEntered();
    const QColor over = filled.backgroundColor();
    const QColor base(0x2196F3);
    EXPECT_TRUE(filled.isOver());
    EXPECT_GT(over.hsvSaturationF(), base.hsvSaturationF());
    EXPECT_LT(over.valueF(), base.valueF());
    EXPECT_NEAR(over.hsvHueF(), base.hsvHueF(), 0.01);
    filled.pointerEntered(); // again without leaving: the same colour
    // The hover colour has to come from the stored base and not from the colour on show. Otherwise
    // a second enter would darken twice, and leaving could not bring the base back.
    EXPECT_EQ(filled.backgroundColor(), over);
    filled.pointerLeft();
    // Compared through rgb(), because QColor's own == also compares the colour model, and a colour
    // worked out in HSV can differ there from the same one given as RGB.
    EXPECT_EQ(filled.backgroundColor().rgb(), base.rgb());
    EXPECT_FALSE(filled.underline());

    // With no background there is nothing to darken, so the underline marks the hover. The
    // background must stay invalid and not turn into a darkened default.
    Link bare;
    bare.pointerEntered();
    EXPECT_TRUE(bare.underline());
    EXPECT_FALSE(bare.backgroundColor().isValid());
    bare.pointerLeft();
    EXPECT_FALSE(bare.underline());
    EXPECT_FALSE(bare.isOver());

    // Colours at the edges stay within range.
    const QColor edge = Link::hoverColor(QColor::fromHsvF(0.5f, 0.95f, 0.1f));
    // Saturation 0.95 goes up to 1 and value 0.1 goes down to 0, where they stop. QColor takes HSV
    // parts from 0 to 1 only, so a result past either end would give an invalid colour.
    EXPECT_FLOAT_EQ(edge.hsvSaturationF(), 1.f);
    EXPECT_FLOAT_EQ(edge.valueF(), 0.f);
}

TEST_F(WidgetsTest, UserLinkNameColourAndAlpha)
{
    UserLink link;
    link.setUser(boris);
    EXPECT_EQ(link.label(), u"Boris"_s);
    // The top byte of rgb() holds alpha, so it is masked off and the colour is compared alone.
    EXPECT_EQ(link.nameColor().rgb() & 0xFFFFFF, 0u);
    // The tolerance covers alpha kept in whole steps: 0.5 of 255 is 127.5, and 128/255 reads back
    // as 0.502.
    EXPECT_NEAR(link.nameColor().alphaF(), 0.5, 0.005);
    boris->setOnline(true);
    // The link is not told about the change here; its colour follows the user's online state by
    // itself.
    EXPECT_NEAR(link.nameColor().alphaF(), 0.9, 0.005);
    link.setNickColor(0x123456);
    EXPECT_EQ(link.nameColor().rgb() & 0xFFFFFF, 0x123456u);
    // The spy starts after the user is set, so the count below covers the rename alone.
    QSignalSpy changed(&link, &UserLink::userChanged);
    boris->setName(u"Bob"_s);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(link.label(), u"Bob"_s);
    link.pointerEntered();
    EXPECT_TRUE(link.isOver());
    link.pointerLeft();
    EXPECT_FALSE(link.isOver());
}

TEST_F(WidgetsTest, LogKeepsAtMostOneLoadMoreRowAtTheEnd)
{
    LogScrollerBased log;
    log.removeMoreBtn(); // empty: nothing
    EXPECT_EQ(log.items()->rowCount(), 0);
    // QPointer turns null when its object is deleted, which lets the last check see that the log
    // owned the line.
    QPointer<SmartText> first = new SmartText;
    log.addMsg(first);
    log.addMsg(new SmartText);
    int asked = 0;
    log.addBtn([&asked] { ++asked; });
    EXPECT_EQ(log.rendererFor(0), u"SmartTextRender"_s);
    // Rows 0 and 1 are the two lines, so the load-more row is number 2.
    EXPECT_EQ(log.rendererFor(2), u"MoreButRenderer"_s);
    log.removeMoreBtn();
    EXPECT_EQ(log.items()->rowCount(), 2);
    log.removeMoreBtn(); // ends in a line: nothing
    EXPECT_EQ(log.items()->rowCount(), 2);

    // The load-more row calls its function once until it gets a new item.
    log.addBtn([&asked] { ++asked; });
    MoreButRenderer more;
    log.attachMore(&more, 2);
    more.moreClicked();
    more.moreClicked();
    // The first click moves the row to its loading state, and the second finds it there and asks
    // for nothing.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(more.currentState(), u"loading"_s);

    log.clearAll();
    EXPECT_EQ(log.items()->rowCount(), 0);
    EXPECT_TRUE(first.isNull()) << "the log's lines go with it";
}

struct MarkupRow {
    const char* name;
    QString markup;
    QList<MarkupRun> runs;
};

// Builds an expected run with its defaults and lets the edit set just the fields the case is
// about. Since whole runs are compared, a style the reader sets by mistake fails the case too.
MarkupRun run(QString text, std::function<void(MarkupRun&)> edit = {})
{
    MarkupRun r;
    r.text = std::move(text);
    if (edit)
        edit(r);
    return r;
}

TEST_F(WidgetsTest, MarkupReaderTable)
{
    const MarkupRow rows[] = {
        {"plain", u"hello"_s, {run(u"hello"_s)}},
        {"entities",
         u"a &amp; b &lt;c&gt; &#1575;&#x41; &bogus; &"_s,
         {run(u"a & b <c> \u0627A &bogus; &"_s)}},
        {"bad numeric references", u"&#xD800;&#0;&#x110000;"_s, {run(u"\uFFFD\uFFFD\uFFFD"_s)}},
        {"paragraphs and breaks",
         u"<p>one</p><p>two<br/>three</p>"_s,
         {run(u"one"_s), run(u"\n"_s), run(u"two"_s), run(u"\n"_s), run(u"three"_s)}},
        {"styles",
         u"<b>B</b><font color='#FF0000' size=\"20\">R</font><span style=\"color:#0f0; font-style:italic\">G</span>"_s,
         {run(u"B"_s, [](MarkupRun& r) { r.bold = true; }),
          run(u"R"_s,
              [](MarkupRun& r) {
                  r.color = 0xFF0000;
                  r.size = 20;
              }),
          run(u"G"_s,
              [](MarkupRun& r) {
                  // In the three-digit form each digit is doubled, so #0f0 reads as 00FF00.
                  r.color = 0x00FF00;
                  r.italic = true;
              })}},
        {"link",
         u"see <a href=\"https://x.test/a?b=1&amp;c\" target=\"_self\">here</a>."_s,
         {run(u"see "_s),
          run(u"here"_s,
              [](MarkupRun& r) {
                  // Entities are decoded inside attribute values as well: &amp; in the markup is a
                  // plain ampersand in the address.
                  r.href = u"https://x.test/a?b=1&c"_s;
                  r.target = u"_self"_s;
              }),
          run(u"."_s)}},
        {"unknown tags keep their text", u"<script>x</script><img src=y>z"_s, {run(u"xz"_s)}},
        {"stray closers and open tags at the end",
         u"</b>a<i>b"_s,
         {run(u"a"_s), run(u"b"_s, [](MarkupRun& r) { r.italic = true; })}},
        {"sizes held in range",
         u"<font size=\"99999\">x</font>"_s,
         {run(u"x"_s, [](MarkupRun& r) { r.size = 72; })}},
        {"quoted greater-than inside a tag",
         u"<a href=\"https://x.test/>\">l</a>"_s,
         {run(u"l"_s, [](MarkupRun& r) { r.href = u"https://x.test/>"_s; })}},
    };
    for (const MarkupRow& row : rows) {
        SCOPED_TRACE(row.name);
        const auto got = RichMarkup::parse(row.markup);
        ASSERT_TRUE(got);
        // Stops the test on a different size, so that at(i) below stays within the list.
        ASSERT_EQ(got->size(), row.runs.size());
        for (qsizetype i = 0; i < row.runs.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got->at(i).text, row.runs[i].text);
            EXPECT_TRUE(got->at(i) == row.runs[i]);
        }
    }
    // One refusal of each kind: a bare less-than sign, an unclosed comment, 40 nested tags and a
    // text one character over MAX_LENGTH. The result is empty, not a partly read list.
    for (const QString& refused :
         QStringList{u"a < b"_s, u"<!-- open"_s, u"<b>"_s.repeated(40) + u"x"_s,
                     QString(RichMarkup::MAX_LENGTH + 1, u'x')})
        EXPECT_FALSE(RichMarkup::parse(refused)) << qPrintable(refused.left(30));
    // plain() copes with text that parse() refuses: it drops real tags and keeps the stray sign.
    EXPECT_EQ(RichMarkup::plain(u"a <b>c</b> < d"_s), u"a c < d"_s);
}

TEST_F(WidgetsTest, MarkupLinksRunOnlyOurActionsAndWebAddresses)
{
    QStringList opened;
    // The sink keeps the addresses in a local list by reference, so nothing is opened and the sink
    // must not outlive this test.
    UrlOpener::setSink([&opened](const QUrl& url, const QString&) { opened << url.toString(); });
    HTMLText field;
    QSignalSpy events(&field, &HTMLText::linkActivated);
    field.setWidth(2000);
    field.setText(u"<a href=\"https://x.test/p\">web</a> <a href=\"event:openShop\">shop</a> "
                  u"<a href=\"javascript:alert(1)\">js</a> <a href=\"file:///etc/passwd\">file</a> "
                  u"<a href=\"http:nohost\">odd</a>"_s);
    SmartText* line = field.line();
    int links = 0;
    for (const auto& e : line->elementsVector()) {
        if (!e->active())
            continue;
        ++links;
        EXPECT_EQ(e->format.color, HTMLText::LINK_COLOR);
        EXPECT_FALSE(e->format.underline);
        e->action();
    }
    // Five links go in and two stay active, the https one and the event one. The script, file and
    // host-less addresses leave just their text, as rawText() shows below.
    EXPECT_EQ(links, 2);
    EXPECT_EQ(opened, QStringList{u"https://x.test/p"_s});
    ASSERT_EQ(events.count(), 1);
    EXPECT_EQ(events.at(0).at(0).toString(), u"openShop"_s);
    EXPECT_EQ(line->rawText(), u"web shop js file odd"_s);
    EXPECT_GT(field.implicitHeight(), 0);

    // Refused markup shows as plain text; a name in markup stays text.
    field.setText(u"<b>Tom</b> a < b"_s);
    // The stray sign makes the reader refuse the whole string, bold part included, so the field
    // shows the tag-free text instead.
    EXPECT_TRUE(field.refused());
    EXPECT_EQ(field.line()->rawText(), u"Tom a < b"_s);
    // Entities are decoded after tags are recognised, so the escaped link ends up as visible
    // characters and makes no active element.
    field.setText(u"&lt;a href=\"https://evil.test\"&gt;x&lt;/a&gt;"_s);
    EXPECT_FALSE(field.refused());
    for (const auto& e : field.line()->elementsVector())
        EXPECT_FALSE(e->active());
    UrlOpener::setSink({});
}

} // namespace
