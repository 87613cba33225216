#pragma once

#include "events/Event.h"

#include <QVariantMap>

// The launcher exports these to the module; everything else in either program stays private.
#pragma GCC visibility push(default)

namespace zb::events {

// A push notification handed from the launcher to the module. The record holds `message`,
// `isAppActive`, `isStackedNotification`, `stackedNotifications` and `additionalData`.
class NotificationEvent : public Event {
    Q_OBJECT
    Q_PROPERTY(QVariantMap notification READ notification CONSTANT)
public:
    static const QString NOTIFICATION;

    explicit NotificationEvent(const QString& type, const QVariantMap& notification = {},
                               bool bubbles = true, bool cancelable = false);
    ~NotificationEvent() override;

    QVariantMap notification() const { return m_notification; }
    Event* clone() const override;

private:
    QVariantMap m_notification;
};

} // namespace zb::events

#pragma GCC visibility pop
