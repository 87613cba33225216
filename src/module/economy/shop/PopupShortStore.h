#pragma once

#include "module/ui/PopUp.h"
#include "module/users/User.h"

#include <QList>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class CoinsPack;

// The shop's box and tile grid for one state and screen.
struct ShopLayout {
    int bgrW = 600;
    int bgrH = 340;
    int req = 0;
    int num = 0;
    bool mobile = false;
    int columns = 0;
    int columnWidth = 0;
    int rowHeight = 0; // 0: the tiles' own height
};

// The shop popup: the coins shop ("allShop": the VIP tile and the coin packs) or the effects
// shop ("effects": the paid effects for `user`).
class PopupShortStore : public PopUpSkinnable {
    Q_OBJECT
    Q_PROPERTY(int bgrW READ bgrW NOTIFY layoutChanged)
    Q_PROPERTY(int bgrH READ bgrH NOTIFY layoutChanged)
    Q_PROPERTY(int req READ req NOTIFY layoutChanged)
    Q_PROPERTY(int num READ num NOTIFY layoutChanged)
    Q_PROPERTY(bool mobile READ mobile NOTIFY layoutChanged)
    Q_PROPERTY(int columns READ columns NOTIFY layoutChanged)
    Q_PROPERTY(int columnWidth READ columnWidth NOTIFY layoutChanged)
    Q_PROPERTY(int rowHeight READ rowHeight NOTIFY layoutChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY layoutChanged)
    QML_ELEMENT
public:
    static constexpr int NARROW_MARGIN = 300;
    static constexpr int TILE_WIDTH = 148;
    static constexpr int GAP = 8;

    explicit PopupShortStore(QQuickItem* parent = nullptr);
    ~PopupShortStore() override;

    // The target of the effects shop; it outlives the popup.
    static const UserPtr& user();
    static void setUser(UserPtr user);
    static const QVariantList& pricesArList();
    static const QVariantList& stickerArList();
    // What PopUper's showCoinsShop and showVipShop open.
    static void installMakers();
    static PopupShortStore* makeCoinsShop(const QString& reason);
    // The effects shop for that user.
    static void showEffectsShop(UserPtr target);

    // The coins shop's tiles: the VIP tile, then the coin packs.
    static QVariantList coinsShopList();

    // The box and grid for a state with that many tiles, on a screen `screenW` wide, in a
    // popup `popupW` wide; `before` is what "stickers" keeps.
    static ShopLayout layoutFor(const QString& state, int tiles, int screenW, double popupW,
                                const ShopLayout& before = {});

    int bgrW() const { return m_layout.bgrW; }
    int bgrH() const { return m_layout.bgrH; }
    int req() const { return m_layout.req; }
    int num() const { return m_layout.num; }
    bool mobile() const { return m_layout.mobile; }
    int columns() const { return m_layout.columns; }
    int columnWidth() const { return m_layout.columnWidth; }
    int rowHeight() const { return m_layout.rowHeight; }
    QString heading() const;
    QString reason() const { return metaData().value(QStringLiteral("reason")).toString(); }
    QList<CoinsPack*> tiles() const;

    Q_INVOKABLE void goResize();

signals:
    void layoutChanged();

protected:
    void stateEntered(const QString& state) override;
    void skinReady() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    void fillTiles(const QVariantList& records);
    double popupWidth() const;

    ShopLayout m_layout;
    QVariantList m_shown;
    QList<QPointer<CoinsPack>> m_tiles;
    QPointer<QQuickItem> m_content;
    QPointer<QQuickItem> m_layer;
    QMetaObject::Connection m_layerW, m_layerH;
};

} // namespace lumo
