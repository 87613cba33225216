#include "module/session/FMSRequest.h"

#include "module/core/Settings.h"
#include "module/session/FMSResponse.h"
#include "module/session/LiveResp.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/Str.h"
#include "module/users/User.h"
#include "module/users/My.h"
#include "platform/rtmp/Connection.h"
#include "platform/time/Random.h"
#include "platform/time/Timer.h"
#include "module/utils/FunctionUtils.h"
#include "module/channels/ChatSO.h"
#include "module/channels/MySO.h"
#include "module/channels/RtmpSessionObjects.h"
#include "module/utils/Hooks.h"

#include <QLocale>
#include <QMetaObject>

#include <memory>

namespace lumo {

namespace {

SessionServices& services_()
{
    static SessionServices s;
    return s;
}

GiftServices& gifts()
{
    static GiftServices s;
    return s;
}

struct State {
    State()
    {
        // The client speaks AMF3 on every connection.
        nc.setObjectEncoding(zb::rtmp::Encoding::Amf3);
        live.setObjectEncoding(zb::rtmp::Encoding::Amf3);
        nc.setClient(response.client());
        live.setClient(liveResp.client());
        mainReconnect.setSingleShot(true);
        liveReconnect.setSingleShot(true);
        QObject::connect(&mainReconnect, &zb::time::Timer::timeout, [] { FMSRequest::connectFMS(); });
        QObject::connect(&liveReconnect, &zb::time::Timer::timeout, [] { FMSRequest::connectToLiveFMS(); });
        QObject::connect(&nc, &zb::rtmp::Connection::statusCode, &nc, &FMSRequest::mainStatus);
        QObject::connect(&live, &zb::rtmp::Connection::statusCode, &live, &FMSRequest::liveStatus);
        MySO::setSessionObjects(&objects);
        ChatSO::setConnection(&nc);
    }
    ~State()
    {
        ChatSO::setConnection(nullptr);
        MySO::setSessionObjects(nullptr);
    }
    zb::rtmp::Connection nc;
    zb::rtmp::Connection live;
    FMSResponse response;
    LiveResp liveResp;
    RtmpSessionObjects objects{&nc};
    zb::time::Timer mainReconnect;
    zb::time::Timer liveReconnect;
    QString session;
    bool delayAuth = false;
    bool allowRec = true;
    QString suAddId;
    bool whantDiscount = false;
    QVariantMap suInfo;
    QString typeOfBun;
};

std::unique_ptr<State>& holder()
{
    static std::unique_ptr<State> s;
    return s;
}

State& st()
{
    auto& h = holder();
    if (!h)
        h = std::make_unique<State>();
    return *h;
}

qint64 reconnectDelay()
{
    return FMSRequest::RECONNECT_MIN_MS + qint64(double(FMSRequest::RECONNECT_SPAN_MS) * zb::time::random().uniform());
}

} // namespace

void FMSRequest::installServices(SessionServices services) { services_() = std::move(services); }
const SessionServices& FMSRequest::services() { return services_(); }

zb::rtmp::Connection& FMSRequest::nc() { return st().nc; }
zb::rtmp::Connection& FMSRequest::liveNc() { return st().live; }
FMSResponse& FMSRequest::nsClient() { return st().response; }
LiveResp& FMSRequest::liveClient() { return st().liveResp; }

bool FMSRequest::checkConnection()
{
    return holder() && holder()->nc.isConnected();
}

const QString& FMSRequest::session() { return st().session; }
void FMSRequest::setSession(const QString& session)
{
    State& s = st();
    s.session = session;
    // A log-in that waited for the connection has no session to send any more.
    if (session.isEmpty())
        s.delayAuth = false;
}
bool FMSRequest::delayAuth() { return st().delayAuth; }
bool FMSRequest::allowRec() { return st().allowRec; }
void FMSRequest::setAllowRec(bool allow) { st().allowRec = allow; }

zb::amf::Value FMSRequest::connectObject()
{
    const QString group = My::langGroup().isEmpty() ? DEFAULT_LANG_GROUP : My::langGroup();
    auto object = std::make_shared<zb::amf::Object>();
    object->append(QStringLiteral("langGroup"), group);
    const QString& session = st().session;
    object->append(QStringLiteral("session"), session.isNull() ? zb::amf::Value::null() : zb::amf::Value(session));
    object->append(QStringLiteral("gen"), zb::amf::Value(double(GEN)));
    if (My::bandwidth() != 0)
        object->append(QStringLiteral("bandwidth"), zb::amf::Value::integer(My::bandwidth()));
    object->append(QStringLiteral("launcPlatform"), LAUNCH_PLATFORM);
    return zb::amf::Value(std::shared_ptr<zb::amf::Node>(object));
}

void FMSRequest::connectFMS()
{
    State& s = st();
    if (s.nc.isConnected())
        return;
    ChatSO::closeAll();
    s.mainReconnect.stop();
    const QString inst = services_().instId ? services_().instId() : QStringLiteral("nolt");
    if (!s.nc.connectTo(Settings::FMS_URL + inst, {connectObject()}))
        mainStatus(zb::rtmp::code::ConnectFailed);
}

void FMSRequest::connectToLiveFMS()
{
    State& s = st();
    s.liveReconnect.stop();
    if (s.live.isConnected())
        return;
    if (services_().destroyOwnStream)
        services_().destroyOwnStream();
    if (!s.live.connectTo(Settings::FMS_URL_LIVE))
        liveStatus(zb::rtmp::code::ConnectFailed);
}

void FMSRequest::sessionArrived(const QString& session)
{
    State& s = st();
    s.session = session;
    if (s.nc.isConnected())
        call(JUST_LOGIN, {}, {session, false, LAUNCH_PLATFORM});
    else
        s.delayAuth = true;
}

double FMSRequest::call(const QString& command, zb::rtmp::Responder responder, const zb::rtmp::Args& args)
{
    return st().nc.call(command, std::move(responder), args);
}

void FMSRequest::setBanRequest(const QString& targetId, const QVariantMap& targetInfo, const QString& tariff)
{
    State& s = st();
    s.suAddId = targetId;
    s.suInfo = targetInfo;
    s.typeOfBun = tariff;
}

void FMSRequest::setWantDiscount(bool want) { st().whantDiscount = want; }
bool FMSRequest::wantDiscount() { return st().whantDiscount; }

void FMSRequest::usersBun()
{
    State& s = st();
    call(QStringLiteral("usersBun"), {},
         {s.suAddId, s.whantDiscount, zb::amf::Value::fromVariant(s.suInfo), s.typeOfBun});
    s.whantDiscount = false;
}

void FMSRequest::buyVip() { call(QStringLiteral("buyVip")); }

void FMSRequest::updateLocale()
{
    call(QStringLiteral("updateLocale"), {}, {LumoPreloader::DFLT_LANG(), My::langGroup()});
}

void FMSRequest::deletePostId(const QString& postId)
{
    call(QStringLiteral("universalSendAdmin"), {},
         {zb::amf::Value::object({{QStringLiteral("postId"), postId}}), QStringLiteral("deletePostId")});
}

void FMSRequest::localBan(const QString& uid)
{
    call(QStringLiteral("universalSendAdmin"), {},
         {zb::amf::Value::object({{QStringLiteral("checkId"), uid}}), QStringLiteral("localBan")});
}

void FMSRequest::installGiftServices(GiftServices services) { gifts() = std::move(services); }

void FMSRequest::sendGift(const QString& giftId, const QString& toUserId, const QString& toUserName,
                          const QString& customMsg)
{
    const GiftServices& g = gifts();
    const std::optional<int> cost = g.giftCost ? g.giftCost(giftId) : std::nullopt;
    if (!cost) {
        runHook(g.closeAll);
        return;
    }
    const int price = *cost;
    if (price > My::coins()) {
        runHook(g.showCoinsShop, QStringLiteral("buy-gift"), price - My::coins());
        return;
    }
    runHook(g.closeTop);
    const bool self = My::info() && My::info()->iid() == toUserId;
    runHook(g.trackEvent, QStringLiteral("gifts"), self ? QStringLiteral("bought_for_yourself") : QStringLiteral("buy"),
        giftId, price);
    call(QStringLiteral("newSendPresent"), {},
         {giftId, toUserId, customMsg.isEmpty() ? zb::amf::Value::null() : zb::amf::Value(customMsg)});
    // The server's later answer is authoritative.
    My::setCoins(My::coins() - price);
    const QLocale locale;
    const QString text = Str::getBase(QStringLiteral("scss_send_present"), toUserName, locale.toString(price),
                                      locale.toString(qint64(price) * Settings::expMultiplier));
    runHook(g.addSystemMessage, text);
    const QString picture = Settings::IMG_URL.get() + QStringLiteral("/presents/big/") + Settings::RESOLUTION.get()
        + QLatin1Char('/') + giftId + QStringLiteral(".png");
    FunctionUtils::callLater(FunctionUtils::Key::named(QStringLiteral("FMSRequest.giftBanner")),
                             [text, picture] { runHook(gifts().showBanner, text, picture); }, 500);
}

bool FMSRequest::mainReconnectPending() { return holder() && holder()->mainReconnect.isActive(); }
bool FMSRequest::liveReconnectPending() { return holder() && holder()->liveReconnect.isActive(); }

void FMSRequest::startBandwidthProbe()
{
    State& s = st();
    if (s.nc.isConnected() && s.live.isConnected() && My::bandwidth() == 0)
        s.liveResp.checkBandwidth();
}

void FMSRequest::mainStatus(const QString& code)
{
    State& s = st();
    namespace c = zb::rtmp::code;
    if (code == c::ConnectSuccess) {
        s.mainReconnect.stop();
        startBandwidthProbe();
        if (s.delayAuth) {
            s.delayAuth = false;
            const QString mode = services_().authMode ? services_().authMode() : QStringLiteral("kx");
            call(JUST_LOGIN, {}, {s.session.isNull() ? zb::amf::Value::null() : zb::amf::Value(s.session), false, mode});
        }
        FunctionUtils::callLater(&MySO::connectToRSO);
    } else if (code == c::ConnectRejected) {
        if (services_().showRejectionAlert)
            services_().showRejectionAlert();
        // Closed from the loop, not from inside the connection's own reply handling.
        QMetaObject::invokeMethod(&s.nc, [] { if (holder()) holder()->nc.close(); }, Qt::QueuedConnection);
    } else if (code == c::ConnectClosed || code == c::ConnectFailed) {
        if (s.allowRec)
            s.mainReconnect.start(reconnectDelay());
    }
}

void FMSRequest::liveStatus(const QString& code)
{
    State& s = st();
    namespace c = zb::rtmp::code;
    if (code == c::ConnectSuccess) {
        s.liveReconnect.stop();
        startBandwidthProbe();
        if (services_().liveReconnected)
            services_().liveReconnected();
    } else if (code == c::ConnectFailed || code == c::ConnectRejected || code == c::AppShutdown
               || code == c::ConnectClosed || code == c::PublishBadName) {
        if (s.allowRec)
            s.liveReconnect.start(reconnectDelay());
    }
}

void FMSRequest::reset()
{
    auto& h = holder();
    if (h) {
        QObject::disconnect(&h->nc, nullptr, nullptr, nullptr);
        QObject::disconnect(&h->live, nullptr, nullptr, nullptr);
        h->nc.close();
        h->live.close();
    }
    h.reset();
    services_() = {};
    gifts() = {};
}

} // namespace lumo
