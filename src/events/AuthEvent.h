#pragma once

#include "events/Event.h"

// The launcher exports these to the module; everything else in either program stays private.
#pragma GCC visibility push(default)

namespace zb::events {

// A sign-in request from the module to the launcher.
class AuthEvent : public Event {
    Q_OBJECT
    Q_PROPERTY(QString social READ social CONSTANT)
public:
    static const QString LOG_IN;
    static const QString LOG_OUT;
    static const QString UPDATE;

    static const QString FACEBOOK;
    static const QString VK;
    static const QString GOOGLE;
    static const QString ACCOUNT_KIT;
    static const QString GUEST;
    static const QString EMAIL;
    static const QString PHONE;

    explicit AuthEvent(const QString& type, const QString& social = {}, bool bubbles = true,
                       bool cancelable = false);
    ~AuthEvent() override;

    QString social() const { return m_social; }
    Event* clone() const override;

private:
    QString m_social;
};

} // namespace zb::events

#pragma GCC visibility pop
