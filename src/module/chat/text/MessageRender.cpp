/*
 * Builds chat lines out of messages: an optional header with heart and names, then a card, a
 * sticker or text as the body. Users and pictures come through callbacks that may run at once or
 * later, so these hold a guarded pointer to the line and call arrived to put late parts in order
 * and lay out again. The type must be set before header and body are added, since both choose
 * words or formats by it. SmartTextRender then hosts a finished line as its child and takes its
 * height from it.
 */
#include "module/chat/text/MessageRender.h"

#include "module/core/Settings.h"
#include "module/game/Buffs.h"
#include "module/game/Cards.h"
#include "module/lang/Str.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/users/UserLoader.h"

#include <algorithm>

#include <QPointer>
#include <QUrl>

namespace lumo {

namespace {

// The range ends at U+200A, so the zero-width space U+200B passes, as does the ordinary space.
// Tabs and line breaks are dropped, which keeps a message from adding lines of its own.
bool filtered(char16_t c)
{
    switch (c) {
    case 0x0008:
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x1680:
    case 0x180E:
    case 0x2028:
    case 0x2029:
    case 0x202B:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

} // namespace

// A null message is replaced by a new model, and setInfo refuses null, so the other methods read
// the model without a check.
MessageRender::MessageRender(MessageModelPtr message, QQuickItem* parent)
    : SmartText(parent), m_info(message ? std::move(message) : MessageModel::make())
{
}

void MessageRender::setInfo(MessageModelPtr info)
{
    if (!info || info == m_info)
        return;
    // Only the model is swapped and the signal sent; elements already built are not rebuilt here.
    m_info = std::move(info);
    emit infoChanged();
}

QString MessageRender::displayFilter(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!filtered(c.unicode()))
            out.append(c);
    return out;
}

bool MessageRender::isStickerText(const QString& text)
{
    if (text.isEmpty() || text.startsWith(u' ') || text.size() > 40)
        return false;
    // The pack name is what stands before the first underscore: "cats_01" gives "cats", while
    // "_01" has no pack and fails. A text of exactly 40 characters may still be a sticker.
    const qsizetype cut = text.indexOf(u'_');
    if (cut <= 0)
        return false;
    return Settings::stickersPacks.get().contains(text.left(cut));
}

std::unique_ptr<MessageRender> MessageRender::getSystem()
{
    auto line = std::make_unique<MessageRender>();
    line->setType(SYSTEM);
    return line;
}

std::unique_ptr<MessageRender> MessageRender::getNormal()
{
    auto line = std::make_unique<MessageRender>();
    line->setType(NORMAL);
    return line;
}

std::unique_ptr<MessageRender> MessageRender::generate(const MessageModelPtr& message,
                                                       bool isDialog)
{
    auto line = std::make_unique<MessageRender>(message);
    line->m_isDialog = isDialog;
    line->setType(line->m_info->isPrivate() ? PRIVATE : NORMAL);
    const MessageModelPtr& m = line->m_info;
    // Dialog lines and messages without a sender get no header.
    if (!isDialog && !m->fromId().isEmpty()) {
        QPointer<MessageRender> self(line.get());
        // Whether the loader answered before the body went in.
        auto immediate = std::make_shared<bool>(true);
        const QString from = m->fromId();
        const QString to = m->toId();
        if (!to.isEmpty()) {
            UserLoader::loadUsers(QStringList{from, to},
                                  [self, from, to, immediate](const UserLoader::UsersMap& users) {
                                      const UserPtr a = users.value(from);
                                      const UserPtr b = users.value(to);
                                      if (!self || !a || !b)
                                          return; // a user the loader cannot give: no header
                                      // The header is appended at the end, so the count before it
                                      // marks where it starts if it has to be moved to the front.
                                      const qsizetype before = self->elementsVector().size();
                                      self->addSender(a, b);
                                      // When the loader answers at once, the body is not in yet
                                      // and the header already stands first, so there is nothing
                                      // to move or lay out.
                                      if (!*immediate)
                                          self->arrived(before, true);
                                  });
        } else {
            UserLoader::load(from, [self, immediate](const UserPtr& user) {
                if (!self || !user)
                    return;
                const qsizetype before = self->elementsVector().size();
                self->addSender(user);
                if (!*immediate)
                    self->arrived(before, true);
            });
        }
        *immediate = false;
    }
    line->addBody();
    return line;
}

void MessageRender::arrived(qsizetype before, bool toFront)
{
    // With 2 body elements and 3 header elements appended after them, before is 2: the last 3 are
    // taken first and the 2 follow. If nothing was appended, the order stays.
    if (toFront && before < elementsVector().size()) {
        // The header goes before the body that was appended meanwhile.
        const QList<ElementPtr>& all = elementsVector();
        QList<ElementPtr> head = all.mid(before);
        head.append(all.first(before));
        setElementsVector(std::move(head));
    }
    // A line that already has a width is laid out again at that width and its host is told;
    // otherwise it is marked for its next render.
    if (contentWidth() > 0) {
        render(contentWidth(), true);
        emit contentChanged();
    } else {
        setNeedReRender(true);
    }
}

void MessageRender::addBody()
{
    const MessageModelPtr& m = m_info;
    QPointer<MessageRender> self(this);
    // A card number wins over the text, and a sticker wins over plain text. Card and sticker
    // bodies stay empty until the picture arrives, and a null picture adds nothing.
    if (m->card() != 0) {
        const CardPtr card = Cards::getCard(m->card());
        if (!card)
            return; // a card the catalogue lacks has no body
        BitmapLoaderManager::loadCard(card->type,
                                      [self, card](const QImage& picture, const QString&) {
                                          if (!self || picture.isNull())
                                              return;
                                          self->addCardIcon({picture, card});
                                          self->arrived(0, false);
                                      });
        return;
    }
    if (isStickerText(m->text())) {
        // The text is percent-encoded so that characters such as "/", "?" or "#" stay part of the
        // picture's name instead of changing the address.
        const QString url = Settings::IMG_URL.get() + QStringLiteral("/stickers/") +
                            Settings::RESOLUTION.get() + QStringLiteral("/") +
                            QString::fromLatin1(QUrl::toPercentEncoding(m->text())) +
                            QStringLiteral(".png");
        BitmapLoaderManager::load(url, [self](const QImage& picture, const QString&) {
            if (!self || picture.isNull())
                return;
            // The height is kept at 1 or more, because scaling to a height of 0 would give a null
            // image.
            const QImage scaled = picture.scaledToHeight(
                std::max(1, int(STICKER_HEIGHT * SmartText::scale())), Qt::SmoothTransformation);
            self->addGraphic(scaled);
            self->arrived(0, false);
        });
        return;
    }
    addTextBody();
}

void MessageRender::addTextBody()
{
    const MessageModelPtr& m = m_info;
    QString text = m->text().isEmpty() ? QStringLiteral("hello") : m->text();
    text = text.trimmed(); // U+200B is no white space: it stays
    const QString from = m->fromId();
    if (!from.isEmpty()) {
        const std::pair<int, const char*> animals[] = {
            {Cards::ANIMAL_CHICKEN, "cock_says"},
            {Cards::ANIMAL_COW, "cow_says"},
            {Cards::ANIMAL_PIG, "pig_says"},
            {Cards::ANIMAL_GOAT, "goat_says"},
        };
        // An active buff replaces the whole text. The loop does not stop at a match, so the last
        // one in the table wins: with both cow and goat active, the goat's phrase shows.
        for (const auto& [action, key] : animals)
            if (Buffs::isBuff(from, action))
                text = Str::getBase(QString::fromLatin1(key));
    }
    // Filtering comes after the replacement, so it covers both texts, and before the date is
    // added, whose line break it would otherwise remove.
    text = displayFilter(text);
    std::optional<TextFormat> format;
    // The private type is tested first, so the speaker buff does not enlarge private messages.
    // With neither case the format stays unset.
    if (type() == PRIVATE)
        format = m_isDialog ? baseFormat() : privateFormat();
    else if (!from.isEmpty() && Buffs::isBuff(from, Cards::SPEAKER))
        format = bigBaseFormat();
    addText(text, format);
    if (m_isDialog) {
        // The length is that of the filtered text; one exactly at the limit keeps the date on the
        // same line.
        const QString gap =
            text.size() > DATE_BREAK_AFTER ? QStringLiteral("\r\n") : QStringLiteral(" ");
        addText(gap + m->getDateString(), senderFormat());
    }
}

void MessageRender::addSender(const UserPtr& fromUser, const UserPtr& toUser)
{
    if (!fromUser)
        return;
    // The heart's horizontal offset changes sign with the reading direction.
    addGraphic(heartSource(fromUser->lvl()), QSizeF(19, 18),
               QRectF(rightToLeft() ? 1 : -1, 5, 20, 18));
    setHaveHart(true);
    const auto menu = [](const UserPtr& u) {
        // The action keeps only the user's id, so a later click does not need the user object.
        const QString uid = u->iid();
        return [uid] { PopUper::showUserMenu(uid); };
    };
    // Header names are not counted as user-name links: they never make the single action.
    if (toUser) {
        addLink(fromUser->name(), menu(fromUser), senderFormat());
        const QString word =
            Str::getBase(type() == PRIVATE ? QStringLiteral("whispered") : QStringLiteral("to"));
        addText(QStringLiteral(" ") + word + QStringLiteral(" "), senderFormat());
        // The line break is part of the last name's link and ends the header, so the body starts
        // on a new line.
        addLink(toUser->name() + QStringLiteral("\r\n"), menu(toUser), senderFormat());
    } else {
        addLink(fromUser->name() + QStringLiteral("\r\n"), menu(fromUser), senderFormat());
    }
}

void MessageRender::deletePost()
{
    // Header and body both go, and the heart flag is cleared with them because the heart was one
    // of the elements. The message model itself is untouched.
    setElementsVector({});
    setHaveHart(false);
    addText(QStringLiteral(" ") + Str::getBase(QStringLiteral("moderador_delete_this_msg")),
            systemFormat());
    // A line that is hidden, outside a window or still without a width is only marked, and is laid
    // out at its next render.
    if (isVisible() && window() && contentWidth() > 0) {
        render(contentWidth(), true);
        emit contentChanged();
    } else {
        setNeedReRender(true);
    }
}

SmartTextRender::SmartTextRender(QQuickItem* parent) : QQuickItem(parent) {}

void SmartTextRender::setData(SmartText* line)
{
    if (m_data == line)
        return;
    m_data = line;
    relayout();
    emit dataChanged();
}

void SmartTextRender::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The layout sets this item's height, which comes back here; checking the width alone ends
    // that round.
    if (newGeometry.width() != oldGeometry.width())
        relayout();
}

void SmartTextRender::relayout()
{
    if (!m_data)
        return;
    if (m_data->parentItem() != this) {
        // The children are listed before the line joins them, so the first one is the renderer's
        // own. Stacking the line before it makes the renderer's children paint over the line.
        const QList<QQuickItem*> kids = childItems();
        m_data->setParentItem(this);
        if (!kids.isEmpty())
            m_data->stackBefore(kids.first());
    }
    // The line gets the width less the padding, and the same padding is added to the height it
    // returns.
    const int h = m_data->render(int(width()) - PADDING);
    setHeight(h + PADDING);
}

} // namespace lumo
