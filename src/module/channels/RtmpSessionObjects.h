#pragma once

#include "module/channels/MySO.h"

#include <QHash>
#include <QMetaObject>
#include <QPointer>

namespace zb::rtmp {
class Connection;
}

namespace lumo {

// MySO's shared objects on the main RTMP connection (not owned).
class RtmpSessionObjects final : public SessionObjects {
public:
    explicit RtmpSessionObjects(zb::rtmp::Connection* main);
    ~RtmpSessionObjects() override;

    bool mainConnected() const override;
    bool join(const QString& name, std::function<void(const QVariantMap&)> onSync) override;
    void leave(const QString& name) override;

private:
    QPointer<zb::rtmp::Connection> m_main;
    // One listener per object, so a join after a reconnect does not apply syncs twice.
    QHash<QString, QMetaObject::Connection> m_listeners;
};

} // namespace lumo
