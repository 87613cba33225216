/*
 * Handles five server calls about card effects: it checks their arguments, updates the buff state
 * kept by Buffs, and announces the result through signals on the owner or on this object. Each
 * registered handler unpacks its arguments through CallArgs and then calls either Buffs or the
 * typed overload of the same name. Chat lines and banners come out of nested callbacks that wait
 * for pictures and users, so they can appear well after the call has returned. Hooks installed
 * from outside are held in one file-wide object shared by all instances.
 */
#include "module/session/CardCalls.h"

#include "module/channels/ChatSO.h"
#include "module/core/ModuleState.h"
#include "module/game/Buffs.h"
#include "module/game/Cards.h"
#include "module/game/EnergyCosts.h"
#include "module/session/CallArgs.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/Server.h"
#include "module/users/User.h"
#include "module/users/UserLoader.h"
#include "module/utils/FunctionUtils.h"
#include "module/utils/Hooks.h"
#include "module/utils/JSONAPI.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QLoggingCategory>
#include <QPointer>

namespace lumo {

namespace {

Q_LOGGING_CATEGORY(lcCards, "lumo.session.cards")

CardCallServices& sv()
{
    // Built on first use, so no other static object can reach it before it exists.
    static CardCallServices s;
    return s;
}

// Empty while no user is signed in. The addBuff handler rejects an empty target, so a server call
// cannot match this empty id and be taken for one on the own user.
QString ownId()
{
    return My::info() ? My::info()->iid() : QString();
}

// The energy bar of a level, held inside what a 32-bit count can say.
int maxEnergy(int level)
{
    // Level 0 gives 100 and level 10 gives 600. The product is taken in 64 bits because 50 times a
    // large level would overflow an int before the clamp; a level of -3 gives -50, which is held
    // at 0.
    const qint64 max = 100 + 50 * qint64(level);
    return int(std::clamp<qint64>(max, 0, std::numeric_limits<int>::max()));
}

using lineValue::cardLink;
using lineValue::cardPicture;
using lineValue::cardRecord;
using lineValue::nameLink;

// The likes a like-limit card gives, as a count.
int likesOf(const CardModel& card)
{
    if (std::isnan(card.likes))
        return 0;
    // The clamp comes before the cast because converting an out-of-range double to int is
    // undefined; 12.9 becomes 12. NaN would pass through the clamp, hence the earlier return.
    return int(std::clamp(std::trunc(card.likes), double(std::numeric_limits<int>::min()),
                          double(std::numeric_limits<int>::max())));
}

// The reset action swaps in an empty set of hooks, after which the ban push goes through JSONAPI
// until installServices is called again.
const ModuleReset registered{ResetOrder::FMSRequest, [] { sv() = {}; }};

} // namespace

CardCalls::CardCalls(FMSResponse& owner) : m_owner(owner)
{
    // The owner's client object must already exist here. The handlers hold a bare this, so this
    // object has to stay alive for as long as the client can dispatch these names.
    zb::rtmp::ClientObject& client = *owner.client();
    client.add(QStringLiteral("tickGame"), [this](const zb::rtmp::Args& a) { return tickGame(a); });
    client.add(QStringLiteral("addBuff"), [this](const zb::rtmp::Args& a) { return addBuff(a); });
    client.add(QStringLiteral("delBuff"), [this](const zb::rtmp::Args& a) { return delBuff(a); });
    client.add(QStringLiteral("clearBuffs"),
               [this](const zb::rtmp::Args& a) { return clearBuffs(a); });
    client.add(QStringLiteral("applyGameCard"),
               [this](const zb::rtmp::Args& a) { return applyGameCard(a); });
}

void CardCalls::installServices(CardCallServices services)
{
    sv() = std::move(services);
}

zb::amf::Value CardCalls::tickGame(const zb::rtmp::Args&)
{
    tickGame();
    return zb::amf::Value::undefined();
}

zb::amf::Value CardCalls::addBuff(const zb::rtmp::Args& args)
{
    // Card, start and target are required; sender and room may be absent and become empty strings.
    // The start is read with number() because integer() would hold anything larger at 2147483647.
    const CallArgs a(args);
    const auto card = a.integer(0);
    const auto start = a.number(1);
    const auto to = a.text(2);
    if (!card || !start || std::isnan(*start) || !to || to->isEmpty()) {
        qCWarning(lcCards, "addBuff without a card, a start and a target: ignored");
        return zb::amf::Value::undefined();
    }
    addBuff(*card, *start, *to, a.text(3).value_or(QString()), a.text(4).value_or(QString()));
    return zb::amf::Value::undefined();
}

zb::amf::Value CardCalls::delBuff(const zb::rtmp::Args& args)
{
    // The card comes first on the wire and the user second, while Buffs::delBuff takes them the
    // other way round.
    const CallArgs a(args);
    const auto card = a.integer(0);
    const auto uid = a.text(1);
    if (card && uid && !uid->isEmpty())
        Buffs::delBuff(*uid, *card);
    else
        qCWarning(lcCards, "delBuff without a card and a user: ignored");
    return zb::amf::Value::undefined();
}

zb::amf::Value CardCalls::clearBuffs(const zb::rtmp::Args& args)
{
    const CallArgs a(args);
    if (const auto uid = a.text(0); uid && !uid->isEmpty())
        Buffs::clearBuffs(*uid);
    else
        qCWarning(lcCards, "clearBuffs without a user: ignored");
    return zb::amf::Value::undefined();
}

zb::amf::Value CardCalls::applyGameCard(const zb::rtmp::Args& args)
{
    const CallArgs a(args);
    const auto from = a.text(0);
    const auto card = a.integer(1);
    if (from && !from->isEmpty() && card)
        applyGameCard(*from, *card, a.text(2).value_or(QString()));
    else
        qCWarning(lcCards, "applyGameCard without a sender and a card: ignored");
    return zb::amf::Value::undefined();
}

void CardCalls::tickGame()
{
    // The energy is written once, after the pruning, so nobody sees a half-done tick.
    const int spent = My::energy();
    // Pruning must precede getBuffs, so that the tick counts just the buffs that are left and the
    // map pointer is taken after the change. With no signed-in user the tick runs with no buffs
    // and the level 0 maximum of 100.
    Buffs::tickGame(Server::time());
    const UserPtr& me = My::info();
    const BuffMap* own = me ? Buffs::getBuffs(me->iid()) : nullptr;
    My::setEnergy(EnergyCosts::tick(spent, maxEnergy(me ? me->lvl() : 0), own));
}

void CardCalls::addBuff(int card, double start, const QString& toId, const QString& fromId,
                        const QString& roomId)
{
    // The buff is recorded before the card is looked up, so a card unknown to Cards still takes
    // effect; it merely gets no line, banner or analytics event.
    Buffs::addBuff(toId, card, start);
    const CardPtr model = Cards::getCard(card);
    if (!model)
        return;
    const bool onMe = toId == ownId();
    // The callbacks below may run after the owner is gone, so they hold a guarded pointer and test
    // it again each time before emitting.
    QPointer<FMSResponse> owner(&m_owner);
    if (model->getAction(Cards::DEATH)) {
        // The picture itself is ignored here: the load just delays the line until the request has
        // finished, and the line goes out with or without an image.
        FMSResponse::loadPicture(Cards::pictureUrl(card), [owner, card, toId, fromId,
                                                           roomId](const std::optional<QImage>&) {
            if (!fromId.isEmpty() && fromId != toId) {
                // The two-name line needs both users, so if either fails to load nothing is shown.
                // A missing sender, or one equal to the target, takes the one-name line further
                // down instead.
                UserLoader::loadUsers(
                    QStringList{fromId, toId},
                    [owner, card, toId, fromId, roomId](const UserLoader::UsersMap& users) {
                        if (!owner || !users.value(fromId) || !users.value(toId))
                            return;
                        emit owner->systemLine(
                            {roomId,
                             FMSResponse::text(CARD_TO_USER,
                                               {QStringLiteral("%from%"), QStringLiteral("%to%"),
                                                QStringLiteral("%card%")}) +
                                 QStringLiteral("\r\n%icon%"),
                             {{QStringLiteral("from"), nameLink(fromId, true, true)},
                              {QStringLiteral("to"), nameLink(toId, false, true)},
                              {QStringLiteral("card"), cardLink(card)},
                              {QStringLiteral("icon"), cardPicture(card)}},
                             fromId,
                             cardRecord(card, fromId, toId)});
                    });
                return;
            }
            UserLoader::load(toId, [owner, card, toId, fromId, roomId](const UserPtr& target) {
                if (!owner || !target)
                    return;
                emit owner->systemLine({roomId,
                                        QStringLiteral("%to%\r\n%card%"),
                                        {{QStringLiteral("to"), nameLink(toId, false, false)},
                                         {QStringLiteral("card"), cardPicture(card)}},
                                        toId,
                                        cardRecord(card, fromId)});
            });
        });
    } else if (Cards::isLikeLimit(card)) {
        // Copied out now so that the callback depends on neither the card model nor this object.
        // The new count is set on whichever user was targeted, while the banner is for the own
        // user alone.
        const int likes = likesOf(*model);
        UserLoader::load(toId, [likes](const UserPtr& target) {
            if (target)
                target->setLikesLeft(likes);
        });
        if (onMe) {
            QPointer<CardCalls> self(this);
            FMSResponse::loadPicture(
                Cards::pictureUrl(card), [owner, self, card](const std::optional<QImage>& picture) {
                    if (!owner)
                        return;
                    BannerRequest banner;
                    banner.text =
                        FMSResponse::text(Cards::nameKey(card) + QStringLiteral("_descr"));
                    if (picture)
                        banner.picture = *picture;
                    // A tap can come long after the banner was shown, so this object is guarded
                    // separately from the owner.
                    banner.action = [self, card] {
                        if (self)
                            emit self->cardDetailsDue(card);
                    };
                    emit owner->banner(banner);
                });
        }
    }
    // Runs for any known card put on the own user, whichever branch was taken, and does not wait
    // for the loads started above. The card's name key stands in when the hook gives no English
    // text.
    if (onMe) {
        const QString key = Cards::nameKey(card);
        emit m_owner.analyticsEvent(QStringLiteral("cards"), QStringLiteral("buffs"),
                                    runHook(sv().englishText, key).value_or(key), 1);
    }
}

void CardCalls::applyGameCard(const QString& fromId, int card, const QString& roomId)
{
    const QString me = ownId();
    if (me.isEmpty())
        return;
    Cards::onUseGameCard(me, fromId, card, roomId);
    const CardPtr model = Cards::getCard(card);
    if (!model)
        return;
    // The push is sent only when the sender is already in the user pool and is not named "Gst";
    // being held in the own room does not depend on that.
    if (model->getAction(Cards::USER_BAN)) {
        // Ids only: the server knows both names, and a name the client holds is not proof of
        // anything.
        if (const UserPtr sender = PoolUsers::getUser(fromId);
            sender && sender->name() != QLatin1String("Gst")) {
            // Reading My::info() without a check relies on the early return above for an empty own
            // id.
            const QVariantMap form{{QStringLiteral("sid"), FMSRequest::session()},
                                   {QStringLiteral("fid"), My::info()->fid()},
                                   {QStringLiteral("bannerIid"), fromId}};
            // An installed hook replaces the JSONAPI request, so the push goes out by one route
            // and not both.
            if (sv().postSideApi)
                runHook(sv().postSideApi, SEND_BAN_PUSH, form);
            else
                JSONAPI::POST(SEND_BAN_PUSH, {}, form);
        }
        holdInOwnRoom();
    }
    // Copied by value, like the ids, because the callbacks below run after this method has
    // returned.
    const int level = model->level;
    QPointer<FMSResponse> owner(&m_owner);
    FMSResponse::loadPicture(Cards::pictureUrl(card), [owner, me, fromId, card, level,
                                                       roomId](const std::optional<QImage>&) {
        UserLoader::load(fromId, [owner, me, fromId, card, level, roomId](const UserPtr& sender) {
            if (!owner || !sender)
                return;
            // Using a card on oneself skips this line, but the level check below still runs.
            if (fromId != me) {
                emit owner->systemLine({QString(),
                                        FMSResponse::text(CARD_ON_YOU, {QStringLiteral("%from%"),
                                                                        QStringLiteral("%card%")}) +
                                            QStringLiteral("\r\n%icon%"),
                                        {{QStringLiteral("from"), nameLink(fromId, true, true)},
                                         {QStringLiteral("card"), cardLink(card)},
                                         {QStringLiteral("icon"), cardPicture(card)}},
                                        fromId,
                                        cardRecord(card, fromId, me)});
            }
            // A card level of 0 turns the comparison off. A level 5 card from a level 8 sender
            // gives the removal line, and from a level 5 sender it does not. This code only shows
            // the line; it removes no buff.
            if (level != 0 && level < sender->lvl()) {
                FMSResponse::loadPicture(
                    Cards::pictureUrl(Cards::CARD_REMOVE),
                    [owner, fromId, roomId](const std::optional<QImage>&) {
                        if (!owner)
                            return;
                        emit owner->systemLine(
                            {roomId,
                             QStringLiteral("%from%\r\n%remove_card%"),
                             {{QStringLiteral("from"), nameLink(fromId, true, true)},
                              {QStringLiteral("remove_card"), cardPicture(Cards::CARD_REMOVE)}},
                             fromId,
                             {}});
                    });
            }
        });
    });
}

// Brings back the effects of buffs the own user already holds, without the chat line or ban push
// that applyGameCard produces. The two checks are independent, so both effects can start in one
// call.
void CardCalls::showOwnBuffs()
{
    Buffs::showOwn();
    const QString me = ownId();
    if (me.isEmpty())
        return;
    if (Buffs::isBuff(me, Cards::MIRROR_LAND))
        Buffs::MirrorApp();
    if (Buffs::isBuff(me, Cards::USER_BAN))
        holdInOwnRoom();
}

void CardCalls::holdInOwnRoom()
{
    // The room change is announced at once and the silence line follows after BAN_LINE_DELAY_MS,
    // so listeners get the two in that order.
    emit ownRoomDue();
    FunctionUtils::callLater(this, &CardCalls::emitBanSilenceLine, BAN_LINE_DELAY_MS);
}

void CardCalls::emitBanSilenceLine()
{
    emit banSilenceLineDue();
}

} // namespace lumo
