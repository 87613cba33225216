/*
 * Turns one shop record into a tile and carries out a tap on it. setData passes the record to
 * describe and keeps the result in m_look, which then decides the state, the price colour and
 * where a tap leads. clicked sends effects to buyEffect, VIP to its own shop, and stickers and
 * coin packs to the BuyCoins model. For an effect, effectReply turns the server's answer into
 * account updates and a chat line.
 */
#include "CoinsPack.h"

#include "BuyCoins.h"
#include "PopupShortStore.h"
#include "module/core/Settings.h"
#include "module/lang/Str.h"
#include "module/screens/effects/ActionEffects.h"
#include "module/session/AccountCalls.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/ui/ChatInputState.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/utils/GASender.h"
#include "module/utils/Hooks.h"

#include <cmath>
#include <optional>

#include <QCursor>
#include <QLoggingCategory>

namespace lumo {

Q_LOGGING_CATEGORY(lcShop, "lumo.shop", QtWarningMsg)

namespace {
const QUrl kSkin(QStringLiteral("qrc:/Lumo/Economy/skins/CoinsPackSkin.qml"));

QString shown(const QVariant& v)
{
    return v.toString();
}

// A whole number of an outside value; none for any other shape.
std::optional<qint64> whole(const zb::amf::Value& v)
{
    if (!v.isNumber())
        return std::nullopt;
    const double d = v.toDouble();
    // Rejects fractions such as 2.5, NaN and infinities; the bound keeps the cast to qint64 in
    // range.
    if (!std::isfinite(d) || d != std::trunc(d) || std::abs(d) > 1e12)
        return std::nullopt;
    return qint64(d);
}
} // namespace

CoinsPack::CoinsPack(QQuickItem* parent) : SkinnableComponent(parent)
{
    setImplicitHeight(HEIGHT);
    setAcceptedMouseButtons(Qt::LeftButton);
    // These are the names that describe puts into the look's state, so a new kind of tile has to
    // be added in both places.
    for (const char* s : {"coins", "cats", "effect", "confirmation"})
        declareState(QString::fromLatin1(s));
}

std::function<CoinsPack*()> CoinsPack::factory()
{
    return [] { return new CoinsPack; };
}

TileLook CoinsPack::describe(const QVariantMap& r, int multiplier, bool newcomerBonus)
{
    TileLook t;
    const bool confirmation = r.value(QStringLiteral("confirmation")).toBool();
    const bool stickers = r.value(QStringLiteral("stickers")).toBool();
    const QString purchased = Str::getBase(QStringLiteral("purchased"));
    // Effects use other keys (name and price instead of id, num and cost), so they are finished
    // here. A bought effect stays in the "effect" state and only its price text changes.
    if (r.value(QStringLiteral("type")).toString() == QLatin1String("effect")) {
        t.state = QStringLiteral("effect");
        t.type = QStringLiteral("effect");
        t.pictureId = r.value(QStringLiteral("name")).toString();
        t.costInt = r.value(QStringLiteral("price")).toInt();
        t.sticker = true;
        t.priceText = confirmation
                          ? purchased
                          : FMSResponse::formatNumber(r.value(QStringLiteral("price")).toDouble());
        t.amountVisible = false;
        return t;
    }
    // A confirmation wins over stickers for the state, while the sticker flag below still tells
    // what was bought.
    t.state = confirmation ? QStringLiteral("confirmation")
              : stickers   ? QStringLiteral("cats")
                           : QStringLiteral("coins");
    t.sticker = stickers;
    t.pictureId = r.value(QStringLiteral("id")).toString();
    const QVariant num = r.value(QStringLiteral("num")), cost = r.value(QStringLiteral("cost"));
    // Sticker counts and costs are numbers to be formatted; coin packs bring finished text such as
    // "4.99 USD" from BuyCoins::coinsPacks.
    const QString amount = stickers ? FMSResponse::formatNumber(num.toDouble()) : shown(num);
    QString price = stickers ? FMSResponse::formatNumber(cost.toDouble()) : shown(cost);
    // An explicit "price" wins over "cost". The cost text of a coin pack converts to 0 here, but
    // clicked passes costInt on for stickers only, and buyEffect has its own from the effect
    // branch.
    t.costInt = r.contains(QStringLiteral("price")) ? r.value(QStringLiteral("price")).toInt()
                                                    : cost.toInt();
    const bool vip = t.pictureId == BuyCoins::VIP_ID;
    // The bonus is shown for coin packs only, and not on a tile that reports a successful
    // purchase. A multiplier wins over the newcomer bonus: 550 coins read "550 x 2" for a newcomer
    // at multiplier 1, but carry a 3 at multiplier 3 whether or not the user is new.
    if (!vip && !t.sticker && !r.value(QStringLiteral("successfulPurchase")).toBool() &&
        (multiplier != 1 || newcomerBonus)) {
        t.special = QStringLiteral(" x ") +
                    (multiplier != 1 ? FMSResponse::formatNumber(multiplier) : QStringLiteral("2"));
        t.amountText = amount + t.special;
    } else if (stickers && !confirmation) {
        t.amountText = amount + u' ' + Str::getBase(QStringLiteral("stickers"));
    } else {
        t.amountText = amount;
    }
    // Runs after the general rules to replace their texts; a confirmed VIP tile keeps the amount
    // its record brought, and "purchased" still replaces the price below.
    if (vip) {
        price = Str::getBase(QStringLiteral("buy_vip"));
        t.amountText = confirmation ? amount : Str::getBase(QStringLiteral("vip_status"));
    }
    t.priceText = confirmation ? purchased : price;
    return t;
}

QString CoinsPack::pictureFor(const QString& id)
{
    return Settings::IMG_URL.get() + QStringLiteral("/shop/") + Settings::RESOLUTION.get() + u'/' +
           id + QStringLiteral(".png");
}

void CoinsPack::setData(const QVariantMap& record)
{
    m_data = record;
    // The multiplier and the bonus are read once here, so a later change shows only after the next
    // setData. The look is complete before the state changes and the signal goes out, so anything
    // reacting to them reads the new record.
    m_look = describe(record, BuyCoins::multiplier(), BuyCoins::newcomerBonus());
    setCurrentState(m_look.state);
    setCursor(QCursor(takesTaps() ? Qt::PointingHandCursor : Qt::ArrowCursor));
    emit dataChanged();
}

QColor CoinsPack::priceColor() const
{
    // Qt takes a plain RGB value as opaque, so the missing alpha digits do not make the text
    // transparent.
    return m_look.state == QLatin1String("effect") ? QColor(0xFFFFFF) : QColor(0x232323);
}

void CoinsPack::clicked()
{
    // describe fills in a state for each record, so an empty one means that setData has not run
    // yet.
    if (!takesTaps() || m_look.state.isEmpty())
        return;
    // The type is tested before the sticker flag because describe sets that flag for effects too.
    if (m_look.type == QLatin1String("effect")) {
        buyEffect();
        return;
    }
    if (!OverlayHost::current().loggedIn()) {
        OverlayHost::current().showLogin();
        return;
    }
    // VIP is told by its id alone and must be caught before the last branch, which would order it
    // as a coin pack.
    if (m_look.pictureId == BuyCoins::VIP_ID) {
        PopUper::showVipShop(QStringLiteral("click-shop-vip"));
    } else if (m_look.sticker) {
        if (BuyCoins* model = BuyCoins::instance())
            model->buyClick(m_look.pictureId, true, m_look.costInt, m_look.amountText);
    } else if (BuyCoins* model = BuyCoins::instance()) {
        model->buyCoinsPack(m_look.pictureId);
    }
}

void CoinsPack::buyEffect()
{
    const int coins = My::coins();
    // With a cost of 500 and 420 coins the coins shop is asked for the missing 80; an exact
    // balance goes through.
    if (m_look.costInt > coins) {
        PopUper::showCoinsShop(QStringLiteral("buy-effect"), m_look.costInt - coins);
        return;
    }
    const QString effect = m_look.pictureId;
    if (effect == ActionEffects::MAGIC_DRAW) {
        // Menus close first, so that this call cannot close whatever the hook opens. This effect
        // needs no target user and sends no "addEffect".
        PopUper::closeAll();
        runHook(BuyCoins::services().openMagicDraw);
        return;
    }
    // The success line names the user the effect went to, whatever the shop targets later.
    const UserPtr target = PopupShortStore::user();
    if (!target)
        return;
    zb::rtmp::Responder r;
    // The tile itself is not captured, because the menus close right after the call and the reply
    // may come when the tile is gone.
    r.result = [effect, target](const zb::amf::Value& reply) {
        const QString line = effectReply(reply, effect, target);
        if (!line.isEmpty())
            ChatInputState::addSystemMessage(line);
    };
    FMSRequest::call(QStringLiteral("addEffect"), std::move(r),
                     {zb::amf::Value(target->iid()), zb::amf::Value(effect)});
    PopUper::closeAll();
}

QString CoinsPack::effectReply(const zb::amf::Value& reply, const QString& effectId,
                               const UserPtr& target)
{
    // A plain number is a refusal and an object is a success. An empty result means that nothing
    // is written to the chat, as for -1, which is not logged either.
    if (const auto code = whole(reply)) {
        switch (*code) {
        case -2:
            return Str::getBase(QStringLiteral("banned_cant_effect"));
        case -3:
            return Str::getBase(QStringLiteral("not_enough_coins_for_effect"));
        case -4:
            return Str::getBase(QStringLiteral("user_offline"));
        default:
            if (*code != -1)
                qCInfo(lcShop, "addEffect answered with an unknown code");
            return {};
        }
    }
    const auto record = reply.asObject();
    const auto field = [&reply](const char* name) {
        return whole(reply[QString::fromLatin1(name)]);
    };
    const auto price = field("price"), coins = field("coins"), exp = field("experience");
    // All three numbers are checked before anything is reported or updated, so a half-filled reply
    // leaves the account as it was.
    if (!record || !price || !coins || !exp || *price < 0 || *coins < 0 || *exp < 0) {
        qCInfo(lcShop, "addEffect answered in an unknown shape");
        return {};
    }
    GASender::trackEvent(QStringLiteral("effect"), QStringLiteral("buy"), effectId, double(*price));
    FMSRequest::nsClient().account().updateCoinsAndExp(int(*coins), int(*exp));
    // A price of 200 with a multiplier of 1.5 announces a bonus of 300.
    const double bonus = double(*price) * Settings::expMultiplier.get();
    return Str::getBase(QStringLiteral("success_send_effect"), target ? target->name() : QString(),
                        FMSResponse::formatNumber(double(*price)),
                        FMSResponse::formatNumber(bonus));
}

QUrl CoinsPack::defaultSkinUrl() const
{
    return kSkin;
}

} // namespace lumo
