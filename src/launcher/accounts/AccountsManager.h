#pragma once

#include "launcher/accounts/Trade.h"

#include <functional>
#include <memory>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace zb::events {
class AccountsEvent;
}
namespace zb::push {
class PushClient;
}
namespace zb::signin {
class GoogleSignIn;
class FacebookSignIn;
class VkSignIn;
class AccountKit;
struct KitResult;
} // namespace zb::signin
namespace zb::store {
class Store;
}
namespace zb::time {
class Timer;
}

namespace zb::launcher::accounts {

// What the sign-in manager works with; the launcher's start-up fills it in, tests put fakes.
struct AccountsSetup {
    QObject* host = nullptr;             // results are dispatched here
    std::shared_ptr<store::Store> appSO; // the store "app"
    signin::GoogleSignIn* google = nullptr;
    signin::FacebookSignIn* facebook = nullptr;
    signin::VkSignIn* vk = nullptr;
    signin::AccountKit* kit = nullptr;
    push::PushClient* push = nullptr;
    AccountsHttp* http = nullptr;
    QUrl platform; // https://<platform host>
    QUrl sideApi;  // https://<side API host>
    QString versionLabel;
    QString locale; // the first of the system's preferred languages
    QString deviceId;
    QString installReferrer;         // from analytics; empty when it gives none
    std::function<qint64()> unixNow; // wall-clock seconds; the system clock when empty
    std::function<void(const QString&)> setAnalyticsUserId; // empty where analytics is missing
};

// Signs the launcher in: replays the stored session while it is younger than a week, else
// asks the networks for a token they already hold and falls back to a guest sign-in by
// device id; trades tokens for sessions and keeps the push id posted with the session.
class AccountsManager : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kSessionLifetimeS = 604800;
    static constexpr int kRetryDelayMs = 5000;

    explicit AccountsManager(AccountsSetup setup, QObject* parent = nullptr);
    ~AccountsManager() override;

    // The module's "logIn", "logOut" and "update" requests.
    void auth(const QString& type, const QString& social);
    void saveApid(const QString& apid);
    void getSID(const QString& network, const QString& token);
    void getAuthToken();
    void clearSharedObjectSession();

    // The held success, or nullptr.
    const events::AccountsEvent* session() const { return m_session.get(); }
    QString referrer() const { return m_referrer; }
    void setReferrer(const QString& referrer) { m_referrer = referrer; }
    QString apid() const { return m_apid; }
    QString email() const { return m_email; }
    QStringList socials() const { return m_socials; }
    int errorAttemps() const { return m_errorAttemps; }
    bool retryPending() const;

private:
    void replayStoredSession();
    void initAuthToken();
    void isGuestAuthNeeded(const QString& network);
    void failure();
    void onTradeReply(const HttpAnswer& answer);
    void onTransportError();
    void onKitLogin(const signin::KitResult& result);
    void hold(const QString& sessionId, qint64 timestamp, const QString& social);
    qint64 unixNow() const;

    AccountsSetup m_setup;
    std::unique_ptr<events::AccountsEvent> m_session;
    QString m_referrer;
    QString m_email;
    QString m_apid;
    QStringList m_socials;
    int m_errorAttemps = 0;
    std::unique_ptr<time::Timer> m_errorTimeout;
    QUrl m_lastTrade;
    QString m_kitState;
    quint64 m_tradeSeq = 0;
};

} // namespace zb::launcher::accounts
