#include "launcher/accounts/AccountsManager.h"

#include "events/AccountsEvent.h"
#include "events/AuthEvent.h"
#include "events/EventOpenProfile.h"
#include "launcher/Log.h"
#include "platform/config/Deployment.h"
#include "platform/push/Push.h"
#include "platform/signin/SignIn.h"
#include "platform/store/Store.h"
#include "platform/time/Random.h"
#include "platform/time/Timer.h"

#include <cmath>

#include <QDateTime>
#include <QPointer>

namespace zb::launcher::accounts {

using events::AccountsEvent;
using events::AuthEvent;

namespace {
const QString kSessionKey = QStringLiteral("session");
const QString kApidKey = QStringLiteral("apid");
const QString kGuest = QStringLiteral("gu");
const QStringList kSilentNetworks{QStringLiteral("gg"), QStringLiteral("fb"), QStringLiteral("vk"),
                                  QStringLiteral("ak")};

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    case QMetaType::Double:
        return std::isfinite(v.toDouble());
    default:
        return false;
    }
}

QString setting(const char* network, const char* key)
{
    return config::text(QStringLiteral("signin.") + QLatin1StringView(network) + u'.' +
                        QLatin1StringView(key));
}
} // namespace

AccountsManager::AccountsManager(AccountsSetup setup, QObject* parent)
    : QObject(parent), m_setup(std::move(setup)), m_errorTimeout(std::make_unique<time::Timer>())
{
    Q_ASSERT(m_setup.host && m_setup.appSO && m_setup.google && m_setup.facebook && m_setup.vk &&
             m_setup.kit && m_setup.http);
    m_errorTimeout->setSingleShot(true);
    connect(m_errorTimeout.get(), &time::Timer::timeout, this, [this] { getAuthToken(); });
    m_socials.clear();

    signin::GoogleSignIn* google = m_setup.google;
    connect(google, &signin::GoogleSignIn::setupComplete, this,
            [google] { google->signInSilently(); });
    connect(google, &signin::GoogleSignIn::signedIn, this, [google] { google->requestToken(); });
    connect(google, &signin::GoogleSignIn::tokenUpdated, this,
            [this](const QString& token) { getSID(QStringLiteral("gg"), token); });
    connect(google, &signin::GoogleSignIn::tokenFailed, this, [this] { failure(); });
    connect(google, &signin::GoogleSignIn::error, this, [this](int code) {
        if (code == signin::GoogleSignIn::SIGN_IN_REQUIRED ||
            code == -signin::GoogleSignIn::SIGN_IN_REQUIRED)
            isGuestAuthNeeded(QStringLiteral("gg"));
        else
            failure();
    });

    signin::VkSignIn* vk = m_setup.vk;
    connect(vk, &signin::VkSignIn::tokenUpdated, this, [this, vk] {
        if (vk->isLoggedIn()) {
            m_email = vk->email();
            getSID(QStringLiteral("vk"), vk->token());
        } else {
            isGuestAuthNeeded(QStringLiteral("vk"));
        }
    });
    connect(vk, &signin::VkSignIn::authorizeFailed, this, [this] { failure(); });

    signin::FacebookSignIn* fb = m_setup.facebook;
    connect(fb, &signin::FacebookSignIn::cachedTokenLoaded, this, [this, fb] {
        if (fb->isLoggedIn())
            getSID(QStringLiteral("fb"), fb->accessToken());
    });
    connect(fb, &signin::FacebookSignIn::cachedTokenNotLoaded, this,
            [this] { isGuestAuthNeeded(QStringLiteral("fb")); });
    // A login that "succeeds" without a user would leave the sign-in under way for good.
    connect(fb, &signin::FacebookSignIn::loginSucceeded, this, [this, fb] {
        if (fb->isLoggedIn())
            getSID(QStringLiteral("fb"), fb->accessToken());
        else
            failure();
    });
    connect(fb, &signin::FacebookSignIn::loginCancelled, this, [this] { failure(); });
    connect(fb, &signin::FacebookSignIn::loginFailed, this, [this] { failure(); });

    signin::AccountKit* kit = m_setup.kit;
    connect(kit, &signin::AccountKit::started, this, [this, kit] {
        const QString token = kit->accessToken();
        if (!token.isEmpty())
            getSID(QStringLiteral("ak"), token);
        else
            isGuestAuthNeeded(QStringLiteral("ak"));
    });
    connect(kit, &signin::AccountKit::loginFinished, this,
            [this](const signin::KitResult& r) { onKitLogin(r); });

    m_referrer = m_setup.installReferrer;

    const QVariant apid = m_setup.appSO->value(kApidKey);
    if (apid.typeId() == QMetaType::QString && !apid.toString().isEmpty())
        m_apid = apid.toString();

    replayStoredSession();
    initAuthToken();
}

AccountsManager::~AccountsManager() = default;

qint64 AccountsManager::unixNow() const
{
    if (m_setup.unixNow)
        return m_setup.unixNow();
    return qRound64(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

bool AccountsManager::retryPending() const
{
    return m_errorTimeout->isActive();
}

void AccountsManager::replayStoredSession()
{
    if (!m_setup.appSO->contains(kSessionKey))
        return;
    const QVariant stored = m_setup.appSO->value(kSessionKey);
    const QVariantMap record = stored.toMap();
    const QVariant sessionId = record.value(QStringLiteral("session_id"));
    const QVariant timestamp = record.value(QStringLiteral("timestamp"));
    const QVariant social = record.value(QStringLiteral("social"));
    const qint64 now = unixNow();
    const bool usable = stored.typeId() == QMetaType::QVariantMap &&
                        sessionId.typeId() == QMetaType::QString &&
                        !sessionId.toString().isEmpty() && isNumber(timestamp);
    if (!usable || double(now) - timestamp.toDouble() >= double(kSessionLifetimeS)) {
        clearSharedObjectSession();
        return;
    }
    hold(sessionId.toString(), now,
         social.typeId() == QMetaType::QString ? social.toString() : QString());
}

void AccountsManager::hold(const QString& sessionId, qint64 timestamp, const QString& social)
{
    m_session = std::make_unique<AccountsEvent>(AccountsEvent::ON_AUTH_SUCCESS, sessionId,
                                                double(timestamp), social);
    events::dispatch(m_setup.host, *m_session);
    const QVariantMap record{{QStringLiteral("session_id"), sessionId},
                             {QStringLiteral("timestamp"), timestamp},
                             {QStringLiteral("social"), social}};
    if (!m_setup.appSO->setValue(kSessionKey, record))
        qCWarning(lcLauncher, "the sign-in could not be stored");
}

void AccountsManager::initAuthToken()
{
    QString error;
    const char* step = "google";
    bool ok = m_setup.google->setup(
        {setting("google", "clientId"),
         setting("google", "secret"),
         true,
         {QStringLiteral("https://www.googleapis.com/auth/plus.login"), QStringLiteral("email")}},
        &error);
    if (ok) {
        step = "vk";
        ok = m_setup.vk->init(setting("vk", "clientId"), false, &error);
    }
    if (ok) {
        step = "facebook";
        ok = m_setup.facebook->init({setting("facebook", "clientId"), false, {}, false}, &error);
    }
    if (ok) {
        step = "accountKit";
        ok = m_setup.kit->init(QStringLiteral("accessToken"), false, &error);
    }
    if (!ok)
        qCWarning(lcLauncher, "sign-in client %s did not start: %s", step, qPrintable(error));
}

void AccountsManager::isGuestAuthNeeded(const QString& network)
{
    // A network that reports twice counts once, so a repeated report cannot hold the
    // guest sign-in off; the guest trade goes out when the last network completes the set.
    if (m_socials.contains(network))
        return;
    m_socials.append(network);
    for (const QString& code : kSilentNetworks)
        if (!m_socials.contains(code))
            return;
    getSID(kGuest, m_setup.deviceId);
}

void AccountsManager::getAuthToken()
{
    clearSharedObjectSession();
    m_socials.clear();
    m_setup.google->signInSilently();
    if (m_setup.facebook->isLoggedIn())
        getSID(QStringLiteral("fb"), m_setup.facebook->accessToken());
    else
        isGuestAuthNeeded(QStringLiteral("fb"));
    if (m_setup.vk->isLoggedIn()) {
        m_email = m_setup.vk->email();
        getSID(QStringLiteral("vk"), m_setup.vk->token());
    } else {
        isGuestAuthNeeded(QStringLiteral("vk"));
    }
    const QString kitToken = m_setup.kit->accessToken();
    if (!kitToken.isEmpty())
        getSID(QStringLiteral("ak"), kitToken);
    else
        isGuestAuthNeeded(QStringLiteral("ak"));
}

void AccountsManager::auth(const QString& type, const QString& social)
{
    m_errorAttemps = 0;
    m_errorTimeout->stop();
    clearSharedObjectSession();
    if (type == AuthEvent::LOG_IN) {
        if (social == AuthEvent::GOOGLE) {
            m_setup.google->signIn();
        } else if (social == AuthEvent::VK) {
            m_setup.vk->authorize({QStringLiteral("email")});
        } else if (social == AuthEvent::FACEBOOK) {
            if (m_setup.facebook->isStarted())
                m_setup.facebook->logIn({QStringLiteral("email")});
        } else if (social == AuthEvent::GUEST) {
            getSID(kGuest, m_setup.deviceId);
        } else if (social == AuthEvent::PHONE || social == AuthEvent::EMAIL) {
            signin::KitLogin request;
            request.loginType = social;
            m_kitState = QString::fromLatin1(time::random().bytes(16).toHex());
            request.state = m_kitState;
            const QStringList parts = m_setup.locale.split(u'-');
            if (parts.size() > 1)
                request.defaultCountryCode = parts.at(1);
            m_setup.kit->login(request);
        }
    } else if (type == AuthEvent::LOG_OUT) {
        m_setup.google->signOut();
        m_setup.vk->logOut();
        m_setup.facebook->logOut();
        m_setup.kit->logOut();
    } else if (type == AuthEvent::UPDATE) {
        getAuthToken();
    }
}

void AccountsManager::onKitLogin(const signin::KitResult& r)
{
    const bool forged = m_kitState.isEmpty() || r.state != m_kitState;
    m_kitState.clear(); // one result per state
    if (r.cancelled || !r.error.isEmpty() || forged || r.accessToken.isEmpty()) {
        failure();
        return;
    }
    getSID(QStringLiteral("ak"), r.accessToken);
}

void AccountsManager::failure()
{
    AccountsEvent failed(AccountsEvent::ON_AUTH_FAILED);
    events::dispatch(m_setup.host, failed);
    clearSharedObjectSession();
}

void AccountsManager::clearSharedObjectSession()
{
    m_session.reset();
    m_setup.appSO->remove(kSessionKey);
    m_setup.appSO->remove(kApidKey);
}

void AccountsManager::getSID(const QString& network, const QString& token)
{
    if (m_session)
        return;
    TradeQuery q;
    q.versionLabel = m_setup.versionLabel;
    q.locale = m_setup.locale;
    q.accessToken = token;
    q.email = m_email;
    q.apid = m_apid;
    q.deviceId = m_setup.deviceId;
    q.referrer = m_referrer;
    m_lastTrade = tradeUrl(m_setup.platform, network, q);
    const quint64 seq = ++m_tradeSeq;
    // The address carries the token: only the network code reaches the log.
    qCInfo(lcLauncher, "sign-in trade %s", qPrintable(network));
    m_setup.http->trade(m_lastTrade,
                        [this, seq, guard = QPointer<AccountsManager>(this)](const HttpAnswer& a) {
                            if (guard && seq == m_tradeSeq)
                                onTradeReply(a);
                        });
}

void AccountsManager::onTradeReply(const HttpAnswer& answer)
{
    const TradeReply reply = answer.ok ? parseTradeReply(answer.body) : TradeReply{};
    switch (reply.kind) {
    case TradeReply::Kind::Unparsable:
        onTransportError();
        return;
    case TradeReply::Kind::Session: {
        m_errorAttemps = 0;
        hold(reply.sessionId, unixNow(), tradeNetwork(m_lastTrade));
        qCInfo(lcLauncher, "signed in with %s", qPrintable(tradeNetwork(m_lastTrade)));
        // A push id that arrived while the trade was in flight is stored already; it still
        // has to reach the side API with this new session.
        if (!m_apid.isEmpty()) {
            m_setup.appSO->remove(kApidKey);
            saveApid(m_apid);
        }
        if (!reply.userId.isEmpty() && m_setup.setAnalyticsUserId)
            m_setup.setAnalyticsUserId(reply.userId);
        return;
    }
    case TradeReply::Kind::Redirect: {
        events::EventOpenProfile open(events::EventOpenProfile::OPEN_PROFILE, reply.redirectUri);
        events::dispatch(m_setup.host, open);
        return;
    }
    case TradeReply::Kind::Neither:
        // Nothing else would ever end this sign-in.
        qCInfo(lcLauncher, "sign-in reply without a session or a page");
        failure();
        return;
    }
}

void AccountsManager::onTransportError()
{
    ++m_errorAttemps;
    qCInfo(lcLauncher, "sign-in trade failed (%d in a row)", m_errorAttemps);
    if (m_errorAttemps < 3)
        getAuthToken();
    else
        m_errorTimeout->start(kRetryDelayMs);
}

void AccountsManager::saveApid(const QString& apid)
{
    const QVariant stored = m_setup.appSO->value(kApidKey);
    if (stored.typeId() == QMetaType::QString && stored.toString() == apid)
        return;
    if (!m_setup.appSO->setValue(kApidKey, apid))
        qCWarning(lcLauncher, "the push id could not be stored");
    m_apid = apid;
    if (!m_session)
        return;
    QUrl url = m_setup.sideApi;
    url.setPath(QStringLiteral("/push/save_apid_by_sid"));
    m_setup.http->postForm(url, apidForm(apid, m_session->session_id()),
                           [push = QPointer<push::PushClient>(m_setup.push)](const HttpAnswer& a) {
                               if (a.ok && push)
                                   push->sendTag(QStringLiteral("registration"),
                                                 QStringLiteral("1"));
                           });
}

} // namespace zb::launcher::accounts
