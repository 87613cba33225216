/*
 * Keeps the session's main and stream connections alive and sends typed commands on the main one.
 * start() builds both connections, their client objects and the reconnect timers as one block; the
 * accessors into that block stop the program when it does not exist. Status codes enter
 * mainStatus() and liveStatus(), which stop or arm a timer, and a timeout calls the connect
 * function again, so a loss is retried until success or until reconnects are disallowed. The
 * session id, flags and ban request live outside the block: they can be set before start() and
 * last until reset(). Other parts hear of changes through the notifier's signals.
 */
#include "module/session/FMSRequest.h"

#include "module/channels/ChatSO.h"
#include "module/channels/MySO.h"
#include "module/channels/RtmpSessionObjects.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/Str.h"
#include "module/session/FMSResponse.h"
#include "module/session/LiveResp.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/utils/FunctionUtils.h"
#include "module/utils/Hooks.h"
#include "platform/rtmp/Connection.h"
#include "platform/time/Random.h"
#include "platform/time/Timer.h"

#include <memory>

#include <QLocale>
#include <QMetaObject>

namespace lumo {

namespace {

SessionServices& services_()
{
    static SessionServices s;
    return s;
}

// What the session keeps whether or not its connections exist.
struct Data {
    // Null and empty differ here: connectObject() sends AMF null for a null id, but a string for
    // an empty one.
    QString session;
    // Set by sessionArrived() while the main connection is down; the next successful connect sends
    // the log-in and clears it.
    bool delayAuth = false;
    // Read only when a loss would arm a reconnect timer; a direct call of a connect function goes
    // ahead regardless.
    bool allowRec = true;
    QString suAddId;
    bool whantDiscount = false;
    QVariantMap suInfo;
    QString typeOfBun;
};

Data& data()
{
    static Data d;
    return d;
}

// The connections and everything wired to them; built by start().
struct Connections {
    // Wires everything before any connect is possible, so the first status code and the first
    // server call already find their handlers.
    Connections()
    {
        // The client speaks AMF3 on every connection.
        nc.setObjectEncoding(zb::rtmp::Encoding::Amf3);
        live.setObjectEncoding(zb::rtmp::Encoding::Amf3);
        nc.setClient(response.client());
        live.setClient(liveResp.client());
        // Single-shot, since each timeout is one attempt: if that fails, its status code arms the
        // timer again with a newly drawn delay.
        mainReconnect.setSingleShot(true);
        liveReconnect.setSingleShot(true);
        QObject::connect(&mainReconnect, &zb::time::Timer::timeout,
                         [] { FMSRequest::connectFMS(); });
        QObject::connect(&liveReconnect, &zb::time::Timer::timeout,
                         [] { FMSRequest::connectToLiveFMS(); });
        QObject::connect(&nc, &zb::rtmp::Connection::statusCode, &nc, &FMSRequest::mainStatus);
        QObject::connect(&live, &zb::rtmp::Connection::statusCode, &live, &FMSRequest::liveStatus);
        // Both classes get bare pointers into this object, which the destructor has to take back.
        MySO::setSessionObjects(&objects);
        ChatSO::setConnection(&nc);
    }
    // The body runs before the members are destroyed, so the channel classes let go of the
    // pointers while their targets still exist.
    ~Connections()
    {
        ChatSO::setConnection(nullptr);
        MySO::setSessionObjects(nullptr);
    }
    // The connections stand before liveResp and objects, which are built from their addresses.
    // Members are destroyed in reverse order, so both connections outlive these users; keep this
    // order.
    zb::rtmp::Connection nc;
    zb::rtmp::Connection live;
    FMSResponse response;
    LiveResp liveResp{&live};
    RtmpSessionObjects objects{&nc};
    zb::time::Timer mainReconnect;
    zb::time::Timer liveReconnect;
};

// Null before start() and after reset(); this pointer is the one mark of whether the session is
// started.
std::unique_ptr<Connections>& holder()
{
    static std::unique_ptr<Connections> s;
    return s;
}

// Only after start(); using the connections before it is a fault of the caller.
Connections& conn()
{
    auto& h = holder();
    if (!h)
        qFatal("FMSRequest: the connections are used before start()");
    return *h;
}

qint64 reconnectDelay()
{
    // The random part spreads the clients' retries after a common outage. A draw of 0.25 gives
    // 3000 + 12000 * 0.25 = 6000 ms.
    return FMSRequest::RECONNECT_MIN_MS +
           qint64(double(FMSRequest::RECONNECT_SPAN_MS) * zb::time::random().uniform());
}

} // namespace

void FMSRequest::installServices(SessionServices services)
{
    services_() = std::move(services);
}
const SessionServices& FMSRequest::services()
{
    return services_();
}

// Independent of start() and reset(): listeners can connect before the connections are built and
// stay connected when they are dropped.
SessionNotifier* FMSRequest::notifier()
{
    static SessionNotifier n;
    return &n;
}

void FMSRequest::start()
{
    if (!holder())
        holder() = std::make_unique<Connections>();
}

bool FMSRequest::started()
{
    return bool(holder());
}

zb::rtmp::Connection& FMSRequest::nc()
{
    return conn().nc;
}
zb::rtmp::Connection& FMSRequest::liveNc()
{
    return conn().live;
}
FMSResponse& FMSRequest::nsClient()
{
    return conn().response;
}
LiveResp& FMSRequest::liveClient()
{
    return conn().liveResp;
}

// Answers false before start(), where nc() would end the program, so it can be asked at any time.
bool FMSRequest::checkConnection()
{
    return holder() && holder()->nc.isConnected();
}

const QString& FMSRequest::session()
{
    return data().session;
}
void FMSRequest::setSession(const QString& session)
{
    Data& d = data();
    d.session = session;
    // A log-in that waited for the connection has no session to send any more.
    if (session.isEmpty())
        d.delayAuth = false;
}
bool FMSRequest::delayAuth()
{
    return data().delayAuth;
}
bool FMSRequest::allowRec()
{
    return data().allowRec;
}
// Allowing reconnects again arms nothing by itself; it takes effect at the next loss.
void FMSRequest::setAllowRec(bool allow)
{
    data().allowRec = allow;
    // A reconnect already armed would open a connection all the same.
    if (!allow && holder()) {
        holder()->mainReconnect.stop();
        holder()->liveReconnect.stop();
    }
}

zb::amf::Value FMSRequest::connectObject()
{
    const QString group = My::langGroup().isEmpty() ? DEFAULT_LANG_GROUP : My::langGroup();
    auto object = std::make_shared<zb::amf::Object>();
    object->append(QStringLiteral("langGroup"), group);
    const QString& session = data().session;
    object->append(QStringLiteral("session"),
                   session.isNull() ? zb::amf::Value::null() : zb::amf::Value(session));
    // Goes out as a double, while bandwidth below is sent as an integer value.
    object->append(QStringLiteral("gen"), zb::amf::Value(double(GEN)));
    if (My::bandwidth() != 0)
        object->append(QStringLiteral("bandwidth"), zb::amf::Value::integer(My::bandwidth()));
    object->append(QStringLiteral("launcPlatform"), LAUNCH_PLATFORM);
    return zb::amf::Value(std::shared_ptr<zb::amf::Node>(object));
}

void FMSRequest::connectFMS()
{
    if (!started())
        return;
    Connections& c = conn();
    if (c.nc.isConnected())
        return;
    // The channels of the lost connection are closed before a new one opens.
    // FMSResponse::connectedToAms() joins the user's current room again once the server answers.
    ChatSO::closeAll();
    c.mainReconnect.stop();
    // Asked at every attempt, so a reconnect uses the instance that is current by then.
    const QString inst = runHook(services_().instId).value_or(QStringLiteral("nolt"));
    // An attempt that cannot even begin is treated like a failed one, which arms the next retry.
    if (!c.nc.connectTo(Settings::FMS_URL + inst, {connectObject()}))
        mainStatus(zb::rtmp::code::ConnectFailed);
}

void FMSRequest::connectToLiveFMS()
{
    if (!started())
        return;
    Connections& c = conn();
    c.liveReconnect.stop();
    if (c.live.isConnected())
        return;
    // Sent only once it is certain that a new connection will be opened; a stream connection that
    // is already up is left undisturbed.
    emit notifier()->liveConnecting();
    if (!c.live.connectTo(Settings::FMS_URL_LIVE))
        liveStatus(zb::rtmp::code::ConnectFailed);
}

void FMSRequest::sessionArrived()
{
    const Data& d = data();
    if (checkConnection())
        call(JUST_LOGIN, {}, {d.session, false, LAUNCH_PLATFORM});
    else
        data().delayAuth = true;
}

double FMSRequest::call(const QString& command, zb::rtmp::Responder responder,
                        const zb::rtmp::Args& args)
{
    // Without connections nothing goes out, as on a connection that is down.
    if (!started())
        return 0;
    return conn().nc.call(command, std::move(responder), args);
}

// Only stores the request; usersBun() sends it, together with the discount flag kept separately.
void FMSRequest::setBanRequest(const QString& targetId, const QVariantMap& targetInfo,
                               const QString& tariff)
{
    Data& s = data();
    s.suAddId = targetId;
    s.suInfo = targetInfo;
    s.typeOfBun = tariff;
}

void FMSRequest::setSuInfo(const QVariantMap& targetInfo)
{
    data().suInfo = targetInfo;
}
QVariantMap FMSRequest::suInfo()
{
    return data().suInfo;
}

void FMSRequest::setWantDiscount(bool want)
{
    data().whantDiscount = want;
}
bool FMSRequest::wantDiscount()
{
    return data().whantDiscount;
}

void FMSRequest::usersBun()
{
    Data& s = data();
    call(QStringLiteral("usersBun"), {},
         {s.suAddId, s.whantDiscount, zb::amf::Value::fromVariant(s.suInfo), s.typeOfBun});
    // The discount counts for one request, whereas target, info and tariff stay until they are
    // overwritten.
    s.whantDiscount = false;
}

void FMSRequest::buyVip()
{
    call(QStringLiteral("buyVip"));
}

void FMSRequest::updateLocale()
{
    call(QStringLiteral("updateLocale"), {}, {LumoPreloader::DFLT_LANG(), My::langGroup()});
}

void FMSRequest::deletePostId(const QString& postId)
{
    // The admin actions share one server command: the first argument carries the record, the
    // second names the action. localBan() uses the same form with its own key.
    call(QStringLiteral("universalSendAdmin"), {},
         {zb::amf::Value::object({{QStringLiteral("postId"), postId}}),
          QStringLiteral("deletePostId")});
}

void FMSRequest::localBan(const QString& uid)
{
    call(QStringLiteral("universalSendAdmin"), {},
         {zb::amf::Value::object({{QStringLiteral("checkId"), uid}}), QStringLiteral("localBan")});
}

void FMSRequest::sendGift(const QString& giftId, const QString& toUserId, const QString& toUserName,
                          const QString& customMsg)
{
    SessionNotifier* n = notifier();
    // Two cases fold into one empty result here: no hook installed, and a shop that does not know
    // the gift.
    const std::optional<int> cost = runHook(services_().giftCost, giftId).value_or(std::nullopt);
    if (!cost) {
        emit n->giftUnknown(giftId);
        return;
    }
    const int price = *cost;
    // A price equal to the balance is accepted. With 20 coins and a price of 30 the signal reports
    // a shortfall of 10 and nothing is sent.
    if (price > My::coins()) {
        emit n->coinsShort(QStringLiteral("buy-gift"), price - My::coins());
        return;
    }
    emit n->giftSending(giftId, toUserId);
    // The own user object is null before a log-in has installed it, hence the check before its id
    // is compared.
    const bool self = My::info() && My::info()->iid() == toUserId;
    emit n->analyticsEvent(QStringLiteral("gifts"),
                           self ? QStringLiteral("bought_for_yourself") : QStringLiteral("buy"),
                           giftId, price);
    call(QStringLiteral("newSendPresent"), {},
         {giftId, toUserId,
          customMsg.isEmpty() ? zb::amf::Value::null() : zb::amf::Value(customMsg)});
    // The server's later answer is authoritative.
    My::setCoins(My::coins() - price);
    // Price and experience are written with the default locale's digit grouping. The price is
    // widened before the multiplication so that a large product does not overflow int; a price of
    // 30 with multiplier 2 shows 60.
    const QLocale locale;
    const QString text =
        Str::getBase(QStringLiteral("scss_send_present"), toUserName, locale.toString(price),
                     locale.toString(qint64(price) * Settings::expMultiplier));
    emit n->systemMessage(text);
    const QString picture = Settings::IMG_URL.get() + QStringLiteral("/presents/big/") +
                            Settings::RESOLUTION.get() + QLatin1Char('/') + giftId +
                            QStringLiteral(".png");
    // The banner follows half a second later. Text and picture are captured by value because this
    // function has returned by then.
    FunctionUtils::callLater(
        FunctionUtils::Key::named(QStringLiteral("FMSRequest.giftBanner")),
        [text, picture] { emit notifier()->bannerDue(text, picture); }, 500);
}

bool FMSRequest::mainReconnectPending()
{
    return holder() && holder()->mainReconnect.isActive();
}
bool FMSRequest::liveReconnectPending()
{
    return holder() && holder()->liveReconnect.isActive();
}

// Called after either connection succeeds, because their order is not fixed: the first call finds
// the other one down and does nothing, the second starts the measuring. A known bandwidth is not
// measured again.
void FMSRequest::startBandwidthProbe()
{
    Connections& c = conn();
    if (c.nc.isConnected() && c.live.isConnected() && My::bandwidth() == 0)
        c.liveResp.checkBandwidth();
}

void FMSRequest::mainStatus(const QString& code)
{
    if (!started())
        return;
    Connections& c = conn();
    Data& d = data();
    namespace rc = zb::rtmp::code;
    if (code == rc::ConnectSuccess) {
        c.mainReconnect.stop();
        startBandwidthProbe();
        // The flag is cleared before the call, so a log-in held back goes out once and later
        // reconnects do not repeat it. It carries the authMode answer, not the platform code that
        // sessionArrived() sends when already connected.
        if (d.delayAuth) {
            d.delayAuth = false;
            const QString mode = runHook(services_().authMode).value_or(QStringLiteral("kx"));
            call(JUST_LOGIN, {},
                 {d.session.isNull() ? zb::amf::Value::null() : zb::amf::Value(d.session), false,
                  mode});
        }
        FunctionUtils::callLater(&MySO::connectToRSO);
        emit notifier()->connectionStateChanged(true);
    } else if (code == rc::ConnectRejected) {
        // No retry is armed for the rejection itself; that is left to a closed or failed status.
        emit notifier()->connectionRejected();
        // Closed from the loop, not from inside the connection's own reply handling.
        QMetaObject::invokeMethod(
            &c.nc,
            [] {
                if (holder())
                    holder()->nc.close();
            },
            Qt::QueuedConnection);
    } else if (code == rc::ConnectClosed || code == rc::ConnectFailed) {
        // Listeners hear of the loss even when reconnects are disallowed and no timer is armed.
        if (d.allowRec)
            c.mainReconnect.start(reconnectDelay());
        emit notifier()->connectionStateChanged(false);
    }
}

// Differs from mainStatus() in that a rejection, an application shutdown and a refused publish
// name also arm the retry, and that no signal reports the loss.
void FMSRequest::liveStatus(const QString& code)
{
    if (!started())
        return;
    Connections& c = conn();
    namespace rc = zb::rtmp::code;
    if (code == rc::ConnectSuccess) {
        c.liveReconnect.stop();
        startBandwidthProbe();
        emit notifier()->liveConnected();
    } else if (code == rc::ConnectFailed || code == rc::ConnectRejected ||
               code == rc::AppShutdown || code == rc::ConnectClosed || code == rc::PublishBadName) {
        if (data().allowRec)
            c.liveReconnect.start(reconnectDelay());
    }
}

// Order matters: the status signals are cut first, because a close that reached mainStatus() or
// liveStatus() would arm a reconnect and notify listeners in the middle of the teardown.
void FMSRequest::reset()
{
    auto& h = holder();
    if (h) {
        QObject::disconnect(&h->nc, nullptr, nullptr, nullptr);
        QObject::disconnect(&h->live, nullptr, nullptr, nullptr);
        h->nc.close();
        h->live.close();
    }
    // The pointer becomes null before the object is destroyed, so started() is already false while
    // the destructor runs.
    h.reset();
    data() = Data();
    services_() = {};
    FMSResponse::installServices({});
}

namespace {
const ModuleReset registered{ResetOrder::FMSRequest, &FMSRequest::reset};
} // namespace

} // namespace lumo
