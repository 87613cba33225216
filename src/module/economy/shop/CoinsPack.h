#pragma once

#include "module/ui/SkinnableComponent.h"
#include "module/users/User.h"
#include "platform/amf/Value.h"

#include <functional>

#include <QColor>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// One record of the shop as a tile shows it.
struct TileLook {
    QString state; // "coins", "cats", "effect" or "confirmation"
    QString type;  // "effect" or ""
    QString pictureId;
    QString amountText; // the amount line as shown
    QString priceText;  // the price line as shown
    bool amountVisible = true;
    int costInt = 0;
    bool sticker = false;
    QString special; // the bonus marker, " x " and a number
};

// A shop tile: the VIP tile, a coin pack, a sticker pack or a paid effect; a tap buys it.
class CoinsPack : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QVariantMap data READ data WRITE setData NOTIFY dataChanged)
    Q_PROPERTY(QString type READ type NOTIFY dataChanged)
    Q_PROPERTY(QString pictureUrl READ pictureUrl NOTIFY dataChanged)
    Q_PROPERTY(QString amountText READ amountText NOTIFY dataChanged)
    Q_PROPERTY(QString priceText READ priceText NOTIFY dataChanged)
    Q_PROPERTY(bool amountVisible READ amountVisible NOTIFY dataChanged)
    Q_PROPERTY(QColor priceColor READ priceColor NOTIFY dataChanged)
    Q_PROPERTY(bool takesTaps READ takesTaps NOTIFY dataChanged)
    Q_PROPERTY(int costInt READ costInt NOTIFY dataChanged)
    QML_ELEMENT
public:
    static constexpr int HEIGHT = 198;
    static constexpr int BG_HEIGHT = 196;

    explicit CoinsPack(QQuickItem* parent = nullptr);

    // How lists make tiles.
    static std::function<CoinsPack*()> factory();

    // A record laid out with the multiplier and the newcomer offer in force.
    static TileLook describe(const QVariantMap& record, int multiplier, bool newcomerBonus);
    static QString pictureFor(const QString& id);

    QVariantMap data() const { return m_data; }
    void setData(const QVariantMap& record);
    const TileLook& look() const { return m_look; }
    QString type() const { return m_look.type; }
    QString pictureUrl() const { return pictureFor(m_look.pictureId); }
    QString amountText() const { return m_look.amountText; }
    QString priceText() const { return m_look.priceText; }
    bool amountVisible() const { return m_look.amountVisible; }
    QColor priceColor() const;
    bool takesTaps() const { return m_look.state != QLatin1String("confirmation"); }
    int costInt() const { return m_look.costInt; }

    // The tile's buy routine; a tile in "confirmation" does nothing.
    Q_INVOKABLE void clicked();

    // The system line the reply to "addEffect" leads to ("" for none), after its bookkeeping:
    // analytics, coins and experience of a record reply.
    static QString effectReply(const zb::amf::Value& reply, const QString& effectId,
                               const UserPtr& target);

signals:
    void dataChanged();

protected:
    QUrl defaultSkinUrl() const override;

private:
    void buyEffect();

    QVariantMap m_data;
    TileLook m_look;
};

} // namespace lumo
