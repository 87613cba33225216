/*
 * Turns the server's responseFMS messages into changes of the user's data, chat lines, banners and
 * signals for the rest of the application. The constructor registers the receiver on the owner's
 * client object; responseFMS reads the message's type, finds the method in handlers() and gives it
 * the whole map. Handlers report through signals of this class or of m_owner, and ask other parts
 * of the module through the hooks kept in sv(), with a default when no answer comes. Work that
 * ends later holds a QPointer, because this object may be gone by then.
 */
#include "module/session/ServerMessages.h"

#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/session/AccountCalls.h"
#include "module/session/CallArgs.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/users/Fields.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/UserLoader.h"
#include "module/utils/FunctionUtils.h"
#include "module/utils/Hooks.h"
#include "platform/rtmp/Connection.h"
#include "platform/store/Store.h"

#include <cmath>

#include <QLoggingCategory>
#include <QPointer>

namespace lumo {

namespace {

Q_LOGGING_CATEGORY(lcMessages, "lumo.session.messages", QtWarningMsg)

MessageServices& sv()
{
    // Created on first use, so it does not depend on the order in which static objects of
    // different source files are set up.
    static MessageServices s;
    return s;
}

// A module reset puts an empty set of hooks in place, so callbacks installed for an earlier run
// are not called until installServices brings new ones.
const ModuleReset registered{ResetOrder::FMSRequest, [] { sv() = {}; }};

// A name that goes into a picture address or names a bundle key: nothing that could leave
// its folder or carry markup.
bool isPlainName(const QString& name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (const QChar c : name) {
        // The ranges are spelled out to admit ASCII only; QChar's own letter test would also
        // accept other scripts. "vip_30" passes, while "../a" fails at its first dot.
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

// Folds a missing text and an empty one into the same answer, so callers need a single test before
// they use the value.
std::optional<QString> nonEmptyText(const QVariantMap& m, const QString& key)
{
    auto t = fields::text(m, key);
    if (!t || t->isEmpty())
        return std::nullopt;
    return t;
}

// An id the server sends as a text or a whole number.
std::optional<QString> idField(const QVariantMap& m, const QString& key)
{
    if (auto t = nonEmptyText(m, key))
        return t;
    const auto n = fields::number(m, key);
    // Finiteness is tested before the whole-number check. Below 1e15 a double holds every whole
    // number exactly and fits qint64, so 42.0 becomes "42" without loss, while 42.5 and larger
    // values give no id.
    if (n && std::isfinite(*n) && *n == std::trunc(*n) && std::abs(*n) < 1e15)
        return QString::number(qint64(*n));
    return std::nullopt;
}

// Refuses NaN and infinity along with a missing number, so prices and VIP values can go into sums,
// texts and the user's record without a further check.
std::optional<double> finiteNumber(const QVariantMap& m, const QString& key)
{
    const auto n = fields::number(m, key);
    if (!n || !std::isfinite(*n))
        return std::nullopt;
    return n;
}

using lineValue::nameLink;

QString coins(double value)
{
    return FMSResponse::formatNumber(value);
}

// Empty when there is no user. Code that compares an id with it must keep that case apart, or an
// empty id would count as the user's own.
QString myId()
{
    const UserPtr& me = My::info();
    return me ? me->iid() : QString();
}

// The name under which a line's values carry the user link; it has to match the %user% marker that
// the texts are given.
const QString kUser = QStringLiteral("user");

} // namespace

// The fines after which redirect sets the camera counter back to 0. A redirect that names no fine
// does the same; one with another fine leaves the counter as it is.
const QStringList& ServerMessages::counterResets()
{
    static const QStringList fines{QStringLiteral("porno"), QStringLiteral("drugs"),
                                   QStringLiteral("suicide"), QStringLiteral("extremism")};
    return fines;
}

ServerMessages::ServerMessages(FMSResponse& owner) : m_owner(owner)
{
    // The message has to be the first argument and an object. Anything else is logged and dropped,
    // and the server gets undefined either way.
    m_owner.client()->add(RESPONSE_FMS, [this](const zb::rtmp::Args& args) {
        if (const auto message = CallArgs(args).object(0))
            responseFMS(*message);
        else
            qCInfo(lcMessages, "responseFMS without a message object ignored");
        return zb::amf::Value::undefined();
    });
}

void ServerMessages::installServices(MessageServices services)
{
    sv() = std::move(services);
}

const MessageServices& ServerMessages::services()
{
    return sv();
}

// The name goes into the address unescaped, here and in the two methods below. The callers in
// these handlers pass a fixed name or one that isPlainName has accepted, and a new caller has to
// do likewise.
QString ServerMessages::shopPicture(const QString& name)
{
    return Settings::IMG_URL.get() + QStringLiteral("/shop/") + Settings::RESOLUTION.get() + u'/' +
           name + QStringLiteral(".png");
}

QString ServerMessages::giftPicture(const QString& giftId)
{
    return Settings::IMG_URL.get() + QStringLiteral("/presents/big/") + Settings::RESOLUTION.get() +
           u'/' + giftId + QStringLiteral(".png");
}

QString ServerMessages::stuffPicture(const QString& name)
{
    return Settings::IMG_URL.get() + QStringLiteral("/stuff/") + Settings::RESOLUTION.get() + u'/' +
           name + QStringLiteral(".png");
}

const QHash<QString, ServerMessages::Handler>& ServerMessages::handlers()
{
    // The keys are the server's own spellings and are matched exactly, so they must not be tidied
    // up. A new message type needs a method and an entry here; msgToLivingroom and msgToRoom share
    // one method.
    static const QHash<QString, Handler> table{
        {QStringLiteral("newConnected"), &ServerMessages::newConnected},
        {QStringLiteral("redirect"), &ServerMessages::redirect},
        {QStringLiteral("localBan"), &ServerMessages::localBan},
        {QStringLiteral("endLocalBan"), &ServerMessages::endLocalBan},
        {QStringLiteral("oldClient"), &ServerMessages::oldClient},
        {QStringLiteral("exitFromRoom"), &ServerMessages::exitFromRoom},
        {QStringLiteral("adminUpdatePrvw"), &ServerMessages::adminUpdatePrvw},
        {QStringLiteral("cantMsg"), &ServerMessages::cantMsg},
        {QStringLiteral("privateMsg"), &ServerMessages::privateMsg},
        {QStringLiteral("deletePostId"), &ServerMessages::deletePostId},
        {QStringLiteral("updateLocale"), &ServerMessages::updateLocale},
        {QStringLiteral("msgToLivingroom"), &ServerMessages::giftMessage},
        {QStringLiteral("msgToRoom"), &ServerMessages::giftMessage},
        {QStringLiteral("wantBeFriend"), &ServerMessages::wantBeFriend},
        {QStringLiteral("tryBunResp"), &ServerMessages::tryBunResp},
        {QStringLiteral("scssLocalBan"), &ServerMessages::scssLocalBan},
        {QStringLiteral("recivePresent"), &ServerMessages::recivePresent},
        {QStringLiteral("buyVip"), &ServerMessages::buyVip},
        {QStringLiteral("vipStatusChanged"), &ServerMessages::vipStatusChanged},
        {QStringLiteral("buyStickers"), &ServerMessages::buyStickers},
        {QStringLiteral("refreshStickers"), &ServerMessages::refreshStickers},
        {QStringLiteral("needToBuyStickers"), &ServerMessages::needToBuyStickers},
        {QStringLiteral("transaction"), &ServerMessages::transaction},
    };
    return table;
}

void ServerMessages::responseFMS(const QVariantMap& message)
{
    const auto type = fields::text(message, QStringLiteral("type"));
    if (!type) {
        qCInfo(lcMessages, "responseFMS without a type ignored");
        return;
    }
    // An unknown type is logged and ignored, so a server that sends newer messages does not
    // disturb this client.
    const auto it = handlers().constFind(*type);
    if (it == handlers().cend()) {
        qCInfo(lcMessages, "responseFMS of unknown type %s ignored", qPrintable(*type));
        return;
    }
    (this->*it.value())(message);
}

void ServerMessages::line(const QString& text, const QVariantMap& values, const QString& senderId)
{
    // The values are given by position, so they depend on the order of SystemLine's fields. The
    // first and the last stay empty: these lines carry no link actions.
    emit m_owner.systemLine({QString(), text, values, senderId, {}});
}

void ServerMessages::promoOffersLater()
{
    // The offers wait for PROMO_DELAY_MS under one named key, which gifts, VIP purchases and
    // payments share. The pointer is tested when the delay is over, as this object may have been
    // destroyed meanwhile.
    FunctionUtils::callLater(
        FunctionUtils::Key::named(QStringLiteral("Tipser.showPromoOffers")),
        [self = QPointer<ServerMessages>(this)] {
            if (self)
                emit self->m_owner.promoOffersDue();
        },
        PROMO_DELAY_MS);
}

void ServerMessages::updateCoinsAndExp(int coinsValue, int experience)
{
    m_owner.account().updateCoinsAndExp(coinsValue, experience);
}

// ---- session control ----

void ServerMessages::newConnected(const QVariantMap&)
{
    // The permission is withdrawn and the line and signals go out at once, while both connections
    // are still open; only the closing waits for the event loop.
    FMSRequest::setAllowRec(false);
    line(FMSResponse::text(QStringLiteral("another_connection")));
    emit connectedElsewhere();
    emit roomExitDue();
    // Closed from the loop, not from inside the connection's own call dispatch.
    QMetaObject::invokeMethod(
        this,
        [] {
            // The session may have ended between queueing and this run, so it is asked again.
            // Since this object is the call's context, Qt drops the call if the object is
            // destroyed first.
            if (!FMSRequest::started())
                return;
            FMSRequest::nc().close();
            FMSRequest::liveNc().close();
        },
        Qt::QueuedConnection);
}

void ServerMessages::redirect(const QVariantMap& m)
{
    const auto fine = nonEmptyText(m, QStringLiteral("fine"));
    const QString guestId = nonEmptyText(m, QStringLiteral("iid")).value_or(QString());
    // Two cases reach the counter: no fine at all, or one listed in counterResets. The first only
    // sets it to 0, the second reports its value beforehand.
    if (!fine || counterResets().contains(*fine)) {
        // A store that cannot be opened is skipped; the page still opens.
        if (const auto store = zb::store::Store::open(TIME_ON_CAM)) {
            if (fine) {
                auto seconds = fields::number(store->value(TIME_ON_CAM));
                // NaN fails every comparison and would be reported as a value, so it is treated
                // like a missing counter: label "more" with the number 0.
                if (seconds && std::isnan(*seconds))
                    seconds.reset();
                QString label = QStringLiteral("more");
                // The limits are exclusive and tested from the lowest up: 99 gives "under_100",
                // 100 gives "under_200", 499 gives "under_500" and 500 stays at "more".
                if (seconds && *seconds < 100)
                    label = QStringLiteral("under_100");
                else if (seconds && *seconds < 200)
                    label = QStringLiteral("under_200");
                else if (seconds && *seconds < 500)
                    label = QStringLiteral("under_500");
                // The old value has to be read and reported before the counter is overwritten
                // below.
                emit m_owner.analyticsEvent(QStringLiteral("fine"), *fine, label,
                                            seconds.value_or(0));
            }
            if (!store->setValue(TIME_ON_CAM, 0))
                qCWarning(lcMessages, "the camera counter could not be saved");
        }
    }
    // The hook answers true when it has dealt with the fine itself. With false or no answer the
    // penalty page is asked for; fineOpenedChanged follows in both cases.
    if (!runHook(sv().fineOpened).value_or(false))
        emit penaltyPageDue(guestId);
    emit m_owner.fineOpenedChanged(true);
}

void ServerMessages::localBan(const QVariantMap&)
{
    // A guest has no account to sign out of, so he only gets localBanned. For others the sign-out
    // is asked for first.
    const UserPtr& me = My::info();
    if (me && !me->isGuest())
        emit signOutDue();
    emit localBanned();
}

void ServerMessages::endLocalBan(const QVariantMap&)
{
    // Listeners hear that the ban is over before the new connection is started, so they can leave
    // the banned state first.
    emit localBanEnded();
    FMSRequest::connectFMS();
}

void ServerMessages::oldClient(const QVariantMap& m)
{
    const int generation = fields::integer(m, QStringLiteral("newGenShowerAndroid")).value_or(0);
    // The empty user is put in place before signedOut goes out, so whoever reads My::info() in
    // answer to the signal no longer finds the old one.
    My::setInfo(PoolUsers::getUserOrEmptyModel(QStringLiteral("n")));
    emit m_owner.signedOut();
    emit m_owner.progressDone();
    // Only a number above AIR_SHOWER_VERSION reports the client as outdated; an equal or lower one
    // asks the launcher for UPDATE_APP instead. A missing number was read as 0.
    if (AIR_SHOWER_VERSION < generation)
        emit clientOutdated(generation);
    else
        emit m_owner.launcherEvent(UPDATE_APP);
}

// ---- rooms and broadcasts ----

void ServerMessages::exitFromRoom(const QVariantMap& m)
{
    const auto to = nonEmptyText(m, QStringLiteral("toRoom"));
    if (!to)
        return;
    // The message counts only for the room the user is in now. As the target is not empty here, a
    // missing answer from the hook, read as an empty id, cannot match it.
    if (*to == runHook(FMSResponse::services().roomId).value_or(QString()))
        emit roomExitDue();
}

void ServerMessages::adminUpdatePrvw(const QVariantMap& m)
{
    const auto blocked = fields::list(m, QStringLiteral("blocked"));
    if (!blocked)
        return;
    // Read whole before anything ends, so a bad entry ends nothing.
    struct Entry {
        QString uid;
        bool child;
    };
    QList<Entry> entries;
    for (const QVariant& v : *blocked) {
        const auto entry = fields::map(v);
        if (!entry) {
            qCInfo(lcMessages, "adminUpdatePrvw with a malformed entry ignored");
            return;
        }
        // An entry that carries both keys counts as child, because that one is tried first. Ids
        // may come as text or as whole numbers.
        if (const auto child = idField(*entry, QStringLiteral("child")))
            entries.append({*child, true});
        else if (const auto block = idField(*entry, QStringLiteral("block")))
            entries.append({*block, false});
        else {
            qCInfo(lcMessages, "adminUpdatePrvw with a malformed entry ignored");
            return;
        }
    }
    for (const Entry& e : entries) {
        if (e.child) {
            emit broadcastFinished(e.uid, QStringLiteral("child"));
            continue;
        }
        // The hook is asked before broadcastFinished goes out, since listeners to that signal may
        // take the broadcast out of the room. The chat line is for viewers in the room; the signal
        // goes out for every blocked broadcast.
        if (runHook(sv().broadcastInRoom, e.uid).value_or(false))
            line(FMSResponse::text(QStringLiteral("broadcast_closed_by_moderator")));
        emit broadcastFinished(e.uid, QStringLiteral("ban"));
    }
}

// ---- chat ----

void ServerMessages::cantMsg(const QVariantMap&)
{
    line(FMSResponse::text(QStringLiteral("banned_cant_send_msg")));
}

// The result field selects one of three cases: a ban notice, the new balance after a message was
// sent, or a message received, whose record is passed on as it came. Other results are ignored.
void ServerMessages::privateMsg(const QVariantMap& m)
{
    const QString result = fields::text(m, QStringLiteral("result")).value_or(QString());
    if (result == QLatin1String("buned")) {
        line(FMSResponse::text(QStringLiteral("banned_cant_send_private_msg")));
    } else if (result == QLatin1String("scss")) {
        const auto c = fields::integer(m, QStringLiteral("coins"));
        const auto e = fields::integer(m, QStringLiteral("experience"));
        // Both numbers are needed, as they are updated together; with one missing the old balance
        // stays until a later message.
        if (c && e)
            updateCoinsAndExp(*c, *e);
    } else if (result == QLatin1String("getPrivateMsg")) {
        if (const auto record = fields::map(m, QStringLiteral("msg")))
            emit chatLineArrived(*record, ALL_CHAT);
    }
}

void ServerMessages::deletePostId(const QVariantMap& m)
{
    // A number 17 and a text "17" give the same id, so listeners need to compare texts only.
    if (const auto id = idField(m, QStringLiteral("postId")))
        emit postDeleted(*id);
}

void ServerMessages::updateLocale(const QVariantMap& m)
{
    if (const auto history = fields::list(m, QStringLiteral("livingroomHistory")))
        emit mainHistoryDue(*history);
}

void ServerMessages::giftMessage(const QVariantMap& m)
{
    // Each missing level becomes an empty map, so the lookups can be chained without checks; a gap
    // shows up at the latest in the test of the three ids.
    const QVariantMap last = fields::map(m, QStringLiteral("lastMsg")).value_or(QVariantMap());
    if (fields::text(last, QStringLiteral("typeOfMsg")) != QStringLiteral("presentAdd"))
        return; // chat lines come on the chats' shared objects
    const QVariantMap body = fields::map(last, QStringLiteral("msg")).value_or(QVariantMap());
    const QVariantMap present =
        fields::map(body, QStringLiteral("newPresent")).value_or(QVariantMap());
    const auto from = nonEmptyText(body, QStringLiteral("fromUid"));
    const auto to = nonEmptyText(body, QStringLiteral("toUid"));
    const auto id = idField(present, QStringLiteral("id"));
    // The gift id becomes part of a picture address and therefore has to be a plain name; the user
    // ids only have to be present.
    if (!from || !to || !id || !isPlainName(*id)) {
        qCInfo(lcMessages, "gift line with malformed fields ignored");
        return;
    }
    GiftLine gift;
    gift.giftId = *id;
    gift.fromId = *from;
    gift.toId = *to;
    const QVariant date = present.value(QStringLiteral("date"));
    // The date is kept in the form it was sent, number or text. Another kind of value leaves it
    // unset, and the gift is still shown.
    if (fields::number(date) || fields::text(date))
        gift.date = date;
    gift.message = fields::text(present, QStringLiteral("msg")).value_or(QString());

    QPointer<ServerMessages> self(this);
    // Picture and users are loaded one after the other, and the line is built only when both steps
    // have ended. A picture that cannot be had does not stop it: the line then carries an empty
    // image.
    FMSResponse::loadPicture(giftPicture(gift.giftId), [self, gift](std::optional<QImage> picture) {
        if (!self)
            return;
        UserLoader::loadUsers(
            QStringList{gift.fromId, gift.toId},
            [self, gift, picture](const UserLoader::UsersMap& users) mutable {
                if (!self)
                    return;
                // Read now and not when the message came, because another user may have signed in
                // while the picture and the users were loading.
                const QString me = myId();
                // For the signed-in user the live My::info() object is taken instead of the loaded
                // one, so the showcase signal names the object the module works with.
                const UserPtr recipient =
                    gift.toId == me && !me.isEmpty() ? My::info() : users.value(gift.toId);
                if (recipient) {
                    // The key contains the recipient's id, so delayed calls for different
                    // recipients stay apart.
                    FunctionUtils::callLater(
                        FunctionUtils::Key::named(QStringLiteral("GiftManager.validateShowcase:") +
                                                  gift.toId),
                        [self, recipient] {
                            if (self)
                                emit self->showcaseStale(recipient);
                        },
                        SHOWCASE_DELAY_MS);
                }
                gift.picture = picture.value_or(QImage());
                const QVariantMap presentValue{{QStringLiteral("present"), gift.giftId}};
                // The text without a recipient is chosen when he is not among the loaded users, or
                // when the signed-in user is both sender and recipient. In other cases both are
                // named.
                const bool toHimself = !users.value(gift.toId) ||
                                       (gift.fromId == me && gift.toId == me && !me.isEmpty());
                if (toHimself) {
                    gift.line = {QString(),
                                 FMSResponse::text(QStringLiteral("user_send_present_to_himself")),
                                 {{QStringLiteral("from"), nameLink(gift.fromId)},
                                  {QStringLiteral("present"), presentValue}},
                                 gift.fromId,
                                 {}};
                } else {
                    gift.line = {QString(),
                                 FMSResponse::text(QStringLiteral("user_send_present_to_user")),
                                 {{QStringLiteral("from"), nameLink(gift.fromId)},
                                  {QStringLiteral("to"), nameLink(gift.toId, false)},
                                  {QStringLiteral("present"), presentValue}},
                                 gift.fromId,
                                 {}};
                }
                emit self->giftLine(gift);
            });
    });
}

// ---- follows and bans ----

void ServerMessages::wantBeFriend(const QVariantMap& m)
{
    const auto iid = nonEmptyText(m, QStringLiteral("iid"));
    // Only the latest follower is remembered: A followed by A is announced once, while A, B, A is
    // announced three times.
    if (!iid || *iid == m_owner.lastoneSubscribed())
        return;
    m_owner.setLastoneSubscribed(*iid);
    // This signal does not wait for the user's data. The chat line and fanMarked come later, and
    // only if the user could be loaded, because the wording depends on his sex.
    emit followerArrived(*iid);
    UserLoader::load(*iid, [self = QPointer<ServerMessages>(this), id = *iid](const UserPtr& u) {
        if (!self || !u)
            return;
        const QString key = u->sex() ? QStringLiteral("is_following_you")
                                     : QStringLiteral("is_following_you_female");
        // The text is given the marker %user% as its argument, and the value under kUser supplies
        // the link that takes the marker's place in the chat.
        self->line(FMSResponse::text(key, {QStringLiteral("%user%")}), {{kUser, nameLink(id)}}, id);
        emit self->fanMarked(id);
    });
}

void ServerMessages::tryBunResp(const QVariantMap& m)
{
    const QString resp = fields::text(m, QStringLiteral("resp")).value_or(QString());
    QString text;
    if (resp == QLatin1String("nowBunn")) {
        text = FMSResponse::text(QStringLiteral("aplredy_baned"));
    } else if (resp == QLatin1String("scssBun")) {
        const auto cost = finiteNumber(m, QStringLiteral("realCost"));
        const auto c = fields::integer(m, QStringLiteral("coins"));
        const auto e = fields::integer(m, QStringLiteral("experience"));
        // All three numbers are checked before anything is said or changed, so a broken message
        // neither announces a ban nor touches the balance.
        if (!cost || !c || !e) {
            qCInfo(lcMessages, "tryBunResp scssBun with malformed fields ignored");
            return;
        }
        // The text names the cost and the experience earned for it: a realCost of 50 with a
        // multiplier of 2 gives 50 and 100.
        text = FMSResponse::text(QStringLiteral("successfully_banned"),
                                 {coins(*cost), coins(*cost * Settings::expMultiplier.get())});
        if (fields::truth(m, QStringLiteral("discount")))
            text += u' ' + FMSResponse::text(
                               QStringLiteral("discount_for_ban_user_from_yours_translation"));
        updateCoinsAndExp(*c, *e);
    } else if (resp == QLatin1String("itsAdmin")) {
        text = FMSResponse::text(QStringLiteral("you_cant_ban_moderator"));
    } else if (resp == QLatin1String("noMoney")) {
        text = FMSResponse::text(QStringLiteral("not_enough_coins_for_ban"));
    } else if (resp == QLatin1String("cantBun")) {
        text = FMSResponse::text(QStringLiteral("you_cant_ban_users_when_you_in_ban"));
    } else {
        // An unknown answer leaves no text to show, so no empty line is posted.
        return;
    }
    // m_msg holds the text only while the line is being sent and is empty again afterwards.
    m_msg = text;
    line(m_msg);
    m_msg.clear();
}

void ServerMessages::scssLocalBan(const QVariantMap& m)
{
    const auto iid = nonEmptyText(m, QStringLiteral("iid"));
    if (!iid)
        return;
    // The notice appears once the user has been loaded; if that fails, nothing is said. Unlike the
    // line about a new follower, it carries no sender id.
    UserLoader::load(*iid, [self = QPointer<ServerMessages>(this), id = *iid](const UserPtr& u) {
        if (!self || !u)
            return;
        self->line(FMSResponse::text(QStringLiteral("successfully_local_banned"),
                                     {QStringLiteral("%user%")}),
                   {{kUser, nameLink(id)}});
    });
}

// ---- gifts, VIP, stickers and coins ----

void ServerMessages::recivePresent(const QVariantMap& m)
{
    const QVariantMap present =
        fields::map(m, QStringLiteral("newPresent")).value_or(QVariantMap());
    const auto from = nonEmptyText(present, QStringLiteral("fromId"));
    const auto id = idField(present, QStringLiteral("id"));
    if (!from || !id) {
        qCInfo(lcMessages, "recivePresent with malformed fields ignored");
        return;
    }
    // The gift is put together from checked fields instead of taking over the server's map, so
    // nothing else from the message enters the user's list.
    QVariantMap gift{{QStringLiteral("fromId"), *from}, {QStringLiteral("id"), *id}};
    const QVariant date = present.value(QStringLiteral("date"));
    if (fields::number(date) || fields::text(date))
        gift.insert(QStringLiteral("date"), date);
    gift.insert(QStringLiteral("msg"),
                fields::text(present, QStringLiteral("msg")).value_or(QString()));
    // The loaded user is not looked at: the gift is filed even when loading gave none, but not
    // before the attempt has ended.
    UserLoader::load(*from, [self = QPointer<ServerMessages>(this), gift](const UserPtr&) mutable {
        if (!self)
            return;
        // The recipient is whoever is signed in at this moment, not when the message came.
        gift.insert(QStringLiteral("toId"), myId());
        QVariantList presents = My::presents();
        // New gifts go to the front of the list. The showcase is checked after the list has been
        // set, and its signal follows last.
        presents.prepend(gift);
        My::setPresents(presents);
        if (const UserPtr& me = My::info()) {
            me->validateShowcase();
            emit self->showcaseStale(me);
        }
        self->promoOffersLater();
        emit self->m_owner.registerFullAccountDue();
    });
}

void ServerMessages::buyVip(const QVariantMap& m)
{
    if (fields::truth(m, QStringLiteral("scss"))) {
        const auto vip = finiteNumber(m, QStringLiteral("vip"));
        const auto cost = finiteNumber(m, QStringLiteral("vip_cost"));
        const auto c = fields::integer(m, QStringLiteral("coins"));
        const auto e = fields::integer(m, QStringLiteral("experience"));
        // A success with a field missing changes nothing and ends here, so it does not reach
        // registerFullAccountDue, which otherwise follows both success and refusal.
        if (!vip || !cost || !c || !e) {
            qCInfo(lcMessages, "buyVip with malformed fields ignored");
            return;
        }
        if (const UserPtr& me = My::info())
            me->setVip(*vip);
        updateCoinsAndExp(*c, *e);
        // Open overlays are asked to close before the banner is sent, so they are not left over
        // from the purchase.
        emit overlaysCloseDue();
        BannerRequest banner;
        // Cost and earned experience fill the text in this order: a vip_cost of 100 with a
        // multiplier of 1.5 gives 100 and 150.
        banner.text =
            FMSResponse::text(QStringLiteral("successful_purchase_vip"),
                              {coins(*cost), coins(*cost * Settings::expMultiplier.get())});
        banner.title = FMSResponse::text(QStringLiteral("successful_purchase_vip_30"));
        banner.pictureUrl = shopPicture(QStringLiteral("vip"));
        emit m_owner.banner(banner);
        emit m_owner.analyticsEvent(QStringLiteral("vip"), QStringLiteral("buy"),
                                    QStringLiteral("month"), *cost);
        promoOffersLater();
    } else {
        // A refused purchase leads to the coin shop; the text tells it where the request came
        // from.
        emit coinsShopDue(QStringLiteral("buy-vip-no-success"));
    }
    emit m_owner.registerFullAccountDue();
}

void ServerMessages::vipStatusChanged(const QVariantMap& m)
{
    // Sets the new status without banner or balance, as the message reports a change and not a
    // purchase. A message without a finite number leaves the old status.
    const auto vip = finiteNumber(m, QStringLiteral("vip"));
    if (!vip)
        return;
    if (const UserPtr& me = My::info())
        me->setVip(*vip);
}

void ServerMessages::buyStickers(const QVariantMap& m)
{
    const auto c = fields::integer(m, QStringLiteral("coins"));
    // The balance is the one field that every kind of answer must carry; the others are read now
    // but demanded only for a success.
    if (!c) {
        qCInfo(lcMessages, "buyStickers without coins ignored");
        return;
    }
    const QString buyType = fields::text(m, QStringLiteral("buyType")).value_or(QString());
    const bool success = buyType == QLatin1String("scss");
    const auto e = fields::integer(m, QStringLiteral("experience"));
    const auto stickers = fields::map(m, QStringLiteral("stickers"));
    const QVariantMap pack = fields::map(m, QStringLiteral("psckInfo")).value_or(QVariantMap());
    const auto num = fields::integer(pack, QStringLiteral("num"));
    const auto packName = nonEmptyText(pack, QStringLiteral("packName"));
    const auto price = finiteNumber(pack, QStringLiteral("price"));
    // The pack's name is used as a text key and in a picture address, hence the plain-name test.
    // After this check the optionals may be read without another one in the success branch.
    if (success && (!e || !stickers || !num || !packName || !isPlainName(*packName) || !price)) {
        qCInfo(lcMessages, "buyStickers with malformed fields ignored");
        return;
    }
    // The balance is taken over even for a buyType that is neither "scss" nor "noMoney"; such an
    // answer has no further effect and returns below.
    My::setCoins(*c);
    if (success) {
        updateCoinsAndExp(*c, *e);
        emit m_owner.stickersArrived(*stickers);
        const QString name = FMSResponse::text(*packName);
        BannerRequest banner;
        // The four arguments are the number of stickers, the quoted pack name, the price and the
        // experience earned; their order has to fit the text's placeholders.
        banner.text = FMSResponse::text(QStringLiteral("buy_stickers_success"),
                                        {QString::number(*num), u'"' + name + u'"', coins(*price),
                                         coins(*price * Settings::expMultiplier.get())});
        banner.title = name;
        banner.pictureUrl = shopPicture(*packName);
        emit m_owner.banner(banner);
        emit m_owner.analyticsEvent(QStringLiteral("stickers"), QStringLiteral("buy"), *packName,
                                    *price);
    } else if (buyType == QLatin1String("noMoney")) {
        line(FMSResponse::text(QStringLiteral("not_enough_coins_for_stickers")));
    } else {
        return;
    }
    emit m_owner.registerFullAccountDue();
}

void ServerMessages::refreshStickers(const QVariantMap& m)
{
    if (const auto stickers = fields::map(m, QStringLiteral("stickers")))
        emit m_owner.stickersArrived(*stickers);
}

void ServerMessages::needToBuyStickers(const QVariantMap& m)
{
    const auto pack = nonEmptyText(m, QStringLiteral("stickersPack"));
    if (!pack || !isPlainName(*pack)) {
        qCInfo(lcMessages, "needToBuyStickers with a malformed pack ignored");
        return;
    }
    BannerRequest banner;
    banner.text =
        FMSResponse::text(QStringLiteral("need_to_buy_stickers_body"), {FMSResponse::text(*pack)});
    // The hook's own result is optional and runHook wraps it in another, so value_or folds "no
    // hook answer" and "no picture" into one case. The banner then goes out without a picture.
    if (const auto picture =
            runHook(sv().cachedPicture, stuffPicture(*pack)).value_or(std::nullopt))
        banner.picture = *picture;
    emit m_owner.banner(banner);
}

void ServerMessages::transaction(const QVariantMap& m)
{
    // The details sit one level down, under "update". If that map is missing, the type is empty
    // and the method ends without effect.
    const QVariantMap update = fields::map(m, QStringLiteral("update")).value_or(QVariantMap());
    const QString type = fields::text(update, QStringLiteral("type")).value_or(QString());
    if (type == QLatin1String("payment")) {
        const auto c = fields::integer(update, QStringLiteral("coins"));
        const auto price = finiteNumber(update, QStringLiteral("price"));
        if (!c || !price) {
            qCInfo(lcMessages, "transaction payment with malformed fields ignored");
            return;
        }
        // The map is copied, extended and written back whole, so the other entries survive.
        // Listeners are told after the setting has changed.
        QVariantMap actions = Settings::actionsForExp.get();
        actions.insert(QStringLiteral("newcomerBonus"), true);
        Settings::actionsForExp = actions;
        emit m_owner.actionsForExpChanged(actions);
        My::setCoins(*c);
        My::setSessionSO(FMSRequest::session());
        const QString text = FMSResponse::text(QStringLiteral("successful_pay"), {coins(*price)});
        line(text);
        promoOffersLater();
        // Two layers of optional are unfolded here: no answer from the hook and no chosen pack
        // both end as an empty name.
        QString pack = runHook(sv().chosenCoinPack).value_or(std::nullopt).value_or(QString());
        // An empty name is not a plain one either, so this single test also covers the case that
        // no pack was chosen.
        if (!isPlainName(pack))
            pack = DEFAULT_COIN_PACK;
        BannerRequest banner;
        banner.text = text;
        banner.title = coins(*price);
        banner.pictureUrl = shopPicture(pack);
        emit m_owner.banner(banner);
    } else if (type == QLatin1String("subscriptions")) {
        const auto vip = finiteNumber(update, QStringLiteral("vip"));
        // Checked before the success line is posted, so a message without a usable VIP value
        // announces nothing.
        if (!vip) {
            qCInfo(lcMessages, "transaction subscriptions without vip ignored");
            return;
        }
        const QString text = FMSResponse::text(QStringLiteral("success_vip_buy_head"));
        line(text);
        if (const UserPtr& me = My::info())
            me->setVip(*vip);
        emit overlaysCloseDue();
        BannerRequest banner;
        banner.text = text;
        banner.title = QStringLiteral("VIP");
        banner.pictureUrl = shopPicture(QStringLiteral("vip"));
        emit m_owner.banner(banner);
    } else {
        // Other types leave before registerFullAccountDue, which is meant for completed payments
        // and subscriptions.
        return;
    }
    emit m_owner.registerFullAccountDue();
}

} // namespace lumo
