#pragma once

#include "module/game/Cards.h"
#include "module/ui/SkinnableComponent.h"

#include <optional>

#include <QList>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class PageCards;

// One card type the user holds, with its count; a tap plays one of them.
class CardItem : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(int cardType READ cardType CONSTANT)
    Q_PROPERTY(int amount READ amount NOTIFY amountChanged)
    Q_PROPERTY(QString amountText READ amountText NOTIFY amountChanged)
    Q_PROPERTY(QString pictureUrl READ pictureUrl CONSTANT)
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY hoveredChanged)
    QML_ELEMENT
    QML_UNCREATABLE("made by its page")
public:
    CardItem(int cardType, int amount, const QString& sendToUid, QQuickItem* parent = nullptr);

    int cardType() const { return m_card; }
    int amount() const { return m_amount; }
    void setAmount(int amount);
    QString amountText() const;
    const QString& sendToUid() const { return m_sendTo; }
    QString pictureUrl() const;
    bool hovered() const { return m_hovered; }
    void setHovered(bool on);

    Q_INVOKABLE void clicked();

signals:
    void amountChanged();
    void hoveredChanged();
    void tapped(lumo::CardItem* item);

protected:
    QUrl defaultSkinUrl() const override;

private:
    int m_card;
    int m_amount;
    QString m_sendTo;
    bool m_hovered = false;
};

// The "cards" page of the sticker picker: a tile per card type the user holds, played on the
// page's target (the user himself when none), and a button to the card shop.
class PageCards : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString toUid READ toUid WRITE setToUid NOTIFY toUidChanged)
    Q_PROPERTY(QString stickersPackType READ stickersPackType CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY tilesChanged)
    Q_PROPERTY(double gridHeight READ gridHeight NOTIFY tilesChanged)
    QML_ELEMENT
public:
    static inline const QString PACK_TYPE = QStringLiteral("cards");
    static constexpr int MIN_CELLS = 14;
    static constexpr int MIN_SIDE = 40; // the cell when the page is too small for one
    // Chat lines of a refused play.
    static inline const QString DEATH_WARNING = QStringLiteral("sticker_death_warning");
    static inline const QString DEATH_TO_USER = QStringLiteral("sticker_death_warning_to_user");
    static inline const QString REVIVE_WARNING = QStringLiteral("sticker_revive_warning");
    static inline const QString OFFLINE_WARNING = QStringLiteral("card_offline_warning");
    static inline const QString TO_USER = QStringLiteral("to_received_from_you_card");
    static inline const QString ON_ME = QStringLiteral("you_applied_sticker");

    struct Cells {
        int w = 0, h = 0, side = 0, columns = 0, rows = 0;
        double columnWidth = 0, rowHeight = 0;
    };
    // The cell of a page of that size with that many tiles, laid out for at least 14; none
    // when the page is too small for one cell.
    static std::optional<Cells> cellSize(double pageWidth, double pageHeight, int tiles);
    // Why a card may not be played by me on the target, as the chat line's key; none when it
    // may. The death card (8) bars all but the revive card (10), and that only on oneself.
    static std::optional<QString> deathRule(int card, const QString& me, const QString& target);

    explicit PageCards(QQuickItem* parent = nullptr);
    ~PageCards() override;

    const QString& toUid() const { return m_toUid; }
    void setToUid(const QString& uid);
    QString stickersPackType() const { return PACK_TYPE; }
    bool empty() const { return m_tiles.isEmpty(); }
    double gridHeight() const;
    QList<CardItem*> tiles() const;
    const Cells& cells() const { return m_cells; }

    // Rebuilds the tiles from the inventory, in the catalogue's order.
    Q_INVOKABLE void reload();
    void resizeItems();
    Q_INVOKABLE void buyClicked();
    Q_INVOKABLE QString str(const QString& key) const;
    // Plays one card of the tile.
    void play(CardItem* tile);

signals:
    void toUidChanged();
    void tilesChanged();

protected:
    QUrl defaultSkinUrl() const override;
    void componentComplete() override;
    void skinReady() override;
    void geometryChange(const QRectF& now, const QRectF& before) override;

private:
    QQuickItem* grid() const;
    void placeTiles();
    void removeTile(CardItem* tile);

    QString m_toUid;
    QList<QPointer<CardItem>> m_tiles;
    Cells m_cells;
    bool m_built = false;
};

} // namespace lumo
