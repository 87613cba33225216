/*
 * Turns the commands the server sends over the RTMP connection into updates of the signed-in
 * user's data, chat system lines and signals for the screens. The constructor binds command names
 * to handlers; a handler checks its arguments first and drops a call whose required ones are
 * missing or mistyped. Handlers that need a user's data go on in a loader callback, which holds a
 * QPointer and stops if the object has gone. Questions about the screens go through hooks in one
 * process-wide State, so installServices has to run before their answers mean anything. The claims
 * poll is the one request loop, driven by getAllClaims.
 */
#include "module/session/FeatureCalls.h"

#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/session/AccountCalls.h"
#include "module/session/CallArgs.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/users/Fields.h"
#include "module/users/My.h"
#include "module/users/Online.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"
#include "module/users/UserLoader.h"
#include "module/utils/FunctionUtils.h"
#include "module/utils/Hooks.h"
#include "platform/time/Clock.h"

#include <cmath>
#include <limits>
#include <memory>

#include <QPointer>
#include <QUrl>

namespace lumo {

namespace {

// One shared instance serves the static accessors and the free helpers in this file. The module
// reset at the end of the file replaces it with a fresh State, so hooks have to be installed again
// after a reset and both bandwidth figures return to 0.
struct State {
    FeatureServices services;
    double roomBW = 0;
    double mainBW = 0;
};

State& st()
{
    static State s;
    return s;
}

const FeatureServices& sv()
{
    return st().services;
}

QString ownId()
{
    // My::info() can be null, and the id is then empty. isMe refuses an empty id before comparing,
    // so a missing user never matches a missing id.
    const UserPtr& me = My::info();
    return me ? me->iid() : QString();
}

// The signed-in user's id; nobody ("n") is never the sender or recipient of anything.
bool isMe(const QString& id)
{
    return !id.isEmpty() && id != QLatin1String("n") && id == ownId();
}

// A user id: a non-empty text.
std::optional<QString> userId(const CallArgs& args, std::size_t i)
{
    auto id = args.text(i);
    if (!id || id->isEmpty())
        return std::nullopt;
    return id;
}

// A catalogue id (gift, gift set): a non-empty text, or a whole number as its digits.
std::optional<QString> catalogueId(const CallArgs& args, std::size_t i)
{
    if (auto id = userId(args, i))
        return id;
    // Numbers arrive as doubles, so only finite whole ones pass: 42.0 becomes "42", while 4.5 and
    // NaN give none. The 9.0e15 bound lies just below 2^53, where a double still holds every
    // integer exactly and the cast to qint64 cannot overflow.
    const auto n = args.number(i);
    if (!n || !std::isfinite(*n) || std::trunc(*n) != *n || std::fabs(*n) > 9.0e15)
        return std::nullopt;
    return QString::number(qint64(*n));
}

// Rounds to the nearest int, halves away from zero (2.5 gives 3, -2.5 gives -3), and pins values
// beyond the int range to its ends, infinities included. NaN has to be caught first: it fails both
// range comparisons and would reach lround, whose result is then unspecified.
int clampInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(std::lround(v));
}

// Coins spent on something that also earns experience (gift sets, the VIP support).
void spend(double price)
{
    const UserPtr& me = My::info();
    if (!me)
        return;
    // With 100 experience, a price of 50 and a multiplier of 2, the new experience is 200 and the
    // coins drop by 50. The sums are made in double and clamped afterwards, so a huge price cannot
    // overflow an int.
    My::updateExperience(
        clampInt(double(me->storedExperience()) + price * double(Settings::expMultiplier.get())));
    My::setCoins(clampInt(double(My::coins()) - price));
}

// Percent-encoding turns a slash in the id into %2F, so "a/b" requests a%2Fb.png and not a file
// b.png in a folder a.
QString giftPictureUrl(const QString& giftId)
{
    // The id goes into the path: anything but a plain name stays inside its segment.
    return Settings::IMG_URL.get() + QStringLiteral("/presents/big/") + Settings::RESOLUTION.get() +
           u'/' + QString::fromLatin1(QUrl::toPercentEncoding(giftId)) + QStringLiteral(".png");
}

} // namespace

FeatureCalls::FeatureCalls(FMSResponse& owner) : m_owner(owner)
{
    // Both timers fire once per start. The claims poll therefore goes on only when a reply starts
    // its timer again, and a claim leads to one restart attempt at most.
    m_claimTimeout.setSingleShot(true);
    connect(&m_claimTimeout, &zb::time::Timer::timeout, this, &FeatureCalls::restartOwnBroadcast);
    m_claimsTim.setSingleShot(true);
    connect(&m_claimsTim, &zb::time::Timer::timeout, this, &FeatureCalls::getAllClaims);

    add(QStringLiteral("reciveGiftSet"), &FeatureCalls::reciveGiftSet);
    // A name bound to nothing() is still registered with the client, so the command has a handler
    // that takes it and does nothing.
    add(QStringLiteral("applySetBonus"), &FeatureCalls::nothing);
    add(QStringLiteral("friendAskGift"), &FeatureCalls::friendAskGift);
    add(QStringLiteral("sellGiftForMoney"), &FeatureCalls::sellGiftForMoney);
    add(QStringLiteral("sellPresent"), &FeatureCalls::sellPresent);
    add(QStringLiteral("sellPresentFailed"), &FeatureCalls::sellPresentFailed);
    add(QStringLiteral("sendPresent"), &FeatureCalls::sendPresent);
    add(QStringLiteral("broadcastStarts"), &FeatureCalls::broadcastStarts);
    add(QStringLiteral("broadcastFinished"), &FeatureCalls::broadcastFinished);
    add(QStringLiteral("onUnpublishBroadcast"), &FeatureCalls::onUnpublishBroadcast);
    // Shares the handler of onUnpublishBroadcast, so this command also ends the broadcast with the
    // ban reason.
    add(QStringLiteral("adminUpdatePrvw"), &FeatureCalls::onUnpublishBroadcast);
    add(QStringLiteral("cameraSwitched"), &FeatureCalls::nothing);
    add(QStringLiteral("roomBandwidth"), &FeatureCalls::roomBandwidth);
    add(QStringLiteral("adminRoomBandwidth"), &FeatureCalls::adminRoomBandwidth);
    add(QStringLiteral("addShare"), &FeatureCalls::addShare);
    add(QStringLiteral("userCall"), &FeatureCalls::userCall);
    add(QStringLiteral("acceptCall"), &FeatureCalls::acceptCall);
    add(QStringLiteral("failedCall"), &FeatureCalls::failedCall);
    add(QStringLiteral("cancelCall"), &FeatureCalls::cancelCall);
    add(QStringLiteral("callNotAccepted"), &FeatureCalls::callNotAccepted);
    add(QStringLiteral("updateIncomingCallAngle"), &FeatureCalls::updateIncomingCallAngle);
    add(QStringLiteral("subscribeManager"), &FeatureCalls::subscribeManager);
    add(QStringLiteral("approvedClaim"), &FeatureCalls::approvedClaim);
    add(QStringLiteral("claimedOff"), &FeatureCalls::claimedOff);
    add(QStringLiteral("deleteAvatar"), &FeatureCalls::deleteAvatar);
    add(QStringLiteral("vipSupportAdded"), &FeatureCalls::vipSupportAdded);
    // Registered directly because getAllClaims takes no arguments and does not fit the handler
    // signature of add(). The server can start a poll this way, and the owner's claimsPollDue
    // signal starts one too.
    owner.client()->add(GET_ALL_CLAIMS, [this](const zb::rtmp::Args&) {
        getAllClaims();
        return zb::amf::Value::undefined();
    });
    add(QStringLiteral("testingMsg"), &FeatureCalls::nothing);
    add(QStringLiteral("someMethod"), &FeatureCalls::nothing);
    connect(&owner, &FMSResponse::claimsPollDue, this, &FeatureCalls::getAllClaims);
}

void FeatureCalls::installServices(FeatureServices services)
{
    st().services = std::move(services);
}

const FeatureServices& FeatureCalls::services()
{
    return sv();
}

double FeatureCalls::roomBW()
{
    return st().roomBW;
}

double FeatureCalls::mainBW()
{
    return st().mainBW;
}

void FeatureCalls::add(const QString& name, void (FeatureCalls::*handler)(const zb::rtmp::Args&))
{
    // The stored lambda holds a plain this, so the client must not dispatch these names once this
    // object is gone. The undefined value is returned whatever the handler did, so a dropped call
    // looks the same as a handled one.
    m_owner.client()->add(name, [this, handler](const zb::rtmp::Args& args) {
        (this->*handler)(args);
        return zb::amf::Value::undefined();
    });
}

void FeatureCalls::nothing(const zb::rtmp::Args&) {}

void FeatureCalls::userLine(const QString& key, const QString& userId)
{
    QPointer<FeatureCalls> self(this);
    // The line waits for the load so that the user's data has been asked for before the name link
    // is shown. The loaded user itself is not looked at: the line is emitted even when the pointer
    // is null.
    UserLoader::load(userId, [self, key, userId](const UserPtr&) {
        if (!self)
            return;
        SystemLine line;
        line.text = FMSResponse::text(key, {QStringLiteral("%user%")});
        line.values.insert(QStringLiteral("user"), lineValue::nameLink(userId));
        emit self->m_owner.systemLine(line);
    });
}

// ---- gifts ----

void FeatureCalls::reciveGiftSet(const zb::rtmp::Args& args)
{
    const CallArgs a(args);
    const auto setId = catalogueId(a, 0);
    const auto from = userId(a, 1);
    const auto to = userId(a, 2);
    if (!setId || !from || !to)
        return;
    const QString date = a.text(3).value_or(QString());
    QPointer<FeatureCalls> self(this);
    // Giver and receiver are loaded together because the chat line names both. Everything that
    // changes state happens in the callback, so nothing has been spent or added if this object
    // dies before it runs.
    UserLoader::loadUsers(QStringList{*from, *to}, [self, setId = *setId, from = *from, to = *to,
                                                    date](const UserLoader::UsersMap&) {
        if (!self)
            return;
        // value_or(std::nullopt) folds two cases into one: the hook gave no answer, or it answered
        // that the shop has no such set. The same pattern is used for giftCost and callPopup.
        const auto set = runHook(sv().giftSet, setId).value_or(std::nullopt);
        // A set the shop lacks, or one with a price no shop would ask, changes nothing.
        if (!set || !std::isfinite(set->fullPrice) || set->fullPrice < 0)
            return;
        FMSResponse& owner = self->m_owner;
        // Both flags are true when the user gives a set to themselves; the coins are then spent
        // and the presents added in the same pass.
        const bool fromMe = isMe(from);
        const bool toMe = isMe(to);
        if (fromMe) {
            emit owner.analyticsEvent(QStringLiteral("gifts"), QStringLiteral("collection"), setId,
                                      set->fullPrice);
            spend(set->fullPrice);
        }
        // The list is changed as a local copy and written back once, after the loop. Each gift is
        // prepended, so a set of A, B, C ends up in front of the older presents as C, B, A.
        QVariantList presents = My::presents();
        for (const QString& gift : set->gifts) {
            if (fromMe)
                emit owner.analyticsEvent(
                    QStringLiteral("gifts"), QStringLiteral("buy"), gift,
                    double(runHook(sv().giftCost, gift).value_or(std::nullopt).value_or(0)));
            if (toMe)
                presents.prepend(QVariantMap{{QStringLiteral("fromId"), from},
                                             {QStringLiteral("id"), gift},
                                             {QStringLiteral("date"), date}});
        }
        if (toMe) {
            // The presents have to be stored before validateShowcase and giftViewsStale, so that
            // both work on the new list.
            My::setPresents(presents);
            if (const UserPtr& me = My::info())
                me->validateShowcase();
            emit self->giftViewsStale(to);
            FunctionUtils::callLater(
                FunctionUtils::Key::named(QStringLiteral("Tipser.showPromoOffers")),
                [owner = QPointer<FMSResponse>(&owner)] {
                    if (owner)
                        emit owner->promoOffersDue();
                },
                PROMO_OFFERS_DELAY_MS);
        } else {
            // For another recipient the local present list is left alone; their gift views are
            // only reported stale after one second.
            FunctionUtils::callLater(self.data(), &FeatureCalls::refreshGiftViews,
                                     GIFT_VIEWS_DELAY_MS, to);
        }
        self->giftSetLine(from, to, date, set->gifts);
        if (toMe)
            emit owner.registerFullAccountDue();
    });
}

void FeatureCalls::refreshGiftViews(const QString& userId)
{
    emit giftViewsStale(userId);
}

// Builds one chat line for a whole set and holds it back until each gift's picture request has
// answered. The callbacks share a Pending record through a shared_ptr, because they outlive this
// method and all add to the same line.
void FeatureCalls::giftSetLine(const QString& from, const QString& to, const QString& date,
                               const QStringList& gifts)
{
    struct Pending {
        SystemLine line;
        qsizetype expected = 0;
        qsizetype arrived = 0;
    };
    auto pending = std::make_shared<Pending>();
    // The expected count is fixed before any picture is requested. A callback that ran at once
    // would otherwise compare against 0 and the line could be emitted too early or not at all.
    pending->expected = gifts.size();
    pending->line.text = FMSResponse::text(from == to ? QStringLiteral("user_send_set_to_himself")
                                                      : QStringLiteral("user_send_set_to_user"));
    pending->line.values.insert(QStringLiteral("from"), lineValue::nameLink(from, true));
    pending->line.values.insert(QStringLiteral("to"), lineValue::nameLink(to, false));
    pending->line.senderId = from;
    QPointer<FeatureCalls> self(this);
    const auto addWhenComplete = [self, pending] {
        if (self && pending->arrived == pending->expected)
            emit self->m_owner.systemLine(pending->line);
    };
    // With no gifts no callback would ever come, so the line is sent here; both counts are 0 and
    // the completeness check passes.
    if (gifts.isEmpty()) {
        addWhenComplete();
        return;
    }
    for (const QString& gift : gifts) {
        FMSResponse::loadPicture(giftPictureUrl(gift), [self, pending, addWhenComplete, gift, from,
                                                        to, date](std::optional<QImage> image) {
            if (!self)
                return;
            // Links go in the order the pictures arrived; a failed one is a link without one.
            const QString name = QStringLiteral("gift%1").arg(pending->arrived++);
            // The placeholder in the text, the entry in values and the entry in linkActions have
            // to carry the same name, since that name is what ties them together.
            pending->line.text += QStringLiteral(" %") + name + QStringLiteral("% ");
            QVariantMap value{{QStringLiteral("giftPicture"), gift}};
            if (image && !image->isNull())
                value.insert(QStringLiteral("image"), *image);
            pending->line.values.insert(name, value);
            pending->line.linkActions.insert(name, [self, gift, from, to, date] {
                if (self)
                    emit self->giftDetailsDue(gift, from, to, date);
            });
            addWhenComplete();
        });
    }
}

void FeatureCalls::friendAskGift(const zb::rtmp::Args& args)
{
    const CallArgs a(args);
    const auto asker = userId(a, 0);
    const auto gift = catalogueId(a, 1);
    if (!asker || !gift)
        return;
    QPointer<FeatureCalls> self(this);
    UserLoader::load(*asker, [self, asker = *asker, gift = *gift](const UserPtr&) {
        if (!self)
            return;
        // One action serves both links and the line itself. The gift's cost is looked up when the
        // action runs, not when the request arrived, so the event carries the price known at that
        // moment.
        const auto giftAction = [self, asker, gift] {
            if (!self)
                return;
            emit self->giftPurchaseDue(asker, gift);
            emit self->m_owner.analyticsEvent(
                QStringLiteral("gifts"), QStringLiteral("ask-respond"), gift,
                double(runHook(sv().giftCost, gift).value_or(std::nullopt).value_or(0)));
        };
        SystemLine line;
        line.text = FMSResponse::text(QStringLiteral("message_ask_gift"),
                                      {QStringLiteral("%user%"), QStringLiteral("%link%")}) +
                    QStringLiteral(". %link1%");
        line.values.insert(QStringLiteral("user"), lineValue::nameLink(asker));
        line.values.insert(QStringLiteral("link"), lineValue::link(FMSResponse::text(gift)));
        line.values.insert(QStringLiteral("link1"),
                           lineValue::link(FMSResponse::text(QStringLiteral("send_present"))));
        line.linkActions.insert(QStringLiteral("link"), giftAction);
        line.linkActions.insert(QStringLiteral("link1"), giftAction);
        line.action = giftAction;
        line.senderId = asker;
        emit self->m_owner.systemLine(line);
    });
}

void FeatureCalls::sellGiftForMoney(const zb::rtmp::Args& args)
{
    const CallArgs a(args);
    const auto money = a.number(3);
    if (!money || !std::isfinite(*money))
        return;
    const QString gift = catalogueId(a, 1).value_or(QString());
    const double held = My::money();
    // The amount is added to the balance held here, unlike sellPresent, which takes the server's
    // new total. A balance of NaN counts as 0, because NaN plus anything stays NaN and the balance
    // could never recover.
    My::setMoney((std::isnan(held) ? 0 : held) + *money);
    emit m_owner.analyticsEvent(QStringLiteral("gifts"), QStringLiteral("sell_for_money"), gift,
                                *money);
}

void FeatureCalls::sellPresent(const zb::rtmp::Args& args)
{
    const CallArgs a(args);
    const auto coins = a.integer(3);
    if (!coins)
        return;
    // Argument 3 is the complete new balance and replaces the old one; argument 2 only goes into
    // the analytics event. A missing balance drops the call before anything changes.
    My::setCoins(*coins);
    My::setSessionSO(FMSRequest::session());
    emit m_owner.analyticsEvent(QStringLiteral("gifts"), QStringLiteral("sell"),
                                catalogueId(a, 1).value_or(QString()),
                                double(a.integer(2).value_or(0)));
}

void FeatureCalls::sellPresentFailed(const zb::rtmp::Args& args)
{
    const CallArgs a(args);
    const auto reason = a.text(0);
    // An "auth_error" is passed over without touching the coins or showing a line.
    if (!reason || *reason == QLatin1String("auth_error"))
        return;
    My::setCoins(a.integer(1).value_or(0));
    My::setSessionSO(FMSRequest::session());
    SystemLine line;
    line.text = FMSResponse::text(QStringLiteral("sellPresentFailed"));
    emit m_owner.systemLine(line);
    emit ownGiftListsStale();
}

void FeatureCalls::sendPresent(const zb::rtmp::Args& args)
{
    const CallArgs a(args);
    const auto success = a.flag(0);
    const auto coins = a.integer(1);
    const auto experience = a.integer(2);
    if (!success || !coins || !experience)
        return;
    // The balance and experience are applied whether or not the present went through; the flag
    // only decides if the "no coins" line follows.
    m_owner.account().updateCoinsAndExp(*coins, *experience);
    if (!*success) {
        SystemLine line;
        line.text = FMSResponse::text(QStringLiteral("no_coins_for_present"));
        emit m_owner.systemLine(line);
    }
}

// ---- broadcasts ----

void FeatureCalls::broadcastStarts(const zb::rtmp::Args& args)
{
    const auto object = CallArgs(args).object(0);
    if (!object)
        return;
    BroadcastRecord record;
    record.uid = fields::text(*object, QStringLiteral("uid")).value_or(QString());
    if (record.uid.isEmpty() || record.uid == QLatin1String("n"))
        return;
    record.roomId = fields::text(*object, QStringLiteral("roomId")).value_or(QString());
    record.likes = fields::integer(*object, QStringLiteral("likes")).value_or(0);
    record.bid = fields::text(*object, QStringLiteral("bid")).value_or(QString());
    // Without a stream name the record falls back to one made from the uid: "77" gives "77_flv".
    if (record.bid.isEmpty())
        record.bid = record.uid + QStringLiteral("_flv");
    record.noFace = fields::text(*object, QStringLiteral("noFace")).value_or(QString());
    // Missing metadata becomes an empty map, so the size and angle read below fall back to 0 and
    // the record is still announced.
    const QVariantMap metadata =
        fields::map(*object, QStringLiteral("metadata")).value_or(QVariantMap());
    record.hidden = fields::truth(metadata, QStringLiteral("hidden"));
    record.width = fields::integer(metadata, QStringLiteral("w")).value_or(0);
    record.height = fields::integer(metadata, QStringLiteral("h")).value_or(0);
    record.angle = fields::integer(metadata, QStringLiteral("angle")).value_or(0);
    // The record goes out before the summary reset, so listeners already know of the broadcast
    // when the user's own start time is set.
    emit broadcastStarted(record);
    if (isMe(record.uid))
        emit ownBroadcastSummaryReset(zb::time::now());
}

void FeatureCalls::broadcastFinished(const zb::rtmp::Args& args)
{
    const CallArgs a(args);
    const auto uid = userId(a, 0);
    const auto reason = a.text(1);
    if (!uid || !reason)
        return;
    emit broadcastEnded(*uid, *reason);
    // Only a user the pool returns has the likes cleared; the broadcast's end is announced either
    // way.
    if (const UserPtr user = PoolUsers::getUser(*uid))
        user->setLikesLeft(0);
}

void FeatureCalls::onUnpublishBroadcast(const zb::rtmp::Args& args)
{
    const auto uid = userId(CallArgs(args), 0);
    if (!uid)
        return;
    // The signal comes before the hook is asked, so with direct connections the hook sees the room
    // as the slots have left it.
    emit broadcastEnded(*uid, BAN);
    if (runHook(sv().roomShowsBroadcast, *uid).value_or(false)) {
        SystemLine line;
        line.text = FMSResponse::text(QStringLiteral("broadcast_closed_by_moderator"));
        emit m_owner.systemLine(line);
    }
}

void FeatureCalls::roomBandwidth(const zb::rtmp::Args& args)
{
    if (const auto kbits = CallArgs(args).integer(0))
        emit viewersBandwidth(*kbits);
}

void FeatureCalls::adminRoomBandwidth(const zb::rtmp::Args& args)
{
    const CallArgs a(args);
    const auto room = a.number(0);
    const auto main = a.number(1);
    if (!room || !main)
        return;
    State& s = st();
    // A repeated pair is dropped, so the signal marks a real change. The new figures are stored
    // before it is emitted, and a slot that calls roomBW() or mainBW() reads the same values as
    // its arguments.
    if (s.roomBW == *room && s.mainBW == *main)
        return;
    s.roomBW = *room;
    s.mainBW = *main;
    emit adminBandwidthChanged(s.roomBW, s.mainBW);
}

void FeatureCalls::addShare(const zb::rtmp::Args&)
{
    emit ownBroadcastShared();
}

// ---- calls ----

void FeatureCalls::userCall(const zb::rtmp::Args& args)
{
    const CallArgs a(args);
    const auto caller = userId(a, 0);
    if (!caller)
        return;
    const QString c = *caller;
    // A caller who is claimed or ignored is dropped before anything else: no online mark, no chat
    // line and no failedCall goes back.
    if (runHook(sv().claimed, c).value_or(false) || runHook(sv().callIgnored, c).value_or(false))
        return;
    Online::addOnline(c);

    QPointer<FeatureCalls> self(this);
    // The chat line is prepared ahead of the busy check below, so the user learns of the call even
    // when no popup can be shown, and can call back from its link.
    UserLoader::load(c, [self, c](const UserPtr&) {
        if (!self)
            return;
        SystemLine line;
        line.text = FMSResponse::text(QStringLiteral("you_called_new"));
        line.values.insert(QStringLiteral("user"), lineValue::nameLink(c));
        line.values.insert(QStringLiteral("call_back"),
                           lineValue::link(FMSResponse::text(QStringLiteral("call_back"))));
        line.values.insert(QStringLiteral("ignore"),
                           lineValue::link(FMSResponse::text(QStringLiteral("ignore"))));
        line.linkActions.insert(QStringLiteral("call_back"), [self, c] {
            // The link may be tapped long after the line appeared, so the caller is loaded again
            // before callBackDue is emitted.
            UserLoader::load(c, [self, c](const UserPtr&) {
                if (self)
                    emit self->callBackDue(c);
            });
        });
        line.linkActions.insert(QStringLiteral("ignore"), [self, c] {
            if (!self)
                return;
            emit self->callerIgnored(c);
            self->userLine(QStringLiteral("added_to_the_ignore"), c);
        });
        emit self->m_owner.systemLine(line);
    });

    const bool closed = runHook(sv().closedForCall).value_or(false);
    // An open call popup or a closed room refuses the call. The closed flag tells the two apart;
    // the failedCall handler below reads its arguments in the same order, an id and then a flag,
    // and shows "blocked" for true and "call back later" for false.
    if (runHook(sv().callPopup).value_or(std::nullopt) || closed) {
        if (FMSRequest::checkConnection())
            FMSRequest::call(FAILED_CALL, {}, {zb::amf::Value(c), zb::amf::Value(closed)});
        return;
    }
    IncomingCall call;
    call.callerId = c;
    const QVariantMap meta = a.object(1).value_or(QVariantMap());
    call.angle = fields::integer(meta, QStringLiteral("angle")).value_or(0);
    const QVariant type = meta.value(QStringLiteral("type"));
    // Only a missing or null type, or an empty text, means the call is not private. Any other
    // value makes it private, even the number 0.
    call.privateCall = type.isValid() && !type.isNull() &&
                       !(type.typeId() == QMetaType::QString && type.toString().isEmpty());
    call.roomId = fields::text(meta, QStringLiteral("roomId")).value_or(QString());
    // With no room given the call meets in the called user's own room. acceptCall makes the
    // matching choice on the caller's side by falling back to the callee's id, so both ends arrive
    // at the same room.
    if (call.roomId.isEmpty())
        call.roomId = ownId();
    UserLoader::load(c, [self, call](const UserPtr&) {
        if (self)
            emit self->incomingCall(call);
    });
}

namespace {

// The call popup is the current dialog for that user (in the given state, when one is given).
bool callPopupFor(const QString& userId, const QString& state = {})
{
    // The popup is asked for anew at each use, so replies about a call whose popup has closed, or
    // now shows somebody else, are ignored by the call handlers.
    const auto popup = runHook(sv().callPopup).value_or(std::nullopt);
    return popup && popup->userId == userId && (state.isEmpty() || popup->state == state);
}

} // namespace

void FeatureCalls::acceptCall(const zb::rtmp::Args& args)
{
    const CallArgs a(args);
    const auto callee = userId(a, 0);
    if (!callee || !callPopupFor(*callee))
        return;
    const QString room = a.text(1).value_or(QString());
    emit outgoingCallAccepted(room.isEmpty() ? *callee : room, *callee);
}

void FeatureCalls::failedCall(const zb::rtmp::Args& args)
{
    const CallArgs a(args);
    const auto callee = userId(a, 0);
    if (!callee || !callPopupFor(*callee))
        return;
    emit callRingEnded();
    // A missing flag counts as false and leads to the "call back later" line.
    if (a.flag(1).value_or(false)) {
        userLine(QStringLiteral("blocked_incoming_calls"), *callee);
    } else {
        SystemLine line;
        line.text = FMSResponse::text(QStringLiteral("call_back_later"));
        emit m_owner.systemLine(line);
    }
}

void FeatureCalls::cancelCall(const zb::rtmp::Args& args)
{
    const auto caller = userId(CallArgs(args), 0);
    if (caller && callPopupFor(*caller))
        emit callRingEnded();
}

void FeatureCalls::callNotAccepted(const zb::rtmp::Args& args)
{
    const auto callee = userId(CallArgs(args), 0);
    if (!callee || !callPopupFor(*callee))
        return;
    userLine(QStringLiteral("canceled_call"), *callee);
    emit callRingEnded();
    emit callDeclinedAlertDue();
}

void FeatureCalls::updateIncomingCallAngle(const zb::rtmp::Args& args)
{
    const CallArgs a(args);
    const auto caller = userId(a, 0);
    // The angle matters only while the popup shows an incoming call from this user; an outgoing
    // call to the same user does not match. A missing angle is sent as 0.
    if (caller && callPopupFor(*caller, CALL_TO_ME))
        emit incomingCallAngle(*caller, a.integer(1).value_or(0));
}

// ---- followers, claims, moderation, support ----

void FeatureCalls::subscribeManager(const zb::rtmp::Args& args)
{
    const CallArgs a(args);
    const auto uid = userId(a, 0);
    const auto following = a.flag(1);
    if (!uid || !following)
        return;
    // The signal goes out for each valid call, while the chat line below is held back for a
    // repeated user.
    emit followerChanged(*uid, *following);
    if (*uid == m_owner.lastoneSubscribed())
        return;
    // The id is stored on an unfollow as well. If user 5 unfollows and then follows again with
    // nobody in between, both changes are signalled but the follow brings no chat line.
    m_owner.setLastoneSubscribed(*uid);
    if (!*following)
        return;
    QPointer<FeatureCalls> self(this);
    UserLoader::load(*uid, [self, uid = *uid](const UserPtr& user) {
        if (!self)
            return;
        // The wording depends on the loaded user; when none could be loaded the male form is used.
        const bool male = user ? user->sex() : true;
        self->userLine(male ? QStringLiteral("is_following_you")
                            : QStringLiteral("is_following_you_female"),
                       uid);
    });
}

void FeatureCalls::approvedClaim(const zb::rtmp::Args& args)
{
    const CallArgs a(args);
    const auto rating = a.integer(0);
    const auto uid = userId(a, 1);
    const auto change = a.integer(2);
    if (!rating || !uid || !change)
        return;
    // The rating is stored at once and does not wait for the load, which is only needed for the
    // chat line.
    if (const UserPtr& me = My::info())
        me->setClaimRating(*rating);
    QPointer<FeatureCalls> self(this);
    // A rating of 12 with a change of 3 is shown as "12(+3)".
    const QString shown =
        QString::number(*rating) + QStringLiteral("(+") + QString::number(*change) + u')';
    UserLoader::load(*uid, [self, uid = *uid, shown](const UserPtr&) {
        if (!self)
            return;
        SystemLine line;
        line.text = FMSResponse::text(QStringLiteral("claims_claim_approved_by_admin"));
        line.values.insert(QStringLiteral("to"), lineValue::nameLink(uid));
        line.values.insert(QStringLiteral("rating"), shown);
        emit self->m_owner.systemLine(line);
    });
}

void FeatureCalls::claimedOff(const zb::rtmp::Args& args)
{
    const CallArgs a(args);
    const auto uid = userId(a, 0);
    const auto minutes = a.integer(1);
    const auto videoOff = a.flag(2);
    if (!uid || !minutes || !videoOff)
        return;
    // Screens are told about anyone's broadcast being claimed off. What follows, the chat line and
    // the timed restart, is only for the signed-in user's own broadcast.
    emit broadcastEnded(*uid, *videoOff ? CLAIMED_OFF_VIDEO : CLAIMED_OFF_PREVIEW);
    if (!isMe(*uid))
        return;
    if (*videoOff) {
        SystemLine line;
        line.text = FMSResponse::text(QStringLiteral("claims_someone_claimed_on_you"));
        emit m_owner.systemLine(line);
    }
    // A time already past restarts after the two minutes' grace.
    m_claimTimeout.stop();
    // Ten minutes give (10 + 2) * 60000 = 720000 ms, and -5 is raised to 0 and gives 120000 ms.
    // The cast to qint64 comes before the addition, so a very large minute count does not overflow
    // an int. A newer claim replaces the pending restart.
    m_claimTimeout.start((qint64(std::max(*minutes, 0)) + 2) * MINUTE_MS);
}

void FeatureCalls::restartOwnBroadcast()
{
    // Room and camera are checked when the timer fires, not when the claim came in, so nothing
    // restarts if the user has stopped broadcasting or the camera delivers no frames by then.
    const QString room = runHook(sv().broadcastingInRoomNow).value_or(QString());
    const double fps = runHook(sv().cameraFrameRate).value_or(0);
    if (!room.isEmpty() && fps != 0 && !std::isnan(fps))
        emit ownBroadcastRestartDue(room);
}

void FeatureCalls::deleteAvatar(const zb::rtmp::Args& args)
{
    const auto uid = userId(CallArgs(args), 0);
    if (!uid)
        return;
    const UserPtr user = PoolUsers::getUser(*uid);
    if (!user)
        return;
    // Both pictures are cleared before the signal, so that a view refreshing in response reads the
    // empty values.
    user->setPhoto(QString());
    user->setAvatar(QString());
    emit userPicturesStale(*uid);
}

void FeatureCalls::vipSupportAdded(const zb::rtmp::Args& args)
{
    if (!CallArgs(args).flag(0).value_or(false))
        return;
    // The call carries no price; the cost comes from the local settings and goes through spend(),
    // which also adds experience.
    spend(double(Settings::vipSupportCost.get()));
    My::clearSessionSO();
}

// ---- the moderators' claims poll ----

void FeatureCalls::getAllClaims()
{
    // Stopping the timer first keeps a poll started by hand or by the server from being followed
    // by the one already scheduled. With the connection down the method returns without starting
    // the timer, and polling rests until something calls it again.
    m_claimsTim.stop();
    if (!FMSRequest::checkConnection())
        return;
    // Each poll takes a new number, and only the reply to the latest one counts. If poll 2 starts
    // while poll 1 is unanswered, reply 1 is dropped and does not start the timer, so the two
    // cannot become parallel loops.
    const quint64 request = ++m_claimsRequest;
    QPointer<FeatureCalls> self(this);
    zb::rtmp::Responder responder;
    responder.result = [self, request](const zb::amf::Value& result) {
        // A reply to a poll that a newer one replaced is not ours to act on.
        if (!self || request != self->m_claimsRequest)
            return;
        self->claimsResult(result);
        // Started after the result is handled, and also when claimsResult found nothing usable, so
        // one malformed reply does not end the poll.
        self->m_claimsTim.start(CLAIMS_POLL_MS);
    };
    responder.status = [](const zb::amf::Value&) {}; // an error reply ends the poll
    FMSRequest::call(GET_ALL_CLAIMS, responder);
}

void FeatureCalls::claimsResult(const zb::amf::Value& result)
{
    if (!result.isObject() && !result.isArray())
        return;
    const QVariantMap reply = fields::map(result.toVariant()).value_or(QVariantMap());
    if (reply.isEmpty())
        return;
    const QVariantMap claims = fields::map(reply, QStringLiteral("claims")).value_or(QVariantMap());
    const QVariantMap types = fields::map(reply, QStringLiteral("types")).value_or(QVariantMap());
    QList<PosterClaims> out;
    // The loop follows the catalogue's ids, not the reply's. A broadcaster the reply does not
    // mention still gets an entry with zero figures, which lets listeners clear old ones; ids
    // found only in the reply are left out.
    for (const QString& uid : runHook(sv().posterUserIds).value_or(QStringList())) {
        if (uid.isEmpty())
            continue;
        QVariantList entry = fields::list(claims, uid).value_or(QVariantList());
        // The single 0 stands in for a missing or empty list, so that front() below has an element
        // to read.
        if (entry.isEmpty())
            entry = {0};
        PosterClaims c;
        c.userId = uid;
        c.claimsPower = fields::integer(entry.front()).value_or(0);
        c.claimsID = entry.mid(1);
        // An entry of [5, 7, 3] gives claimsPower 5, claimsID [7, 3] and claimsNum 3, the second
        // element of what is left after the power. With fewer than two elements left the number is
        // 0.
        c.claimsNum = c.claimsID.size() > 1 ? fields::integer(c.claimsID.at(1)).value_or(0) : 0;
        c.claimsTypes = fields::map(types, uid).value_or(QVariantMap());
        out.append(c);
    }
    emit claimsArrived(out);
}

namespace {
// The poll's and the restart's timers go with the client object; the hooks and the last
// bandwidth figures go here.
const ModuleReset registered{ResetOrder::FMSRequest, [] { st() = State(); }};
} // namespace

} // namespace lumo
