/*
 * Holds the coin shop's model: the packs on sale, their price texts and the purchases of stickers
 * and coin packs. The data sits in one shared State, so the static methods need no instance; the
 * object adds the two purchase methods that QML can call. The application installs its hooks
 * through installServices, and reset drops them together with the offers and the chosen pack, so
 * they must be installed again afterwards.
 */
#include "BuyCoins.h"

#include "module/core/ModuleState.h"
#include "module/session/FMSRequest.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/utils/Hooks.h"
#include "platform/amf/Value.h"

#include <QPointer>

namespace lumo {

namespace {
struct State {
    ShopServices services;
    // None means the built-in packs; an empty list that was set counts as set and leaves no packs
    // on sale.
    std::optional<QList<CoinPackOffer>> offers;
    QString chosen;
    // Follows the BuyCoins object constructed last and turns null by itself when that object is
    // destroyed.
    QPointer<BuyCoins> instance;
};
State& st()
{
    static State s;
    return s;
}

// Prices are in cents, so 499 is shown as "4.99 USD".
const QList<CoinPackOffer>& builtInOffers()
{
    static const QList<CoinPackOffer> packs{
        {QStringLiteral("c_1"), 100, 99, QStringLiteral("USD")},
        {QStringLiteral("c_2"), 550, 499, QStringLiteral("USD")},
        {QStringLiteral("c_3"), 1200, 999, QStringLiteral("USD")},
        {QStringLiteral("c_4"), 2500, 1999, QStringLiteral("USD")},
        {QStringLiteral("c_5"), 6500, 4999, QStringLiteral("USD")},
        {QStringLiteral("c_6"), 14000, 9999, QStringLiteral("USD")},
    };
    return packs;
}

const ModuleReset registered{ResetOrder::ChatScreen, &BuyCoins::reset};
} // namespace

BuyCoins::BuyCoins(QObject* parent) : QObject(parent)
{
    st().instance = this;
}

void BuyCoins::installServices(ShopServices services)
{
    st().services = std::move(services);
}

const ShopServices& BuyCoins::services()
{
    return st().services;
}

int BuyCoins::multiplier()
{
    const int m = runHook(st().services.multiplier).value_or(1);
    // A factor of 0 counts as no multiplier, so that the tiles do not promise " x 0".
    return m == 0 ? 1 : m;
}

bool BuyCoins::newcomerBonus()
{
    return runHook(st().services.newcomerBonus).value_or(false);
}

const QList<CoinPackOffer>& BuyCoins::offers()
{
    return st().offers ? *st().offers : builtInOffers();
}

void BuyCoins::setOffers(QList<CoinPackOffer> offers)
{
    st().offers = std::move(offers);
}

QString BuyCoins::priceText(qint64 minor, const QString& currency)
{
    // The sign is taken off first because division and remainder would both carry it: -150 would
    // read "-1.-50" instead of "-1.50".
    const bool negative = minor < 0;
    const qint64 v = negative ? -minor : minor;
    QString text = QString::number(v / 100) + u'.' +
                   QStringLiteral("%1").arg(int(v % 100), 2, 10, QLatin1Char('0'));
    if (negative)
        text.prepend(u'-');
    return currency.isEmpty() ? text : text + u' ' + currency;
}

QVariantList BuyCoins::coinsPacks()
{
    QVariantList out;
    for (const CoinPackOffer& o : offers())
        out.append(QVariantMap{{QStringLiteral("id"), o.id},
                               {QStringLiteral("num"), QString::number(o.coins)},
                               {QStringLiteral("cost"), priceText(o.priceMinor, o.currency)}});
    return out;
}

QVariantList BuyCoins::packagesLocal()
{
    // The zeros are fillers: CoinsPack::describe puts its own words in place of the amount and the
    // price for this id.
    return {QVariantMap{{QStringLiteral("id"), VIP_ID},
                        {QStringLiteral("fid"), 0},
                        {QStringLiteral("num"), 0},
                        {QStringLiteral("cost"), 0},
                        {QStringLiteral("stickers"), false}}};
}

bool BuyCoins::buyClick(const QString& id, bool stickers, int cost, const QString& num)
{
    (void)num; // the sticker page counts its own stickers
    if (!stickers)
        return false;
    // The balance comes before the connection check, so the coins shop opens offline too. It is
    // told the shortfall: a cost of 300 with 120 coins held asks for 180.
    if (cost > My::coins()) {
        PopUper::showCoinsShop(QStringLiteral("buy-sticker"), cost - My::coins());
        return false;
    }
    if (!FMSRequest::checkConnection())
        return false;
    FMSRequest::call(QStringLiteral("buyStickers"), {}, {zb::amf::Value(id)});
    return true;
}

void BuyCoins::buyCoinsPack(const QString& id)
{
    // Stored before the purchase starts, so chosenPack already answers for a store hook that
    // reports back during the call.
    st().chosen = id;
    if (st().services.buyCoinsPack) {
        runHook(st().services.buyCoinsPack, id);
        return;
    }
    // The desktop store: no payment here; the server credits the pack and answers with its
    // "transaction" message, as after a store's receipt.
    FMSRequest::call(QStringLiteral("creditCoins"), {}, {zb::amf::Value(id)});
}

QString BuyCoins::chosenPack()
{
    return st().chosen;
}

BuyCoins* BuyCoins::instance()
{
    return st().instance;
}

void BuyCoins::reset()
{
    // The instance pointer is left out, because the model object itself goes on living after a
    // reset.
    st().services = {};
    st().offers.reset();
    st().chosen.clear();
}

} // namespace lumo
