/*
 * Shows the user's cards as a grid of tiles and plays one when its tile is tapped. reload() makes
 * the tiles from My::cards(), resizeItems() picks the cell size and placeTiles() positions them. A
 * tap goes from CardItem::clicked() through tapped() to play(), which checks the rules and the
 * connection, lowers the count, sends the card and posts a chat line. Each tile keeps its own copy
 * of the count for display, so play() has to lower both that and the inventory.
 */
#include "module/screens/cards/PageCards.h"

#include "module/channels/ChatSO.h"
#include "module/game/Buffs.h"
#include "module/lang/Str.h"
#include "module/screens/cards/CardScreens.h"
#include "module/screens/cards/PopUpCardsShop.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/session/CardCalls.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/ui/ChatInputState.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/users/My.h"
#include "module/utils/GASender.h"
#include "module/utils/Hooks.h"

#include <cmath>

#include <QCursor>

namespace lumo {

namespace {

const QUrl kTileSkin(QStringLiteral("qrc:/Lumo/Screens/skins/CardItemSkin.qml"));
const QUrl kPageSkin(QStringLiteral("qrc:/Lumo/Screens/skins/PageCardsSkin.qml"));
const QString kCard = QStringLiteral("card");
const QString kCard2 = QStringLiteral("card2");

QString ownId()
{
    const UserPtr& me = My::info();
    return me ? me->iid() : QString();
}

int countOf(int card)
{
    // The inventory is keyed by the type written as text. A type that is not in it reads as 0.
    return My::cards().value(QString::number(card)).toInt();
}

// The room the play goes to: the chat on screen, else the user's language group.
QString chatId()
{
    const QString shown = runHook(NavigationLogic::chatPanel().currentRoomId).value_or(QString());
    return shown.isEmpty() ? My::langGroup() : shown;
}

void warn(const QString& key)
{
    QVariantMap values;
    // A link goes in only when the catalogue has the card, and the revive warning is never given a
    // card2.
    if (Cards::getCard(Cards::DEATH))
        values.insert(kCard, lineValue::cardLink(Cards::DEATH));
    if (key != PageCards::REVIVE_WARNING && Cards::getCard(Cards::REVIVE))
        values.insert(kCard2, lineValue::cardLink(Cards::REVIVE));
    ChatInputState::addSystemMessage(Str::getBase(key), values);
}

// The played card's line in the chat it was sent to, once its picture is in.
void addNotice(int card, const QString& me, const QString& target, const QString& chat)
{
    // The callback captures copies and nothing of the page, since the picture may arrive after the
    // page is gone.
    BitmapLoaderManager::loadCardIcon(card, [card, me, target, chat](const CardIcon&) {
        SystemLine line;
        line.roomId = chat;
        line.senderId = me;
        line.values.insert(kCard, lineValue::cardLink(card));
        line.values.insert(QStringLiteral("icon"), lineValue::cardPicture(card));
        const bool onMe = target == me;
        if (!onMe)
            line.values.insert(QStringLiteral("to"), lineValue::nameLink(target, false, true));
        line.text = Str::getBase(onMe ? PageCards::ON_ME : PageCards::TO_USER) +
                    QStringLiteral("\r\n%icon%");
        line.record = lineValue::cardRecord(card, me, onMe ? QString() : target);
        emit ChatSO::notifier()->systemLine(line);
    });
}

} // namespace

CardItem::CardItem(int cardType, int amount, const QString& sendToUid, QQuickItem* parent)
    : SkinnableComponent(parent), m_card(cardType), m_amount(amount), m_sendTo(sendToUid)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(QCursor(Qt::PointingHandCursor));
}

void CardItem::setAmount(int amount)
{
    setAndNotify(m_amount, amount, &CardItem::amountChanged);
}

QString CardItem::amountText() const
{
    return FMSResponse::formatNumber(m_amount);
}

QString CardItem::pictureUrl() const
{
    return BitmapLoaderManager::getCardURL(m_card);
}

void CardItem::setHovered(bool on)
{
    setAndNotify(m_hovered, on, &CardItem::hoveredChanged);
}

void CardItem::clicked()
{
    emit tapped(this);
}

QUrl CardItem::defaultSkinUrl() const
{
    return kTileSkin;
}

std::optional<PageCards::Cells> PageCards::cellSize(double pageWidth, double pageHeight, int tiles)
{
    Cells c;
    c.w = int(pageWidth - 32);
    c.h = int(pageHeight - 32);
    const int n = std::max(tiles, MIN_CELLS);
    if (c.w <= 0 || c.h <= 0)
        return std::nullopt;
    // The side comes from an equal share of the area, less a tenth. A page of 432 by 332 leaves
    // 400 by 300; for 14 cells that gives a side of 83, hence 4 columns, 4 rows and cells of 100
    // by 75.
    c.side = int(std::sqrt(double(c.w) * c.h / n) * 0.9);
    if (c.side <= 0)
        return std::nullopt;
    // On a narrow, tall page the side can exceed the width: 10 by 1000 gives a side of 24 and no
    // column. The test below stops that before it becomes a divisor.
    c.columns = c.w / c.side;
    if (c.columns <= 0)
        return std::nullopt;
    c.rows = (n + c.columns - 1) / c.columns;
    c.columnWidth = double(c.w) / c.columns;
    // The first limit makes all the rows fit the height; the second keeps a cell from growing
    // taller than 1.4 times its width.
    c.rowHeight = std::min(double(c.h) / c.rows, c.columnWidth * 1.4);
    return c;
}

// My own state is judged first: while the death card is on me, even reviving somebody else is
// refused. Otherwise a target under the death card takes nothing but the revive card, and a target
// without it takes anything but the revive card.
std::optional<QString> PageCards::deathRule(int card, const QString& me, const QString& target)
{
    const bool revive = card == Cards::REVIVE;
    if (Buffs::isBuff(me, Cards::DEATH)) {
        if (revive && target == me)
            return std::nullopt;
        return DEATH_WARNING;
    }
    if (Buffs::isBuff(target, Cards::DEATH))
        return revive ? std::nullopt : std::optional<QString>(DEATH_TO_USER);
    return revive ? std::optional<QString>(REVIVE_WARNING) : std::nullopt;
}

PageCards::PageCards(QQuickItem* parent) : SkinnableComponent(parent)
{
    setSizeFromSkin(false);
}

PageCards::~PageCards()
{
    // The tiles go before the skin that holds them.
    for (const auto& tile : m_tiles)
        delete tile.data();
}

void PageCards::setToUid(const QString& uid)
{
    if (m_toUid == uid)
        return;
    m_toUid = uid;
    emit toUidChanged();
}

double PageCards::gridHeight() const
{
    // Before the first layout there are no rows and no columns to divide by. The height counts
    // real tiles and not the minimum of 14: 5 tiles in 4 columns are 2 rows high.
    return m_cells.rows > 0
               ? std::ceil(double(m_tiles.size()) / m_cells.columns) * m_cells.rowHeight
               : 0;
}

QList<CardItem*> PageCards::tiles() const
{
    QList<CardItem*> out;
    for (const auto& tile : m_tiles)
        if (tile)
            out.append(tile);
    return out;
}

QQuickItem* PageCards::grid() const
{
    return part(QStringLiteral("tileGroup"));
}

void PageCards::componentComplete()
{
    SkinnableComponent::componentComplete();
    // A reload() called before completion has already built the tiles, so they are not built
    // twice.
    if (!m_built)
        reload();
}

void PageCards::skinReady()
{
    SkinnableComponent::skinReady();
    // Tiles made while there was no group hang on the page itself, as reload() falls back to it;
    // they move into the group here.
    if (QQuickItem* g = grid()) {
        for (const auto& tile : m_tiles)
            if (tile)
                tile->setParentItem(g);
    }
    resizeItems();
}

void PageCards::reload()
{
    m_built = true;
    for (const auto& tile : m_tiles)
        delete tile.data();
    m_tiles.clear();
    QList<int> types = Cards::list().keys();
    // The catalogue's map has no order of its own; by type keeps the page stable.
    std::sort(types.begin(), types.end());
    for (int type : types) {
        const int count = countOf(type);
        if (count <= 0)
            continue;
        auto* tile = new CardItem(type, count, m_toUid);
        // The QObject parent owns the tile, while the item parent only decides where it is drawn.
        // Both have to be set.
        tile->setParent(this);
        tile->setParentItem(grid() ? grid() : this);
        connect(tile, &CardItem::tapped, this, &PageCards::play);
        m_tiles.append(tile);
    }
    resizeItems();
    emit tilesChanged();
}

// Leaves at least one column in every case, which placeTiles() relies on when it divides.
void PageCards::resizeItems()
{
    // Too small for one cell: the cell stays as it was, or a minimum.
    if (const auto c = cellSize(width(), height(), int(m_tiles.size())))
        m_cells = *c;
    else if (m_cells.columns == 0)
        m_cells = {
            0, 0, MIN_SIDE, 1, std::max(1, int(m_tiles.size())), double(MIN_SIDE), MIN_SIDE * 1.4};
    placeTiles();
}

void PageCards::placeTiles()
{
    // Counts living tiles only, so a deleted one leaves no gap. In 4 columns the fifth tile has k
    // = 4 and goes to column 0 of row 1.
    int k = 0;
    for (const auto& tile : m_tiles) {
        if (!tile)
            continue;
        const int col = k % m_cells.columns;
        const int row = k / m_cells.columns;
        tile->setPosition(QPointF(col * m_cells.columnWidth, row * m_cells.rowHeight));
        tile->setSize(QSizeF(m_cells.columnWidth, m_cells.rowHeight));
        ++k;
    }
    emit tilesChanged();
}

void PageCards::geometryChange(const QRectF& now, const QRectF& before)
{
    SkinnableComponent::geometryChange(now, before);
    // A mere move changes no cell, so only a new size leads to a new layout.
    if (now.size() != before.size())
        resizeItems();
}

void PageCards::buyClicked()
{
    PopUper::show(new PopUpCardsShop);
}

QString PageCards::str(const QString& key) const
{
    return Str::getBase(key);
}

void PageCards::play(CardItem* tile)
{
    // Closing the picker may destroy the page and the tile. The type and target are therefore
    // copied beforehand, and afterwards both objects are reached only through these guards.
    const QPointer<PageCards> self(this);
    const QPointer<CardItem> item(tile);
    const int type = tile->cardType();
    QString target = tile->sendToUid();
    // The picker goes first, whatever follows; the page may go with it.
    PopUper::close();
    if (!Cards::getCard(type))
        return;
    const QString me = ownId();
    if (target.isEmpty())
        target = me;
    if (const auto refused = deathRule(type, me, target)) {
        warn(*refused);
        return;
    }
    // A card that cannot go out is not taken from the inventory.
    if (!FMSRequest::checkConnection()) {
        ChatInputState::addSystemMessage(Str::getBase(OFFLINE_WARNING));
        return;
    }
    // The count drops at once and does not wait for the server's reply. The map is a copy, so the
    // change takes effect only with setCards().
    QVariantMap cards = My::cards();
    const int left = countOf(type) - 1;
    cards.insert(QString::number(type), left);
    My::setCards(cards);
    if (item)
        item->setAmount(item->amount() - 1);

    // Worked out once, so that the call, the card's effect and the chat line all name the same
    // room.
    const QString chat = chatId();
    FMSRequest::call(QStringLiteral("sendCard"), {}, {type, target, chat});
    if (target != me)
        Cards::onUseGameCard(target, me, type, chat);
    else
        FMSRequest::nsClient().cards().applyGameCard(me, type, chat);
    addNotice(type, me, target, chat);

    // The tile's own count decides: playing the last card takes it from 1 to 0 and the tile goes.
    if (self && item && item->amount() <= 0)
        self->removeTile(item);
    GASender::trackEvent(QStringLiteral("cards"), QStringLiteral("use"),
                         CardScreens::englishName(type), 1);
}

void PageCards::removeTile(CardItem* tile)
{
    // play() runs inside this tile's own tapped() signal, so the tile is hidden from the page now
    // and deleted later. The rest close up at the present cell size, which is not worked out
    // again.
    m_tiles.removeAll(QPointer<CardItem>(tile));
    tile->setParentItem(nullptr);
    tile->deleteLater();
    placeTiles();
}

QUrl PageCards::defaultSkinUrl() const
{
    return kPageSkin;
}

} // namespace lumo
