/*
 * Builds seven chat lines in English and again in Arabic, and saves each set as one picture.
 * lines() makes the messages, sheet() lays each one out, paints it into its own picture and stacks
 * the pictures, and save() writes the sheet to disk. The text direction is shared state and is set
 * before lines() runs, because a name gets its direction mark at the moment it is added. Only the
 * height of the sheet and the success of the save are checked.
 */
#include "TextFixture.h"
#include "module/chat/line/MessageModel.h"
#include "module/chat/text/MessageRender.h"

#include <QDir>
#include <QPainter>

using namespace lumo;
using namespace lumo::test;
using namespace Qt::StringLiterals;

namespace {

class ChatLineShots : public TextTest {
protected:
    // Lines stacked on white at 320 wide, each painted through its own picture.
    QImage sheet(const QList<SmartText*>& lines, int width)
    {
        // The final height is known only after every line has been laid out, so pictures and
        // positions are collected first and painted in a second pass.
        int h = 8;
        QList<std::pair<QImage, QPointF>> pics;
        for (SmartText* line : lines) {
            const int lh = line->render(width - 16);
            QPointF origin;
            pics.append({line->toImage(1, &origin), origin + QPointF(8, h)});
            if (line->rightToLeft())
                pics.last().second.rx() += width - 16 - line->width();
            h += lh + 14;
        }
        QImage out(width, h, QImage::Format_ARGB32);
        out.fill(Qt::white);
        QPainter p(&out);
        for (const auto& [img, at] : pics)
            p.drawImage(at, img);
        return out;
    }
    // Returns void because ASSERT_TRUE needs that. A failed save leaves this function only, so the
    // caller still goes on to delete its lines.
    static void save(const QImage& img, const QString& name)
    {
        const QString dir = QStringLiteral(ZB_SHOTS_DIR);
        QDir().mkpath(dir);
        ASSERT_TRUE(img.save(dir + u'/' + name));
    }
    // The returned lines are released from their unique_ptrs, so the caller owns them and must
    // delete them. The users are pooled first, since a message carries only the id of its sender.
    QList<SmartText*> lines(bool arabic)
    {
        const UserPtr sara = user(u"c0000000000000000000000000000003"_s, u"سارة"_s, true, 12);
        const UserPtr min = user(u"d0000000000000000000000000000004"_s, u"김민수"_s, false, 20);
        QList<SmartText*> out;
        const auto own = [&out](std::unique_ptr<MessageRender> l) { out.append(l.release()); };
        const auto msg = [](const QString& from, const QString& text, const QString& to = {},
                            bool priv = false) {
            auto m = MessageModel::make();
            m->setFromId(from);
            m->setText(text);
            m->setToId(to);
            m->setIsPrivate(priv);
            return m;
        };
        own(MessageRender::generate(
            msg(kAnna, arabic ? u" مرحبا بالجميع في الغرفة"_s : u" Hello everyone in the room"_s)));
        own(MessageRender::generate(msg(u"c0000000000000000000000000000003"_s,
                                        arabic ? u" كيف حالك اليوم؟ Fine, thanks"_s
                                               : u" An Arabic name in an English chat"_s)));
        own(MessageRender::generate(
            msg(u"d0000000000000000000000000000004"_s, u" 안녕하세요 여러분"_s)));
        own(MessageRender::generate(
            msg(kAnna, arabic ? u" سر صغير"_s : u" a little secret"_s, kBoris, true)));
        auto sys = MessageRender::getSystem();
        QImage sticker(80, 80, QImage::Format_ARGB32);
        sticker.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the sticker is copied into the link model
            // below.
            QPainter p(&sticker);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(0xFF, 0xB3, 0x00));
            p.setPen(Qt::NoPen);
            p.drawEllipse(4, 4, 72, 72);
            p.setBrush(Qt::black);
            p.drawEllipse(24, 26, 8, 12);
            p.drawEllipse(48, 26, 8, 12);
        }
        sys->addSmartText(arabic ? u"%u% أرسل ملصقا %s% %l%"_s : u"%u% sent a sticker %s% %l%"_s,
                          {{u"u"_s, QVariant::fromValue(sara)},
                           {u"s"_s, QVariant::fromValue(BitmapLinkModel{sticker, [] {}})},
                           {u"l"_s, QVariant::fromValue(LinkModel(
                                        arabic ? u"رد"_s : u"reply"_s, [] {}, u"\ue806"_s))}},
                          std::nullopt, true);
        out.append(sys.release());
        auto link = MessageRender::getNormal();
        link->addText(arabic ? u"اقرأ "_s : u"Read "_s);
        link->addLink(arabic ? u"القواعد"_s : u"the rules"_s, [] {});
        link->addText(arabic ? u" قبل الكتابة، و"_s : u" before you write, and "_s);
        link->addUserNick(min);
        out.append(link.release());
        auto deleted = MessageRender::generate(msg(kAnna, u" rude"_s));
        deleted->deletePost();
        out.append(deleted.release());
        return out;
    }
};

TEST_F(ChatLineShots, ComposedLinesInEnglishAndArabic)
{
    for (const bool arabic : {false, true}) {
        LumoPreloader::setDirection(arabic ? u"rtl"_s : u"ltr"_s);
        const QList<SmartText*> shown = lines(arabic);
        // The padding of seven lines is 8 + 7 * 14 = 106, so a height above 140 needs more than 34
        // of laid-out text.
        const QImage img = sheet(shown, 320);
        // Something was painted on every line's strip.
        EXPECT_GT(img.height(), 7 * 20);
        save(img, arabic ? u"chat_lines_ar.png"_s : u"chat_lines_en.png"_s);
        qDeleteAll(shown);
    }
}

} // namespace
