#pragma once

#include <functional>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// What the shop reads of the application above it; the start-up installs it.
struct ShopServices {
    std::function<int()> multiplier{};     // Lumo::multiplier; 1 without it
    std::function<bool()> newcomerBonus{}; // UniversalActions::allowNewcomerBonus
    std::function<void()> openMagicDraw{}; // the room screen's drawing box
    // The platform's store; without it the desktop store asks the server to credit the pack.
    std::function<void(const QString& pack)> buyCoinsPack{};
    std::function<bool()> reviewMode{}; // Lumo::reviewMode
};

// A coin pack the store sells: its price in minor units of its currency, formatted once.
struct CoinPackOffer {
    QString id; // "c_" and the pack's number; also its picture
    int coins = 0;
    qint64 priceMinor = 0;
    QString currency; // ISO 4217
};

// The shop model: the coin packs and the VIP tile, and the sticker-pack purchase for coins.
class BuyCoins : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("one instance, held by the application")
public:
    static inline const QString VIP_ID = QStringLiteral("vip");

    explicit BuyCoins(QObject* parent = nullptr);

    static void installServices(ShopServices services);
    static const ShopServices& services();
    static int multiplier();
    static bool newcomerBonus();

    // The packs on sale, in the shop's order; the built-in list until set.
    static const QList<CoinPackOffer>& offers();
    static void setOffers(QList<CoinPackOffer> offers);
    // The shop tile records of the packs.
    static QVariantList coinsPacks();
    // Exactly one record: the VIP tile.
    static QVariantList packagesLocal();
    // "1 234.50 USD"-like text of a price in minor units (two decimals).
    static QString priceText(qint64 minor, const QString& currency);

    // Buys the sticker pack `id` for `cost` coins; false when the coins are short (the coins
    // shop opens). True also when the connection is down and nothing could go out.
    Q_INVOKABLE bool buyClick(const QString& id, bool stickers, int cost, const QString& num);
    // Buys a coin pack through the store layer; the server credits the coins.
    Q_INVOKABLE void buyCoinsPack(const QString& id);
    // The pack last chosen in the store, for the purchase banner's picture.
    static QString chosenPack();

    static BuyCoins* instance();
    static void reset();
};

} // namespace lumo
