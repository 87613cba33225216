#include "module/session/FMSResponse.h"

#include "module/core/Settings.h"
#include "module/session/FMSRequest.h"
#include "module/session/GeoLookup.h"
#include "module/users/Fields.h"
#include "module/users/My.h"
#include "module/users/Server.h"
#include "module/users/User.h"
#include "platform/store/Store.h"
#include "module/utils/FunctionUtils.h"
#include "module/channels/ChatSO.h"
#include "module/channels/MySO.h"
#include "module/users/Online.h"
#include "module/users/PoolUsers.h"
#include "module/utils/Hooks.h"

namespace lumo {

namespace {

ResponseServices& sv()
{
    static ResponseServices s;
    return s;
}

void dispatch(const QString& event)
{
    runHook(FMSRequest::services().dispatch, event);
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
    return !url.isEmpty() && !url.contains(QLatin1String("quellor"));
}

} // namespace

const QStringList& FMSResponse::moderatorRooms()
{
    static const QStringList rooms{QStringLiteral("ar"), QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("as")};
    return rooms;
}

FMSResponse::FMSResponse()
{
    m_informer.setSingleShot(true);
    QObject::connect(&m_informer, &zb::time::Timer::timeout, [this] { runHook(sv().getInformer, m_informerKey); });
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
    m_client.add(QStringLiteral("authError"), [this](const zb::rtmp::Args&) {
        authError();
        return zb::amf::Value::undefined();
    });
}

void FMSResponse::installServices(ResponseServices services) { sv() = std::move(services); }
const ResponseServices& FMSResponse::services() { return sv(); }

void FMSResponse::connectedToAms(const QVariantMap& data)
{
    runHook(sv().setIndividualFilters, std::nullopt);
    if (const auto time = fields::number(data, QStringLiteral("getTime")))
        Server::setTime(*time);
    runHook(sv().setCams, data.value(QStringLiteral("roomOnMain")));
    runHook(sv().importCards, fields::map(data, QStringLiteral("cards")).value_or(QVariantMap()));
    runHook(sv().setBuffs, fields::map(data, QStringLiteral("buffs")).value_or(QVariantMap()),
        fields::map(data, QStringLiteral("globalBuffs")).value_or(QVariantMap()));
    runHook(sv().setChildLock, false);
    runHook(sv().setStickers, QVariantMap());
    if (m_firstLogin)
        dispatch(INIT_APP);
    m_firstLogin = false;
    const QString room = sv().roomId ? sv().roomId() : QString();
    if (!room.isEmpty()) {
        ChatSO::connect(room);
        FMSRequest::call(GO_IN_ROOM, {}, {room});
    }
    m_informer.stop();
    m_informerKey = fields::text(data, QStringLiteral("informerKey"));
    if (m_informerKey && m_informerKey->isEmpty())
        m_informerKey.reset();
    m_informer.start(m_informerKey ? INFORMER_KEY_DELAY_MS : INFORMER_DELAY_MS);
    FunctionUtils::callLater(FunctionUtils::Key::named(QStringLiteral("Tipser.rememberAuth")),
                             [] { runHook(sv().rememberAuth); }, REMEMBER_AUTH_DELAY_MS);
}

void FMSResponse::loginned(const QVariantMap& data)
{
    const QVariantMap userInfo = fields::map(data, QStringLiteral("userInfo")).value_or(QVariantMap());
    const QString iid = fields::text(userInfo, QStringLiteral("iid")).value_or(QString());
    if (iid.isEmpty())
        return; // no account to install
    runHook(sv().userStores, iid);
    runHook(sv().setIndividualFilters,
        My::lso() ? fields::map(My::lso()->value(QStringLiteral("filters"))) : std::optional<QVariantMap>());
    runHook(sv().preloadTutorial);
    m_firstLogin = false;
    const int multiplier = fields::integer(data, QStringLiteral("expMultiplier")).value_or(0);
    Settings::expMultiplier = multiplier == 0 ? 1 : multiplier;
    runHook(sv().setChildLock, fields::truth(data, QStringLiteral("childLock")));
    runHook(sv().setFineOpened, false);
    const QString admin = fields::text(data, QStringLiteral("admin")).value_or(QString());
    My::setAdmin(admin == QLatin1String("s") || admin == QLatin1String("r"));
    My::setSuperAdmin(admin == QLatin1String("s"));
    if (My::admin()) {
        for (const QString& room : moderatorRooms())
            ChatSO::connect(room, false);
        runHook(sv().getAllClaims);
    }
    UserPtr me = User::createFromGAE(userInfo, iid, true);
    My::setInfo(me);
    if (me) {
        if (foreignPicture(me->photo()))
            runHook(sv().loadSocialPhoto, me->photo());
        else if (foreignPicture(me->avatar()) && me->avatar() != me->name())
            runHook(sv().loadSocialPhoto, me->avatar());
        PoolUsers::addUser(me);
        me->setOnline(true);
    }
    My::setCoins(fields::integer(userInfo, QStringLiteral("coins")).value_or(0));
    Online::addOnline(iid);
    My::setEnergy(fields::integer(userInfo, QStringLiteral("energy")).value_or(0));
    runHook(sv().successAuth);
    My::loadedFriendsList(fields::list(data, QStringLiteral("friends")).value_or(QVariantList()));
    runHook(sv().ownBuffs);
    runHook(sv().setStickers, fields::map(userInfo, QStringLiteral("stickers")).value_or(QVariantMap()));
    My::setCards(fields::map(userInfo, QStringLiteral("cards")).value_or(QVariantMap()));
    if (fields::truth(data, QStringLiteral("newcomerPromo")))
        My::setNewcomerPromo(true);
    runHook(sv().afterStickers);
    My::setPromisedPayment(fields::number(userInfo, QStringLiteral("credit_limit")).value_or(0));
    Settings::actionsForExp = fields::map(data, QStringLiteral("actionsForExp")).value_or(QVariantMap());
    runHook(sv().actionsForExp, Settings::actionsForExp);
    runHook(sv().hideProgress);
    My::setSessionSO();
    GeoLookup::checkIp(fields::text(data, QStringLiteral("ip")).value_or(QString()));
    ChatSO::connect(iid);
    runHook(sv().resumeBroadcast);
    runHook(sv().loadUnread);
    dispatch(AUTH_APP);
    My::setCantTalk(fields::truth(data, QStringLiteral("cantTalk")));
    MySO::putLSOMassive(QStringLiteral("lastAuth"),
                        {{QStringLiteral("uid"), iid}, {QStringLiteral("social"), sv().social ? sv().social() : QString()}});
}

void FMSResponse::authError()
{
    FMSRequest::setSession(QString());
    runHook(sv().signedOut);
    My::setInfo(PoolUsers::getUserOrEmptyModel(QStringLiteral("n")));
    runHook(sv().addSystemMessage, QStringLiteral("authorization_error"));
    dispatch(UPDATE);
}

} // namespace lumo
