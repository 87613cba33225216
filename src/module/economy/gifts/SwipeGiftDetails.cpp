/*
 * Shows one gift record and decides what the user may do with it. setRecord derives everything at
 * once: the price, the money a sale brings, the state and whether an own gift is already gone; the
 * sender's name follows when the user loader answers. The static rules take their main inputs as
 * arguments, and the actions check the stored state again before they send anything, so a call
 * from the skin at the wrong time has no effect.
 */
#include "module/economy/gifts/SwipeGiftDetails.h"

#include "module/core/Settings.h"
#include "module/economy/gifts/GiftSets.h"
#include "module/economy/gifts/SwipeAllGifts.h"
#include "module/economy/gifts/SwipeDismantleGift.h"
#include "module/economy/gifts/SwipeGiftShop.h"
#include "module/lang/Str.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/ui/ChatInputState.h"
#include "module/ui/banner/UpMessager.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/users/My.h"
#include "module/users/UserLoader.h"

#include <cmath>

#include <QQmlComponent>
#include <QQmlEngine>

namespace lumo {

namespace {

const QUrl kContent(QStringLiteral("qrc:/Lumo/Economy/skins/SwipeGiftDetailsSkin.qml"));

// A date as the records hold it: a number, or the same number as text.
std::optional<double> dateValue(const QVariant& v)
{
    bool ok = false;
    const double d =
        v.typeId() == QMetaType::QString ? v.toString().toDouble(&ok) : v.toDouble(&ok);
    return ok && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

} // namespace

SwipeGiftDetails::SwipeGiftDetails(QQuickItem* parent) : SwipeSkinContainer(parent)
{
    setScreenNameP(QStringLiteral("giftDetails"));
}

SwipeGiftDetails::~SwipeGiftDetails()
{
    // The skin goes first, so its bindings never see the sheet half gone.
    delete content();
}

bool SwipeGiftDetails::onSale(const QString& giftId)
{
    // Until the shop's sets are known, no gift counts as on sale. A gift found only in disabled
    // sets is not on sale either.
    const auto& info = SwipeGiftShop::setInfo();
    if (!info)
        return false;
    for (const SetData& set : *info)
        if (set.enabled() && set.gifts.contains(giftId))
            return true;
    return false;
}

// Ownership is checked first, so an own gift is MY_GIFT whether or not the shop sells it. With an
// empty myId no record counts as own; otherwise a record without toId would match it.
QString SwipeGiftDetails::stateFor(const QVariantMap& record, const QString& myId)
{
    if (!myId.isEmpty() && record.value(QStringLiteral("toId")).toString() == myId)
        return MY_GIFT;
    return onSale(record.value(QStringLiteral("id")).toString()) ? OTHER_GIFT : NOT_FOR_SALE;
}

bool SwipeGiftDetails::brokenIn(const QVariantList& presents, const QString& giftId,
                                const QVariant& date)
{
    // Dates are compared as numbers, so "1000" in one record equals 1000 in the other. If the
    // wanted date cannot be read, no entry can match and the gift counts as broken.
    const std::optional<double> want = dateValue(date);
    for (const QVariant& entry : presents) {
        const QVariantMap r = entry.toMap();
        if (r.value(QStringLiteral("id")).toString() == giftId && want &&
            dateValue(r.value(QStringLiteral("date"))) == want)
            return false;
    }
    return true;
}

bool SwipeGiftDetails::sellRule(double date, bool broken, double coof, double money, bool male,
                                const QString& country)
{
    // Written as a negated >= so that a NaN date fails too, as every comparison with NaN is false.
    // A date exactly at SELL_FROM_MS passes.
    if (!(date >= double(SELL_FROM_MS)) || broken || std::isnan(coof))
        return false;
    // NaN money means there is no money balance. The sale is then open only to a user who is not
    // male and whose country is "RU"; with a balance, sex and country do not matter.
    return !std::isnan(money) || (!male && country == QLatin1String("RU"));
}

void SwipeGiftDetails::setData(const QString& id, const QString& fromId, const QString& toId,
                               const QVariant& date, const QString& msg)
{
    setRecord({{QStringLiteral("id"), id},
               {QStringLiteral("date"), date},
               {QStringLiteral("msg"), msg},
               {QStringLiteral("toId"), toId},
               {QStringLiteral("fromId"), fromId}});
}

void SwipeGiftDetails::setRecord(const QVariantMap& record)
{
    m_record = record;
    const QString id = presId();
    const std::optional<int> cost = SwipeGiftShop::giftCost(id);
    m_cost = cost.value_or(0);
    // Rounded to a whole amount, halves upwards: a cost of 15 with a factor of 0.5 gives 7.5,
    // shown as 8. A gift without a known cost leaves the text empty, while m_cost falls back to 0.
    m_money = cost ? FMSResponse::formatNumber(
                         std::round(double(*cost) * double(Settings::sellForMoneyGiftCoof.get())))
                   : QString();
    const QString myId = My::info() ? My::info()->iid() : QString();
    m_state = stateFor(record, myId);
    // Only an own gift can be looked up in the user's presents; for any other state the flag is
    // false, which does not mean that the gift was found.
    m_broken =
        m_state == MY_GIFT && brokenIn(My::presents(), id, record.value(QStringLiteral("date")));
    const QString fromId = record.value(QStringLiteral("fromId")).toString();
    if (!fromId.isEmpty()) {
        // Loading may outlast the sheet, hence the guarded pointer. The name has its own signal
        // because it can arrive long after the rest of the record.
        QPointer<SwipeGiftDetails> self(this);
        UserLoader::load(fromId, [self](const UserPtr& user) {
            if (!self)
                return;
            self->m_from = user;
            emit self->fromChanged();
        });
    }
    emit dataChanged();
}

QString SwipeGiftDetails::giftPicture() const
{
    return presId().isEmpty() ? QString() : gifts::giftPictureUrl(presId());
}

QString SwipeGiftDetails::giftName() const
{
    return presId().isEmpty() ? QString() : Str::getBase(presId());
}

QString SwipeGiftDetails::priceText() const
{
    return FMSResponse::formatNumber(m_cost);
}

bool SwipeGiftDetails::sellVisible() const
{
    if (m_state != MY_GIFT)
        return false;
    const UserPtr& me = My::info();
    // An unreadable date becomes 0, which lies below the selling limit, so the button stays
    // hidden. Without user info the sex counts as not male and the country is empty, so only a
    // money balance allows the sale.
    return sellRule(dateValue(m_record.value(QStringLiteral("date"))).value_or(0), m_broken,
                    double(Settings::sellForMoneyGiftCoof.get()), My::money(), me && me->sex(),
                    me ? me->country() : QString());
}

void SwipeGiftDetails::sell()
{
    // The skin can call this at any time, so the rule that shows the button is applied again here.
    if (!sellVisible())
        return;
    const QString id = presId();
    const QString fromId = m_record.value(QStringLiteral("fromId")).toString();
    const QVariant date = m_record.value(QStringLiteral("date"));
    // The request is sent without a handler for the answer. The removal from the list, the closing
    // and the message below follow at once, whatever the server replies.
    FMSRequest::call(QStringLiteral("getMoneyForGift"), {},
                     {fromId, id, zb::amf::Value::fromVariant(date)});
    SwipeAllGifts::removeMyGift(id, fromId, date);
    // Built before the close because it needs m_money and the gift's name; after the close only
    // local values and settings are used.
    const QString text = Str::getBase(QStringLiteral("msg_dism_gift_money"), m_money, giftName());
    PopUper::close();
    UpMessager::show(text, std::nullopt, {},
                     UpMessageImage(Settings::IMG_URL.get() + QStringLiteral("/stuff/") +
                                    Settings::RESOLUTION.get() +
                                    QStringLiteral("/reward_money.png")));
}

void SwipeGiftDetails::dismantle()
{
    // A broken gift is no longer among the user's presents, so there is nothing left to dismantle.
    if (m_state != MY_GIFT || m_broken)
        return;
    auto* sheet = new SwipeDismantleGift;
    // Sends the request for the options before the sheet is shown, so it opens in its loading
    // state with the gift already set.
    sheet->setData(presId(), m_record.value(QStringLiteral("fromId")).toString(),
                   m_record.value(QStringLiteral("date")));
    PopUper::show(sheet);
}

void SwipeGiftDetails::askFriends()
{
    if (m_state != OTHER_GIFT)
        return;
    PopUper::closeAll();
    ChatInputState::addSystemMessage(Str::getBase(QStringLiteral("message_by_asking_gift")));
    FMSRequest::call(QStringLiteral("askGift"), {}, {presId()});
}

void SwipeGiftDetails::buy()
{
    const UserPtr& me = My::info();
    // The state was chosen in setRecord and is not worked out again here. The user's own id is the
    // recipient: this buys the same gift for oneself, without a comment.
    if (m_state != OTHER_GIFT || !me)
        return;
    FMSRequest::sendGift(presId(), me->iid(), me->name());
}

QString SwipeGiftDetails::str(const QString& key) const
{
    return Str::getBase(key);
}

void SwipeGiftDetails::skinReady()
{
    SwipeSkinContainer::skinReady();
    // Keeps a skin that exists already. Each failure below leaves the content unset, so the next
    // call starts over.
    if (content())
        return;
    QQmlEngine* engine = SkinnableComponent::engineFor(this);
    if (!engine)
        return;
    QQmlComponent component(engine, kContent, QQmlComponent::PreferSynchronous);
    if (!component.isReady()) {
        qWarning().noquote() << "gift details:" << component.errorString();
        return;
    }
    QObject* made = component.createWithInitialProperties(
        {{QStringLiteral("hostComponent"), QVariant::fromValue(this)}}, engine->rootContext());
    auto* item = qobject_cast<QQuickItem*>(made);
    // The root may be missing or may be something other than a visual item. In both cases it is
    // deleted here, as nobody else holds it; deleting null does nothing.
    if (!item) {
        delete made;
        return;
    }
    // Ownership stays on the C++ side because the destructor deletes the skin before the rest of
    // the sheet goes.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(this);
    setContent(item);
}

} // namespace lumo
