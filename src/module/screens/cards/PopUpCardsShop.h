/*
 * Declares the shop dialog and the tile it is filled with. The dialog builds its tiles in its
 * constructor and moves them into the grid when its look is ready; a tile keeps its card record
 * and answers the look's properties from it.
 */
#pragma once

#include "module/game/Cards.h"
#include "module/screens/cards/CardDialog.h"
#include "module/ui/SkinnableComponent.h"

#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// A card on sale: its picture and pack size; a tap opens its details.
class CardInShopItem : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(int cardType READ cardType CONSTANT)
    Q_PROPERTY(QString amount READ amount CONSTANT)
    Q_PROPERTY(QString priceText READ priceText CONSTANT)
    Q_PROPERTY(QString pictureUrl READ pictureUrl CONSTANT)
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY hoveredChanged)
    QML_ELEMENT
    QML_UNCREATABLE("made by the shop")
public:
    explicit CardInShopItem(CardPtr card, QQuickItem* parent = nullptr);

    const CardPtr& card() const { return m_card; }
    int cardType() const { return m_card->type; }
    QString amount() const { return m_amount; }
    QString priceText() const;
    QString pictureUrl() const;
    bool hovered() const { return m_hovered; }
    void setHovered(bool on);
    Q_INVOKABLE void clicked();

signals:
    void hoveredChanged();

protected:
    QUrl defaultSkinUrl() const override;

private:
    CardPtr m_card;
    // Formatted in the constructor from `m_card`, so it must stay declared after it: members are
    // initialised in declaration order.
    QString m_amount;
    bool m_hovered = false;
};

// Every card the user may buy, in the catalogue's order, built once per opening.
class PopUpCardsShop : public CardDialog {
    Q_OBJECT
    Q_PROPERTY(int tileCount READ tileCount CONSTANT)
    QML_ELEMENT
public:
    static constexpr int WIDTH = 540;
    static constexpr int HEIGHT = 520;

    explicit PopUpCardsShop(QQuickItem* parent = nullptr);
    ~PopUpCardsShop() override;

    QList<CardInShopItem*> tiles() const;
    // Counts list entries, including a tile destroyed since, which `tiles` leaves out.
    int tileCount() const { return int(m_tiles.size()); }

protected:
    QUrl contentUrl() const override;
    void skinReady() override;

private:
    // A QPointer turns null when its tile is destroyed elsewhere, so the list never holds a
    // dangling pointer.
    QList<QPointer<CardInShopItem>> m_tiles;
};

} // namespace lumo
