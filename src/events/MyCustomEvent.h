#pragma once

#include "events/Event.h"

#include <QVariantMap>

// The launcher exports these to the module; everything else in either program stays private.
#pragma GCC visibility push(default)

namespace zb::events {

// The module's generic completion event with a data record. It is never dispatched twice,
// so it has no copy of its own.
class MyCustomEvent : public Event {
    Q_OBJECT
    Q_PROPERTY(QVariantMap _data READ data CONSTANT)
public:
    static const QString DONE;
    static const QString DELETE;
    static const QString ADD;
    static const QString PICS;

    explicit MyCustomEvent(const QVariantMap& data = {}, const QString& type = DONE,
                           bool bubbles = true, bool cancelable = false);
    ~MyCustomEvent() override;

    QVariantMap data() const { return m_data; }

private:
    QVariantMap m_data;
};

} // namespace zb::events

#pragma GCC visibility pop
