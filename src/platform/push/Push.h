#pragma once

#include <memory>

#include <QObject>
#include <QString>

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
};

// The desktop has no push service: never enabled, never an id, tags and registrations go
// nowhere.
std::unique_ptr<PushClient> desktopPush();

// The client in force: a desktop one unless the start-up or a test installed another (not
// owned); nullptr restores the desktop one.
PushClient& client();
void setClient(PushClient* client);

} // namespace zb::push
