#pragma once

#include <memory>

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class QNetworkReply;

namespace zb::push {

// The push-notification client as the sign-in and the module need it: whether it can deliver
// here, the push id it was given, device tags, and the registration that makes the system ask
// the user for permission.
class PushClient : public QObject {
    Q_OBJECT
public:
    virtual bool notificationsEnabled() const = 0;
    virtual void registerForNotifications() = 0;
    virtual QString pushId() const = 0; // empty until the service gave one
    virtual void sendTag(const QString& key, const QString& value) = 0;

signals:
    void idsAvailable(const QString& userId, const QString& pushToken);
    // One notification, as the service hands it over: `message`, `isAppActive`,
    // `isStackedNotification`, `stackedNotifications` and `additionalData`.
    void notificationReceived(const QVariantMap& record);
};

// The desktop has no push service; this one delivers what a test injects, and what a local
// endpoint holds when one is configured (polled with GET; the reply is a JSON array of
// records, each taken once). Enabled only with an endpoint.
class LocalPush final : public PushClient {
    Q_OBJECT
public:
    static constexpr qint64 kPollMs = 1000;

    explicit LocalPush(QUrl endpoint = {});
    ~LocalPush() override;

    bool notificationsEnabled() const override { return !m_endpoint.isEmpty(); }
    void registerForNotifications() override {}
    QString pushId() const override { return {}; }
    void sendTag(const QString&, const QString&) override {}

    // Delivers one record as the service would.
    void inject(const QVariantMap& record) { emit notificationReceived(record); }
    // Delivers each object of a JSON array in order; anything else in it is skipped.
    // Gives how many were delivered, or -1 when `body` is no JSON array.
    int injectJson(const QByteArray& body);
    // Starts asking the endpoint (nothing happens without one).
    void start();

private:
    void poll();
    QUrl m_endpoint;
    QObject* m_timer = nullptr;
    QNetworkReply* m_reply = nullptr;
};

// The desktop has no push service: never enabled, never an id, tags and registrations go
// nowhere.
std::unique_ptr<PushClient> desktopPush();

// The client in force: a desktop one unless the start-up or a test installed another (not
// owned); nullptr restores the desktop one.
PushClient& client();
void setClient(PushClient* client);

} // namespace zb::push
