/*
 * Checks how a chat message becomes a line of text runs and pictures. MessageRender::generate puts
 * a header with heart and names before the body; with true as its second argument it makes a
 * dialog line, which has no header. The tests read elementsVector() in display order and compare
 * texts, formats and sizes. Sticker pictures, card pictures and the profiles of unknown senders
 * arrive after generate has returned, so those tests wait or advance the clock and then look at
 * the same line again.
 */
#include "module/chat/text/MessageRender.h"

#include "FakeTransport.h"
#include "TextFixture.h"
#include "module/chat/line/MessageModel.h"

#include <QDateTime>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace lumo;
using namespace lumo::test;
using namespace Qt::StringLiterals;

namespace {

class MessageRenderTest : public TextTest {
protected:
    // Most tests pass a text with a leading blank. The blank keeps the text from being taken for a
    // sticker code and is trimmed from what the line shows.
    static MessageModelPtr message(const QString& from, const QString& text, const QString& to = {},
                                   bool isPrivate = false)
    {
        auto m = MessageModel::make();
        m->setFromId(from);
        m->setText(text);
        m->setToId(to);
        m->setIsPrivate(isPrivate);
        return m;
    }
    // The body: the text runs after the header's line break (or all of them without one).
    static SmartText::ElementPtr body(const SmartText& line)
    {
        // Null for a line with no runs, so a caller has to check before reading it.
        return line.elementsVector().isEmpty() ? nullptr : line.elementsVector().last();
    }
};

TEST_F(MessageRenderTest, BuffsOfTheSenderChangeTheTextAndItsSize)
{
    animalCards();
    struct Row {
        const char* name;
        QList<int> buffs;
        bool isPrivate;
        QString text;
        double size;
        quint32 color;
    };
    // Buff 32 replaces the text with "Meh" and wins over 23 and 30. Buff 62 leaves the text alone
    // and raises the size from 14 to 20, but not on a private line, which keeps 14 and has its own
    // colour.
    const Row rows[] = {
        {"no buff", {}, false, u"hello there"_s, 14, 0x212121},
        {"cow and goat: the goat wins", {30, 32}, false, u"Meh"_s, 14, 0x212121},
        {"every animal: still the goat", {23, 30, 31, 32}, false, u"Meh"_s, 14, 0x212121},
        {"chicken alone", {23}, false, u"Cock-a-doodle"_s, 14, 0x212121},
        {"speaker", {62}, false, u"hello there"_s, 20, 0x212121},
        {"speaker on a private line", {62}, true, u"hello there"_s, 14, 0x7E2F7D},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Buffs are kept per user outside the line, so without this the ones from the row before
        // would still count.
        Buffs::clearBuffs(kAnna);
        for (int card : row.buffs)
            Buffs::addBuff(kAnna, card, kNow);
        const auto line =
            MessageRender::generate(message(kAnna, u" hello there"_s, {}, row.isPrivate));
        const auto b = body(*line);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->text, row.text);
        EXPECT_DOUBLE_EQ(b->format.size, row.size);
        EXPECT_EQ(b->format.color, row.color);
        EXPECT_EQ(line->type(), row.isPrivate ? MessageRender::PRIVATE : MessageRender::NORMAL);
    }
}

TEST_F(MessageRenderTest, TextIsTrimmedAndFiltered)
{
    struct Row {
        const char* name;
        QString in;
        QString shown;
    };
    // The default "hello" is for a text that is empty from the start. White space alone is not
    // empty at that point, so it is trimmed down to an empty run. Dropped characters leave no gap,
    // which is why "one" and "two" end up joined.
    const Row rows[] = {
        {"break, blank, word, blank, tab", u"\n word \t"_s, u"word"_s},
        {"zero-width space stays", u" a\u200Bb"_s, u"a\u200Bb"_s},
        {"right-to-left embedding goes", u" a\u202Bb"_s, u"ab"_s},
        {"other bidi controls stay", u" a\u200E\u200F\u202A\u202C\u202D\u202Eb"_s,
         u"a\u200E\u200F\u202A\u202C\u202D\u202Eb"_s},
        {"a break between words joins them", u" one\ntwo"_s, u"onetwo"_s},
        {"typographic spaces go, no-break space stays", u" a\u2003\u00A0\u3000\u205Fb"_s,
         u"a\u00A0b"_s},
        {"no text says hello", QString(), u"hello"_s},
        {"empty text says hello", u""_s, u"hello"_s},
        {"all white space is an empty run", u"  \t "_s, u""_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Made as a dialog line, so that with no header in front the first run is the text itself.
        const auto line = MessageRender::generate(message(u"g1"_s, row.in), true);
        ASSERT_GE(line->elementsVector().size(), 1);
        EXPECT_EQ(line->elementsVector().first()->text, row.shown);
    }
    // Calls the filter alone on a run of characters that it drops; the single x must be all that
    // is left.
    EXPECT_EQ(
        MessageRender::displayFilter(
            u"\b\t\n\v\f\r\u0085\u1680\u180E\u2000\u200A\u2028\u2029\u202B\u202F\u205F\u3000x"_s),
        u"x"_s);
}

TEST_F(MessageRenderTest, PrivateLineToTheUserShowsTheWhisperHeader)
{
    const auto line = MessageRender::generate(message(kAnna, u" psst"_s, kBoris, true));
    const auto& e = line->elementsVector();
    // The five runs are the heart, the sender, the verb, the recipient and the body. The line
    // break belongs to the last header run, so the body starts on a second line.
    ASSERT_EQ(e.size(), 5);
    EXPECT_EQ(e[0]->kind, SmartText::Element::Kind::Picture);
    EXPECT_TRUE(line->haveHart());
    EXPECT_EQ(e[1]->text, u"Anna"_s);
    EXPECT_TRUE(e[1]->active());
    EXPECT_EQ(e[2]->text, u" whispered "_s);
    EXPECT_EQ(e[3]->text, u"Boris\r\n"_s);
    for (int i : {1, 2, 3}) {
        EXPECT_EQ(e[i]->format.size, 12);
        EXPECT_EQ(e[i]->format.alpha, 0.5);
    }
    EXPECT_EQ(e[4]->text, u"psst"_s);
    EXPECT_EQ(e[4]->format.color, 0x7E2F7D);
    // Header names never make the single action.
    EXPECT_FALSE(line->isOneAction());
    line->render(400);
    EXPECT_EQ(line->lineCount(), 2);

    const auto publicLine = MessageRender::generate(message(kAnna, u" hi"_s, kBoris));
    // A public line to someone says " to " where the private one says " whispered ".
    EXPECT_EQ(publicLine->elementsVector()[2]->text, u" to "_s);
    const auto plain = MessageRender::generate(message(kAnna, u" hi"_s));
    // With no recipient the sender's name is the last header run and carries the break.
    EXPECT_EQ(plain->elementsVector()[1]->text, u"Anna\r\n"_s);
}

TEST_F(MessageRenderTest, DialogLinesCarryTheDateAfterTheText)
{
    // The two sides of the limit: 34 letters keep the date on the same line after a blank, 35 put
    // a line break before it.
    for (int units : {34, 35}) {
        SCOPED_TRACE(units);
        auto m = message(kAnna, u" "_s + QString(units, u'a'));
        // The division turns milliseconds into the seconds the model takes.
        m->setTimestamp(zb::time::wallNow() / 1000.0);
        const auto line = MessageRender::generate(m, true);
        const auto& e = line->elementsVector();
        ASSERT_EQ(e.size(), 2) << "no header in a dialog";
        const QString date = m->getDateString();
        EXPECT_EQ(e[1]->text, (units > 34 ? u"\r\n"_s : u" "_s) + date);
        EXPECT_EQ(e[1]->format, SmartText::senderFormat());
        EXPECT_FALSE(line->haveHart());
    }
    auto priv = message(kAnna, u" x"_s, kBoris, true);
    priv->setTimestamp(1);
    // In a dialog a private message has the base format, not the private colour it has in the
    // public chat.
    EXPECT_EQ(MessageRender::generate(priv, true)->elementsVector()[0]->format,
              SmartText::baseFormat());
}

TEST_F(MessageRenderTest, StickerAndCardLinesShowTheirPictures)
{
    animalCards();
    Settings::stickersPacks = QVariantMap{{u"cats"_s, 1}};
    // Buff 32 would turn ordinary text into "Meh"; the sticker code must come through untouched.
    Buffs::addBuff(kAnna, 32, kNow);
    const auto sticker = MessageRender::generate(message(kAnna, u"cats_01"_s));
    // The heart and the name are the first two runs; the sticker becomes the third when its
    // picture has loaded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sticker->elementsVector().size() == 3; }));
    const auto pic = sticker->elementsVector()[0];
    EXPECT_EQ(pic->kind, SmartText::Element::Kind::Picture) << "the sender's heart";
    const auto st = sticker->elementsVector()[2];
    EXPECT_EQ(st->kind, SmartText::Element::Kind::Picture) << "a goat still sends stickers";
    EXPECT_EQ(st->box, QSizeF(80, 80));
    EXPECT_FALSE(st->active());
    EXPECT_EQ(requested, QStringList{u"https://img.test/stickers/s/cats_01.png"_s});

    // Not stickers: a leading blank, an unknown pack, 41 characters.
    for (const QString& text :
         QStringList{u" cats_01"_s, u"dogs_01"_s, u"cats_"_s + QString(36, u'x')})
        EXPECT_FALSE(MessageRender::isStickerText(text)) << qPrintable(text);
    // 5 + 35 = 40 characters, the longest code that still passes.
    EXPECT_TRUE(MessageRender::isStickerText(u"cats_"_s + QString(35, u'x')));

    // A sticker whose picture fails adds nothing.
    failing << u"https://img.test/stickers/s/cats_02.png"_s;
    const auto broken = MessageRender::generate(message(kAnna, u"cats_02"_s));
    // A failed picture leaves no mark on the line to wait for. The test waits for the request
    // instead, then a little longer, so that a run added by mistake would have time to appear.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requested.size() == 2; }));
    QTest::qWait(50);
    EXPECT_EQ(broken->elementsVector().size(), 2);

    // A card the catalogue lacks has no body; a known one shows its glowing picture.
    auto unknown = message(kAnna, u" x"_s);
    unknown->setCard(999);
    // Only the heart and the name remain; the message's text does not step in for the missing
    // card.
    EXPECT_EQ(MessageRender::generate(unknown)->elementsVector().size(), 2);
    auto card = message(kAnna, u" ignored"_s);
    card->setCard(7);
    const auto cardLine = MessageRender::generate(card);
    // As with the sticker, the card is added as the third run once its picture is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardLine->elementsVector().size() == 3; }));
    EXPECT_EQ(cardLine->elementsVector()[2]->box.height(), 80);
    EXPECT_TRUE(cardLine->elementsVector()[2]->active());
    EXPECT_FALSE(texts(*cardLine).contains(u"ignored"_s));
}

TEST_F(MessageRenderTest, DeletionShowsOnlyTheNoticeOnOrOffScreen)
{
    // A line may be deleted after it was laid out or before its first layout, and both must end
    // the same.
    for (bool laidOut : {true, false}) {
        SCOPED_TRACE(laidOut);
        auto m = message(kAnna, u" rude"_s);
        m->setId(u"p1"_s);
        const auto line = MessageRender::generate(m);
        if (laidOut)
            line->render(300);
        line->deletePost();
        line->render(300);
        ASSERT_EQ(line->elementsVector().size(), 1);
        EXPECT_EQ(line->rawText(), u" Deleted by a moderator"_s);
        EXPECT_EQ(line->elementsVector()[0]->format, SmartText::systemFormat());
        EXPECT_FALSE(line->haveHart());
        EXPECT_EQ(line->type(), MessageRender::NORMAL);
        // The line keeps its message after the deletion; only what it shows is replaced.
        EXPECT_EQ(line->info(), m);
        EXPECT_EQ(line->lineCount(), 1);
    }
}

TEST_F(MessageRenderTest, HeaderThatArrivesLateGoesBeforeTheBody)
{
    FakeTransport profiles;
    UserLoader::start(&profiles);
    const QString zed = u"e0000000000000000000000000000005"_s;
    const QString ghost = u"f0000000000000000000000000000006"_s;
    const auto line = MessageRender::generate(message(zed, u" hi"_s));
    const auto lost = MessageRender::generate(message(ghost, u" boo"_s));
    // The spy starts after generate, so it counts only what changes once the line exists.
    QSignalSpy changed(line.get(), &MessageRender::contentChanged);
    // The height without a header, kept to show later that the line grew.
    const int bodyOnly = line->render(300);
    EXPECT_EQ(texts(*line), u"hi"_s);
    // The loader collects ids until its interval has passed; both senders then go out in a single
    // batch.
    clock.advance(UserLoader::BATCH_INTERVAL_MS);
    ASSERT_EQ(profiles.batches.size(), 1);
    // The answer names zed alone, so the other sender stays without a profile.
    profiles.answer(0, QVariantMap{{zed, profile(u"Zed"_s)}});
    ASSERT_EQ(line->elementsVector().size(), 3);
    EXPECT_EQ(line->elementsVector()[0]->kind, SmartText::Element::Kind::Picture);
    EXPECT_EQ(texts(*line), u"Zed\r\nhi"_s);
    EXPECT_EQ(line->lineCount(), 2) << "shown at once, header first";
    EXPECT_GT(line->height(), bodyOnly);
    // The picture and the name come in together and are announced as one change.
    EXPECT_EQ(changed.count(), 1);
    // A sender the service never gives keeps the body alone.
    EXPECT_EQ(texts(*lost), u"boo"_s);
    EXPECT_EQ(lost->elementsVector().size(), 1);
    // The loader was given the address of a local object, so it has to let go of it before the
    // test returns.
    UserLoader::setTransport(nullptr);
}

TEST_F(MessageRenderTest, EmptyLinesForSystemTextsAndTheLogRow)
{
    // The line has no runs yet but already holds a message, whose sender is null.
    const auto sys = MessageRender::getSystem();
    EXPECT_EQ(sys->type(), MessageRender::SYSTEM);
    EXPECT_TRUE(sys->elementsVector().isEmpty());
    EXPECT_TRUE(sys->info()->fromId().isNull());
    sys->addText(u"x"_s);
    EXPECT_EQ(sys->elementsVector()[0]->format, SmartText::systemFormat());
    EXPECT_EQ(MessageRender::getNormal()->type(), MessageRender::NORMAL);

    SmartTextRender row;
    auto* line = new SmartText;
    line->addText(QString(u"word "_s).repeated(40));
    row.setData(line);
    EXPECT_EQ(line->parentItem(), &row);
    // setData makes the row the visual parent. Ownership is separate in Qt, and this call is what
    // makes the row delete the line.
    line->setParent(&row);
    // Setting the width is enough to lay the text out again; the test never calls render itself.
    row.setWidth(300);
    // The row keeps 20 of its width for itself, 300 - 20 = 280, and adds the same 20 to the line's
    // height.
    EXPECT_EQ(line->contentWidth(), 280);
    EXPECT_EQ(row.height(), line->height() + 20);
}

} // namespace
