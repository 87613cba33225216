#pragma once

#include "events/Event.h"

// The launcher exports these to the module; everything else in either program stays private.
#pragma GCC visibility push(default)

namespace zb::events {

// Web-page requests and reports between the module and the launcher's web view.
class EventOpenProfile : public Event {
    Q_OBJECT
    Q_PROPERTY(QString url READ url CONSTANT)
    Q_PROPERTY(double x READ x CONSTANT)
    Q_PROPERTY(double y READ y CONSTANT)
public:
    static const QString OPEN_PROFILE;
    static const QString CLOSE_PROFILE;
    static const QString CLOSE_FINE;

    explicit EventOpenProfile(const QString& type, const QString& url = {}, double x = 0,
                              double y = 0, bool bubbles = false, bool cancelable = false);
    ~EventOpenProfile() override;

    QString url() const { return m_url; }
    double x() const { return m_x; }
    double y() const { return m_y; }
    Event* clone() const override;

private:
    QString m_url;
    double m_x;
    double m_y;
};

} // namespace zb::events

#pragma GCC visibility pop
