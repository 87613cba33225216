#pragma once

#include <memory>

#include <QObject>
#include <QString>

namespace zb::push {

// The push-notification client as the sign-in needs it: whether it can deliver here, the
// push id it was given, and device tags.
class PushClient : public QObject {
    Q_OBJECT
public:
    virtual bool notificationsEnabled() const = 0;
    virtual QString pushId() const = 0; // empty until the service gave one
    virtual void sendTag(const QString& key, const QString& value) = 0;

signals:
    void idsAvailable(const QString& userId, const QString& pushToken);
};

// The desktop has no push service: never enabled, never an id, tags go nowhere.
std::unique_ptr<PushClient> desktopPush();

} // namespace zb::push
