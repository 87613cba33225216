/*
 * Renders a chat list with mixed scripts, stickers, cards and a deleted post, saves a picture of
 * it, and checks that the rows still stack without gaps or overlaps. Each row of the test table
 * picks a direction and a list state, refills the same list and takes one shot. Frames are pumped
 * before the shot because pictures arrive late and change row heights.
 */
#include "ListFixture.h"
#include "module/game/Cards.h"

#include <QDir>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace lumo::test {
namespace {

class ChatListShots : public ListTest {
protected:
    // Adds ten lines. Their order matters, as the test expects the sticker at index 5. The Arabic
    // flag changes only some of the texts, so both directions show mixed scripts.
    void addLines(bool arabic)
    {
        animalCards();
        // Makes the pack usable before cats_01 is added, so that this line is drawn as a sticker
        // and not as text.
        Settings::stickersPacks = QVariantMap{{u"cats"_s, 1}};
        const QString sara = u"d0000000000000000000000000000004"_s;
        const QString min = u"e0000000000000000000000000000005"_s;
        user(sara, u"سارة"_s, true, 12);
        user(min, u"김민수"_s, false, 20);
        list->addMsg(line(kAnna, arabic ? u" مرحبا بالجميع في الغرفة"_s
                                        : u" Hello everyone in the room, how is it going?"_s));
        list->addMsg(line(kBoris, u" هذا سطر من اليمين إلى اليسار"_s));
        list->addMsg(line(min, u" 안녕하세요 여러분, 반갑습니다"_s));
        list->addMsg(line(sara, u" An Arabic name in an English chat"_s));
        auto card = model(kBoris, u" card"_s);
        card->setCard(7);
        list->addMsg(MessageRender::generate(card));
        list->addMsg(line(kAnna, u"cats_01"_s));
        auto gift = MessageRender::getSystem();
        gift->addUserNick(anna);
        gift->addText(arabic ? u" أرسلت هدية "_s : u" sent a gift "_s);
        gift->addPresent({u"rose"_s, [] {}});
        list->addMsg(std::move(gift));
        list->addMsg(line(kAnna, arabic ? u" سر صغير"_s : u" a little secret"_s, kMe, true));
        list->addMsg(line(kBoris, arabic ? u" سؤال لك"_s : u" a question for you"_s, kMe));
        list->addMsg(line(kBoris, u" rude"_s, {}, false, u"p9"_s));
        // The deleted line keeps its place, so the count stays at ten.
        list->deletePost(u"p9"_s);
    }
    QImage shoot(const QString& name)
    {
        // At least 150 ms in all, with a frame after each wait, so that pictures loaded meanwhile
        // are laid out.
        for (int i = 0; i < 30; ++i) {
            QTest::qWait(5);
            frame();
        }
        // Scrolls only after the heights have settled; an earlier jump would no longer end at the
        // bottom.
        list->goDown(true, true);
        frame(2);
        const QImage shot = window->grabWindow();
        EXPECT_FALSE(shot.isNull());
        const QString dir = QStringLiteral(ZB_SHOTS_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(shot.save(dir + u'/' + name));
        return shot;
    }
};

TEST_F(ChatListShots, LinesThroughTheRenderersInEnglishAndArabic)
{
    struct Row {
        const char* file;
        bool arabic;
        QString state;
        QColor under;
    };
    const Row rows[] = {
        {"chat_list_en.png", false, ChatScrollerBased::NORMAL, Qt::white},
        {"chat_list_ar.png", true, ChatScrollerBased::NORMAL, Qt::white},
        {"chat_list_popup_en.png", false, ChatScrollerBased::POPUP, QColor(0x30, 0x40, 0x50)},
        {"chat_list_side_ar.png", true, ChatScrollerBased::SIDE, Qt::white},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        // Set before the lines are made, as they are built for the current direction.
        LumoPreloader::setDirection(row.arabic ? u"rtl"_s : u"ltr"_s);
        window->resize(360, 640);
        window->setColor(row.under);
        // Empties the list left by the previous row before the state changes, so the new lines
        // start from nothing.
        list->clearAll();
        list->setCurrentState(row.state);
        list->setSize(QSizeF(360, 640));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        addLines(row.arabic);
        const QImage shot = shoot(QString::fromLatin1(row.file));
        // Pictures that came late grew their lines, and the rows below moved down.
        EXPECT_EQ(list->count(), 10);
        const QList<ChatItemRenderer*> rows = list->renderers();
        // Each row must begin where the one above ends plus the layout gap.
        for (int i = 1; i < rows.size(); ++i)
            EXPECT_DOUBLE_EQ(rows[i]->y(),
                             rows[i - 1]->y() + rows[i - 1]->height() + list->verticalLayout().gap)
                << i;
        // Row 5 is the sticker; a smaller height would mean its picture had not been given its
        // space.
        EXPECT_GE(rows[5]->height(), SmartText::STICKER_HEIGHT);
        EXPECT_FALSE(shot.isNull());
    }
}

} // namespace
} // namespace lumo::test
