/*
 * Fills a dialog with a grid of tiles, one for each catalogue card that passes the sale rule. The
 * constructor makes the tiles without placing them, `skinReady` later puts them into the grid of
 * the loaded content, and a tap on one hands its card type to `CardDetails`.
 */
#include "module/screens/cards/PopUpCardsShop.h"

#include "module/screens/cards/CardDetails.h"
#include "module/screens/cards/PopUpCardInfo.h"
#include "module/session/FMSResponse.h"
#include "module/ui/pictures/BitmapLoaderManager.h"

#include <algorithm>

#include <QCursor>

namespace lumo {

namespace {
const QUrl kTile(QStringLiteral("qrc:/Lumo/Screens/skins/CardInShopItemSkin.qml"));
const QUrl kContent(QStringLiteral("qrc:/Lumo/Screens/skins/PopUpCardsShopSkin.qml"));
} // namespace

// `card` is moved into `m_card` first, so the amount has to be read through `m_card`; the card
// must not be null.
CardInShopItem::CardInShopItem(CardPtr card, QQuickItem* parent)
    : SkinnableComponent(parent), m_card(std::move(card)),
      m_amount(FMSResponse::formatNumber(m_card->amount))
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(QCursor(Qt::PointingHandCursor));
}

QString CardInShopItem::priceText() const
{
    return FMSResponse::formatNumber(m_card->price);
}

QString CardInShopItem::pictureUrl() const
{
    return BitmapLoaderManager::getCardURL(m_card->type);
}

void CardInShopItem::setHovered(bool on)
{
    setAndNotify(m_hovered, on, &CardInShopItem::hoveredChanged);
}

void CardInShopItem::clicked()
{
    CardDetails::open(m_card->type);
}

QUrl CardInShopItem::defaultSkinUrl() const
{
    return kTile;
}

PopUpCardsShop::PopUpCardsShop(QQuickItem* parent) : CardDialog(WIDTH, HEIGHT, parent)
{
    setScreenNameP(QStringLiteral("cardsShop"));
    setTitle(str(QStringLiteral("cards_shop_title")));
    // Sorting makes the tiles run by ascending card type, whatever order `keys` returns.
    QList<int> types = Cards::list().keys();
    std::sort(types.begin(), types.end());
    for (int type : types) {
        const CardPtr card = Cards::getCard(type);
        if (!card || !PopUpCardInfo::saleRule(*card))
            continue;
        auto* tile = new CardInShopItem(card);
        // This sets only the QObject parent; the tile is not drawn until `skinReady` gives it a
        // parent item.
        tile->setParent(this);
        m_tiles.append(tile);
    }
}

PopUpCardsShop::~PopUpCardsShop()
{
    // A tile already destroyed has left a null QPointer, and deleting null does nothing.
    for (const auto& tile : m_tiles)
        delete tile.data();
}

QList<CardInShopItem*> PopUpCardsShop::tiles() const
{
    QList<CardInShopItem*> out;
    for (const auto& t : m_tiles)
        if (t)
            out.append(t);
    return out;
}

void PopUpCardsShop::skinReady()
{
    CardDialog::skinReady();
    QQuickItem* grid =
        content() ? content()->findChild<QQuickItem*>(QStringLiteral("tileGroup")) : nullptr;
    if (!grid)
        return;
    for (const auto& tile : m_tiles)
        if (tile)
            tile->setParentItem(grid);
}

QUrl PopUpCardsShop::contentUrl() const
{
    return kContent;
}

} // namespace lumo
