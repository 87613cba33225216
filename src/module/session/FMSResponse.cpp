/*
 * Answers the server's start-up and log-in calls on the main connection. The constructor registers
 * handlers on the client object, which turn the first argument into a record and drop the call if
 * that fails. connectedToAms() resets per-connection state and rejoins the current room;
 * loginned() installs the signed-in user step by step. Both write session and user state directly
 * and announce the rest as signals, whose order matters because a directly connected slot sees
 * just the state set so far. Other server calls are left to four helper objects owned here.
 */
#include "module/session/FMSResponse.h"

#include "module/channels/ChatSO.h"
#include "module/channels/MySO.h"
#include "module/core/Settings.h"
#include "module/session/AccountCalls.h"
#include "module/session/CardCalls.h"
#include "module/session/FMSRequest.h"
#include "module/session/FeatureCalls.h"
#include "module/session/GeoLookup.h"
#include "module/session/ServerMessages.h"
#include "module/users/Fields.h"
#include "module/users/My.h"
#include "module/users/Online.h"
#include "module/users/PoolUsers.h"
#include "module/users/Server.h"
#include "module/users/User.h"
#include "module/utils/FunctionUtils.h"
#include "module/utils/Hooks.h"
#include "platform/store/Store.h"

#include <QPointer>

namespace lumo {

namespace {

ResponseServices& sv()
{
    static ResponseServices s;
    return s;
}

// The first argument as a record; anything else is no call at all.
std::optional<QVariantMap> record(const zb::rtmp::Args& args)
{
    if (args.empty())
        return std::nullopt;
    return fields::map(args.front().toVariant());
}

// Social pictures on the maker's own hosts are not taken over.
bool foreignPicture(const QString& url)
{
    // The comparison is case-sensitive and covers the whole address, not only the host. An empty
    // address counts as no picture.
    return !url.isEmpty() && !url.contains(QLatin1String("quellor"));
}

} // namespace

const QStringList& FMSResponse::moderatorRooms()
{
    static const QStringList rooms{QStringLiteral("ar"), QStringLiteral("en"), QStringLiteral("ru"),
                                   QStringLiteral("as")};
    return rooms;
}

FMSResponse::FMSResponse()
{
    m_informer.setSingleShot(true);
    // The key is read at the timeout, not when the timer is armed, so the signal carries the key
    // of the latest connect.
    QObject::connect(&m_informer, &zb::time::Timer::timeout, this,
                     [this] { emit informerDue(m_informerKey); });
    // An unreadable record skips the work, but the server still gets its undefined answer.
    m_client.add(QStringLiteral("connectedToAms"), [this](const zb::rtmp::Args& args) {
        if (auto data = record(args))
            connectedToAms(*data);
        return zb::amf::Value::undefined();
    });
    m_client.add(QStringLiteral("loginned"), [this](const zb::rtmp::Args& args) {
        if (auto data = record(args))
            loginned(*data);
        return zb::amf::Value::undefined();
    });
    // The main server's side of the bandwidth measuring: answered, never used (the stream
    // connection measures).
    m_client.add(QStringLiteral("onBWCheck"),
                 [](const zb::rtmp::Args&) { return zb::amf::Value::integer(0); });
    m_client.add(QStringLiteral("onBWDone"),
                 [](const zb::rtmp::Args&) { return zb::amf::Value::undefined(); });
    m_client.add(QStringLiteral("close"),
                 [](const zb::rtmp::Args&) { return zb::amf::Value::undefined(); });
    // The helpers come last because they receive this object while it is being built; CardCalls
    // registers its calls on m_client, which must exist by then.
    m_account = std::make_unique<AccountCalls>(*this);
    m_cards = std::make_unique<CardCalls>(*this);
    m_features = std::make_unique<FeatureCalls>(*this);
    m_messages = std::make_unique<ServerMessages>(*this);
}

// Defined here, where the helper classes are complete; the header only declares them, and
// unique_ptr cannot delete an incomplete type.
FMSResponse::~FMSResponse() = default;

QString FMSResponse::text(const QString& key, const QStringList& params)
{
    // Without the hook the parameters are dropped and the bare key is shown.
    return runHook(sv().getString, key, params).value_or(key);
}

QString FMSResponse::formatNumber(double value)
{
    // The fallback rounds to whole digits without grouping: 1234.6 becomes "1235".
    return runHook(sv().numFormat, value).value_or(QString::number(value, 'f', 0));
}

void FMSResponse::loadPicture(const QString& url, std::function<void(std::optional<QImage>)> done)
{
    if (!sv().loadPicture) {
        // The callback runs before this function returns when no loader is installed, so callers
        // must be ready for it at once.
        done(std::nullopt);
        return;
    }
    runHook(sv().loadPicture, url, std::move(done));
}

void FMSResponse::installServices(ResponseServices services)
{
    sv() = std::move(services);
}
const ResponseServices& FMSResponse::services()
{
    return sv();
}

void FMSResponse::connectedToAms(const QVariantMap& data)
{
    emit filtersReset(std::nullopt);
    // The server's clock is set before the signals that follow, so their direct slots already read
    // the new time.
    if (const auto time = fields::number(data, QStringLiteral("getTime")))
        Server::setTime(*time);
    emit camsArrived(data.value(QStringLiteral("roomOnMain")));
    // Missing records go out as empty maps, so these signals fire on every connect.
    emit cardsArrived(fields::map(data, QStringLiteral("cards")).value_or(QVariantMap()));
    emit buffsArrived(fields::map(data, QStringLiteral("buffs")).value_or(QVariantMap()),
                      fields::map(data, QStringLiteral("globalBuffs")).value_or(QVariantMap()));
    emit childLockChanged(false);
    emit stickersArrived(QVariantMap());
    // Once per object: a reconnect comes through here again, and a log-in also clears the flag.
    if (m_firstLogin)
        emit launcherEvent(INIT_APP);
    m_firstLogin = false;
    // A reconnect has closed the room channels, so a user still in a room is joined again, both to
    // its channel and on the server.
    const QString room = runHook(sv().roomId).value_or(QString());
    if (!room.isEmpty()) {
        ChatSO::connect(room);
        FMSRequest::call(GO_IN_ROOM, {}, {room});
    }
    m_informer.stop();
    m_informerKey = fields::text(data, QStringLiteral("informerKey"));
    // An empty key counts as none. A key such as "abc" gives the 5000 ms delay, while an empty or
    // missing one gives 15000 ms.
    if (m_informerKey && m_informerKey->isEmpty())
        m_informerKey.reset();
    m_informer.start(m_informerKey ? INFORMER_KEY_DELAY_MS : INFORMER_DELAY_MS);
    // The object may be gone when the 30 seconds are over, since FMSRequest::reset() destroys it;
    // the guarded pointer then turns the callback into nothing.
    FunctionUtils::callLater(
        FunctionUtils::Key::named(QStringLiteral("Tipser.rememberAuth")),
        [self = QPointer<FMSResponse>(this)] {
            if (self)
                emit self->rememberAuthDue();
        },
        REMEMBER_AUTH_DELAY_MS);
}

void FMSResponse::loginned(const QVariantMap& data)
{
    const QVariantMap userInfo =
        fields::map(data, QStringLiteral("userInfo")).value_or(QVariantMap());
    const QString iid = fields::text(userInfo, QStringLiteral("iid")).value_or(QString());
    if (iid.isEmpty())
        return; // no account to install
    // A store that cannot be opened is skipped; the log-in goes on.
    My::setLso(zb::store::Store::open(iid));
    emit userStoresOpened(iid);
    // Filters come from the user's own store, opened just above; without a store they are reset to
    // none.
    emit filtersReset(My::lso() ? fields::map(My::lso()->value(QStringLiteral("filters")))
                                : std::optional<QVariantMap>());
    emit tutorialPreloadDue();
    m_firstLogin = false;
    const int multiplier = fields::integer(data, QStringLiteral("expMultiplier")).value_or(0);
    // Zero or missing becomes 1, since the factor is multiplied into the experience shown for a
    // gift and zero would wipe it out.
    Settings::expMultiplier = multiplier == 0 ? 1 : multiplier;
    emit childLockChanged(fields::truth(data, QStringLiteral("childLock")));
    emit fineOpenedChanged(false);
    const QString admin = fields::text(data, QStringLiteral("admin")).value_or(QString());
    // "s" sets both flags, "r" only the first, and anything else clears both, so rights of an
    // earlier log-in do not linger.
    My::setAdmin(admin == QLatin1String("s") || admin == QLatin1String("r"));
    My::setSuperAdmin(admin == QLatin1String("s"));
    if (My::admin()) {
        for (const QString& room : moderatorRooms())
            ChatSO::connect(room, false);
        emit claimsPollDue();
    }
    // The result can be null, so the steps on the user object are guarded while the rest of the
    // log-in continues.
    UserPtr me = User::createFromGAE(userInfo, iid, true);
    My::setInfo(me);
    if (me) {
        // At most one picture is announced: the photo comes first, and the avatar counts only when
        // it differs from the name.
        if (foreignPicture(me->photo()))
            emit socialPhotoFound(me->photo());
        else if (foreignPicture(me->avatar()) && me->avatar() != me->name())
            emit socialPhotoFound(me->avatar());
        PoolUsers::addUser(me);
        me->setOnline(true);
    }
    My::setCoins(fields::integer(userInfo, QStringLiteral("coins")).value_or(0));
    Online::addOnline(iid);
    My::setEnergy(fields::integer(userInfo, QStringLiteral("energy")).value_or(0));
    // User, coins and energy are in place by now, so slots of this signal can read them from My.
    emit authSucceeded();
    const QString& session = FMSRequest::session();
    My::loadedFriendsList(fields::list(data, QStringLiteral("friends")).value_or(QVariantList()),
                          session);
    emit ownBuffsDue();
    emit stickersArrived(fields::map(userInfo, QStringLiteral("stickers")).value_or(QVariantMap()));
    My::setCards(fields::map(userInfo, QStringLiteral("cards")).value_or(QVariantMap()));
    // Only ever switched on here; an answer without the field leaves the earlier value.
    if (fields::truth(data, QStringLiteral("newcomerPromo")))
        My::setNewcomerPromo(true);
    emit stickersApplied();
    My::setPromisedPayment(fields::number(userInfo, QStringLiteral("credit_limit")).value_or(0));
    Settings::actionsForExp =
        fields::map(data, QStringLiteral("actionsForExp")).value_or(QVariantMap());
    // Stored first, so slots that read Settings instead of the argument see the same table.
    emit actionsForExpChanged(Settings::actionsForExp);
    emit progressDone();
    My::setSessionSO(session);
    GeoLookup::checkIp(fields::text(data, QStringLiteral("ip")).value_or(QString()));
    // The user's own id serves as a channel name here, next to the room channels.
    ChatSO::connect(iid);
    emit broadcastResumeDue();
    emit unreadDue();
    emit launcherEvent(AUTH_APP);
    My::setCantTalk(fields::truth(data, QStringLiteral("cantTalk")));
    MySO::putLSOMassive(QStringLiteral("lastAuth"),
                        {{QStringLiteral("uid"), iid},
                         {QStringLiteral("social"), runHook(sv().social).value_or(QString())}});
    // Stays last: listeners may count on all the steps above having run.
    emit loggedIn(iid);
}

void FMSResponse::authError()
{
    m_account->authError();
}

} // namespace lumo
