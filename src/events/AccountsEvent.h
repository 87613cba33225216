#pragma once

#include "events/Event.h"

// The launcher exports these to the module; everything else in either program stays private.
#pragma GCC visibility push(default)

namespace zb::events {

// A sign-in result of the launcher's sign-in manager; a failure carries the defaults.
class AccountsEvent : public Event {
    Q_OBJECT
    Q_PROPERTY(QString session_id READ session_id CONSTANT)
    Q_PROPERTY(double timestamp READ timestamp CONSTANT)
    Q_PROPERTY(QString social READ social CONSTANT)
public:
    static const QString ON_AUTH_SUCCESS;
    static const QString ON_AUTH_FAILED;

    explicit AccountsEvent(const QString& type, const QString& session_id = {},
                           double timestamp = 0, const QString& social = {}, bool bubbles = false,
                           bool cancelable = false);
    ~AccountsEvent() override;

    QString session_id() const { return m_sessionId; }
    double timestamp() const { return m_timestamp; }
    QString social() const { return m_social; }
    Event* clone() const override;

private:
    QString m_sessionId;
    double m_timestamp;
    QString m_social;
};

} // namespace zb::events

#pragma GCC visibility pop
